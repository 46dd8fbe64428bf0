// The tray icon in a real system tray: trayer on a private Xvfb, the icon docked, drawn, its tip
// on hover, clicks made with xdotool; then the pager's own icon opening its menu and hiding and
// showing the pager. A private session bus without a watcher runs throughout; one case starts a
// watcher, which takes the icon out of the tray until it goes again, and one hides and shows the
// pager through the watcher's Activate call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QMenu>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QToolTip>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/winsys/fakedesktop.h"
#include "pager/main1.h"
#include "tests/support/mouselog.h"
#include "tests/support/pump.h"
#include "tests/support/recordingboxes.h"
#include "tests/trayicon/sessionbus.h"
#include "tests/xfixture/xserver.h"
#include "trayicon/bridge.h"
#include "trayicon/snitray.h"
#include "trayicon/trayicon.h"
#include "trayicon/trayrouter.h"
#include "trayicon/xembedtray.h"

namespace tav {
namespace {

test::XServer* server = nullptr;
test::SessionBus* bus = nullptr;

using test::Pump;

// Runs xdotool on the test's display, handling the program's events while it works.
void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = server->Spawn(argv);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Pump([pid] { return !server->Alive(pid); }));
    // Let the last events arrive and their queued notifications run.
    Pump([] { return false; }, 150);
}

bool TrayRunning() {
    xcb_connection_t* c = server->Connection();
    auto* reply = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, server->Atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const bool owned = reply != nullptr && reply->owner != 0;
    std::free(reply);
    return owned;
}

void StartTray() {
    ASSERT_GT(server->Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                             "pixel", "--width", "120", "--heighttype", "pixel", "--height", "24"}),
              0);
    ASSERT_TRUE(Pump(TrayRunning)) << "trayer did not take the tray selection";
}

// The centre of the icon's window in root coordinates.
QPoint IconCentre(xcb_window_t window) {
    server->Sync();
    auto geometry = server->AbsoluteGeometry(window);
    if (!geometry) {
        return {};
    }
    return {geometry->x + geometry->width / 2, geometry->y + geometry->height / 2};
}

std::vector<std::string> MoveAndClick(QPoint at, const std::string& button, int repeat = 1) {
    return {"mousemove",
            std::to_string(at.x()),
            std::to_string(at.y()),
            "click",
            "--repeat",
            std::to_string(repeat),
            "--delay",
            "60",
            button};
}

// A settings folder with no start-up programs and no wallpapers, for a pager on `desk`.
void EmptySettings(const QTemporaryDir& dir, FakeDesktop& desk) {
    ASSERT_TRUE(dir.isValid());
    desk.SetWindowsDirectory(dir.path().toStdString());
    for (const char* name : {"progl1.dat", "backdrop.dat"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

TEST(TrayX11, IconDocksWhenTheTrayStartsAndReportsTheMouse) {
    ASSERT_FALSE(TrayRunning()) << "this case needs a display without a tray";
    Call32Init();
    auto tray = std::make_unique<TTrayIcon>(nullptr);
    std::vector<std::string> log;
    test::RecordMouseMessages(*tray, log);

    // No tray yet: the add fails quietly and the icon waits.
    tray->SetEnabled(true);
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    tray->Icon()->LoadFromImage(red);
    tray->SetTip("Tavrinth 2.0");
    XEmbedTray* area = NotificationArea();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->Connected());
    const xcb_window_t window = area->IconWindow(tray->WindowHandle(), 0);
    ASSERT_NE(window, 0u);
    Pump([] { return false; }, 200);
    EXPECT_FALSE(area->Docked(tray->WindowHandle(), 0));

    StartTray();
    ASSERT_TRUE(Pump([&] { return area->Docked(tray->WindowHandle(), 0); }))
        << "the icon did not dock in a tray that started later";
    ASSERT_TRUE(Pump([&] { return server->Viewable(window); }));
    const QPoint centre = IconCentre(window);
    Pump([] { return false; }, 200);
    EXPECT_EQ(server->RootPixel(centre.x(), centre.y()), 0xFF0000u) << "icon image not drawn";

    // The tip shows while the pointer is on the icon.
    Xdo({"mousemove", "--sync", std::to_string(centre.x()), std::to_string(centre.y())});
    EXPECT_TRUE(Pump([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Tavrinth 2.0"));

    const std::string at = std::to_string(centre.x()) + "," + std::to_string(centre.y());
    log.clear();
    Xdo(MoveAndClick(centre, "3"));
    EXPECT_EQ(log, (std::vector<std::string>{"down R " + at, "up R " + at, "click R " + at}));

    log.clear();
    Xdo(MoveAndClick(centre, "1", 2));
    EXPECT_EQ(log, (std::vector<std::string>{"down L " + at, "up L " + at, "click L " + at,
                                             "dbl L " + at, "up L " + at}));

    // Two presses further apart than the double-click interval are two clicks.
    log.clear();
    Xdo({"click", "--repeat", "2", "--delay",
         std::to_string(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200), "2"});
    EXPECT_EQ(log, (std::vector<std::string>{"down M " + at, "up M " + at, "click M " + at,
                                             "down M " + at, "up M " + at, "click M " + at}));

    // Removing the icon takes its window out of the tray.
    tray->SetEnabled(false);
    EXPECT_EQ(area->IconWindow(tray->WindowHandle(), 0), 0u);
    server->Sync();
    EXPECT_FALSE(server->AbsoluteGeometry(window).has_value());
    tray.reset();
    Call32Exit();
}

TEST(TrayX11, PagerIconOpensTheMenuAndDoubleClicksHideAndShowThePager) {
    if (!TrayRunning()) {
        StartTray();
    }
    QTemporaryDir dir;
    FakeDesktop desk(server->Width(), server->Height());
    ASSERT_NO_FATAL_FAILURE(EmptySettings(dir, desk));
    test::RecordingBoxes boxes;

    Call32Init();
    {
        TTavrinthForm1 form(desk, boxes);
        form.show();
        ASSERT_NE(form.TrayIcon1, nullptr);
        EXPECT_EQ(form.TrayIcon1->GetTip(), "Tavrinth 2.0");
        XEmbedTray* area = NotificationArea();
        ASSERT_NE(area, nullptr);
        const std::uint16_t hidden = form.TrayIcon1->WindowHandle();
        ASSERT_TRUE(Pump([&] { return area->Docked(hidden, 0); }));
        const xcb_window_t window = area->IconWindow(hidden, 0);
        ASSERT_TRUE(Pump([&] { return server->Viewable(window); }));
        const QPoint centre = IconCentre(window);

        // A left click opens nothing; a right click opens the pager menu.
        Xdo(MoveAndClick(centre, "1"));
        EXPECT_FALSE(form.PopupMenu1->isVisible());
        Xdo(MoveAndClick(centre, "3"));
        ASSERT_TRUE(Pump([&] { return form.PopupMenu1->isVisible(); }));
        // Its top-left corner is asked for at (W - 30, H - 100); a menu that would stick out
        // of the display there is moved back onto it, as menus always are.
        EXPECT_EQ(
            form.PopupMenu1->pos(),
            QPoint(std::min(server->Width() - 30, server->Width() - form.PopupMenu1->width()),
                   std::min(server->Height() - 100, server->Height() - form.PopupMenu1->height())));
        form.PopupMenu1->hide();
        Pump([] { return false; }, 200);

        ASSERT_TRUE(form.isVisible());
        Xdo(MoveAndClick(centre, "1", 2));
        EXPECT_TRUE(Pump([&] { return !form.isVisible(); })) << "double click did not hide";
        Pump([] { return false; }, QGuiApplication::styleHints()->mouseDoubleClickInterval());
        Xdo(MoveAndClick(centre, "1", 2));
        EXPECT_TRUE(Pump([&] { return form.isVisible(); })) << "double click did not show";
    }
    Call32Exit();
}

TEST(TrayX11, IconLeavesTheTrayWhileAStatusNotifierWatcherRuns) {
    if (!TrayRunning()) {
        StartTray();
    }
    Call32Init();
    {
        TTrayIcon tray(nullptr);
        QImage blue(32, 32, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        tray.SetEnabled(true);
        tray.Icon()->LoadFromImage(blue);
        tray.SetTip("Tavrinth 2.0");
        XEmbedTray* area = NotificationArea();
        ASSERT_NE(area, nullptr);
        const std::uint16_t hidden = tray.WindowHandle();
        ASSERT_TRUE(Pump([&] { return area->Docked(hidden, 0); }));
        const xcb_window_t docked = area->IconWindow(hidden, 0);

        test::TestWatcher watcher(bus->Address());
        ASSERT_TRUE(watcher.Start());
        EXPECT_TRUE(Pump([&] { return watcher.services_.size() == 1; }))
            << "the icon did not register with the watcher that started";
        EXPECT_EQ(area->IconWindow(hidden, 0), 0u) << "the icon is in the tray and on the bus";
        server->Sync();
        EXPECT_FALSE(server->AbsoluteGeometry(docked).has_value());

        watcher.Stop();
        ASSERT_TRUE(Pump([&] { return area->Docked(hidden, 0); }))
            << "the icon did not come back to the tray when the watcher went";
        EXPECT_TRUE(SniArea()->ServiceName(hidden, 0).isEmpty());
        const xcb_window_t back = area->IconWindow(hidden, 0);
        ASSERT_TRUE(Pump([&] { return server->Viewable(back); }));
        const QPoint centre = IconCentre(back);
        Pump([] { return false; }, 200);
        EXPECT_EQ(server->RootPixel(centre.x(), centre.y()), 0x0000FFu)
            << "the image did not come back with the icon";
    }
    Call32Exit();
}

// Under a StatusNotifierItem host the pager's icon is an item on the bus; the host's Activate,
// its one call for a left click, hides the pager on the display and shows it again.
TEST(TrayX11, ActivateOverTheBusHidesAndShowsThePager) {
    test::TestWatcher watcher(bus->Address());
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(Pump([] { return ProgramTrayRouter()->UsingSni(); }));
    QTemporaryDir dir;
    FakeDesktop desk(server->Width(), server->Height());
    ASSERT_NO_FATAL_FAILURE(EmptySettings(dir, desk));
    test::RecordingBoxes boxes;

    Call32Init();
    {
        TTavrinthForm1 form(desk, boxes);
        form.show();
        const QString service = SniArea()->ServiceName(form.TrayIcon1->WindowHandle(), 0);
        ASSERT_FALSE(service.isEmpty()) << "the pager's icon is not on the bus";
        ASSERT_TRUE(Pump([&] { return watcher.services_.contains(service); }));
        const auto window = static_cast<xcb_window_t>(form.winId());
        ASSERT_TRUE(Pump([&] { return server->Viewable(window); }));

        for (const bool shown : {false, true}) {
            SCOPED_TRACE(shown ? "second Activate" : "first Activate");
            QDBusMessage call = QDBusMessage::createMethodCall(
                service, QString::fromLatin1(kSniItemPath), QString::fromLatin1(kSniItemInterface),
                QStringLiteral("Activate"));
            call.setArguments({10, 470});
            QDBusPendingCall pending = watcher.Connection().asyncCall(call, 5000);
            ASSERT_TRUE(Pump([&] { return pending.isFinished(); }));
            EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
            EXPECT_TRUE(Pump([&] {
                server->Sync();
                return server->Viewable(window) == shown;
            })) << (shown ? "the pager was not shown again" : "the pager was not hidden");
            EXPECT_EQ(form.ShowWindow1->isChecked(), shown);
        }
        EXPECT_FALSE(form.PopupMenu1->isVisible());
    }
    Call32Exit();
    watcher.Stop();
    EXPECT_TRUE(Pump([] { return !ProgramTrayRouter()->UsingSni(); }));
}

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // A bus of the test's own, so that a watcher on the session's bus never takes the icon.
    tav::test::SessionBus sessionBus;
    if (!sessionBus.Ready()) {
        std::fprintf(stderr, "no session bus: %s\n", sessionBus.Problem().c_str());
        return 1;
    }
    tav::bus = &sessionBus;
    setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.Address().c_str(), 1);
    tav::test::XServer x(640, 480);
    if (!x.Ready()) {
        std::fprintf(stderr, "no X server: %s\n", x.Problem().c_str());
        return 1;
    }
    tav::server = &x;
    // Qt and the notification area go to this test's own server only.
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
