// The tray icon as a StatusNotifierItem on a private session bus with a watcher of the test's
// own: the item registers, its properties carry the icon and the tip, the host's activations
// arrive as clicks (Activate as a double click), the pager's menu opens, and the icon follows the
// watcher leaving and coming.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/winsys/fakedesktop.h"
#include "pager/main1.h"
#include "tests/support/mouselog.h"
#include "tests/support/pump.h"
#include "tests/support/recordingboxes.h"
#include "tests/trayicon/sessionbus.h"
#include "trayicon/bridge.h"
#include "trayicon/dbusmenu.h"
#include "trayicon/snitray.h"
#include "trayicon/trayicon.h"
#include "trayicon/trayrouter.h"

namespace tav {
namespace {

test::TestWatcher* watcher = nullptr;

using test::Pump;

// A call from the watcher's side to an item, answered while this thread runs the item's side.
QDBusMessage CallItem(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& args, const char* path = kSniItemPath) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(path), interface, method);
    call.setArguments(args);
    QDBusPendingCall pending = watcher->Connection().asyncCall(call, 5000);
    Pump([&pending] { return pending.isFinished(); });
    return pending.reply();
}

QVariant ItemProperty(const QString& service, const char* name) {
    const QDBusMessage reply =
        CallItem(service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QString::fromLatin1(kSniItemInterface), QString::fromLatin1(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ADD_FAILURE() << "property " << name << ": " << reply.errorMessage().toStdString();
        return {};
    }
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

class SniTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(watcher->Start());
        ASSERT_TRUE(Pump([] { return ProgramTrayRouter()->UsingSni(); }));
        Call32Init();
    }
    void TearDown() override {
        tray_.reset();
        Call32Exit();
        watcher->Stop();
        EXPECT_TRUE(Pump([] { return !ProgramTrayRouter()->UsingSni(); }));
        watcher->services_.clear();
        watcher->senders_.clear();
    }

    // An enabled icon with the pager's load order: added empty, then image and tip.
    TTrayIcon& MakeIcon(const QImage& image, std::string_view tip) {
        tray_ = std::make_unique<TTrayIcon>(nullptr);
        tray_->SetCursorSource([] { return QPoint(600, 470); });
        test::RecordMouseMessages(*tray_, log_);
        tray_->SetEnabled(true);
        tray_->Icon()->LoadFromImage(image);
        tray_->SetTip(tip);
        return *tray_;
    }

    QString Service() const { return SniArea()->ServiceName(tray_->WindowHandle(), 0); }

    std::unique_ptr<TTrayIcon> tray_;
    std::vector<std::string> log_;
};

// Left half one colour, right half another, each with its own alpha, so that byte order, pixel
// order and the alpha channel all show.
QImage TwoColourImage() {
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            image.setPixel(x, y,
                           x < 16 ? qRgba(0x12, 0x34, 0x56, 0xFF) : qRgba(0xAB, 0xCD, 0xEF, 0x80));
        }
    }
    return image;
}

TEST_F(SniTest, ItemRegistersWithTheIconAndTheTip) {
    MakeIcon(TwoColourImage(), "Tavrinth 2.0");
    const QString service = Service();
    ASSERT_FALSE(service.isEmpty()) << "no item although a watcher runs";
    ASSERT_TRUE(Pump([] { return !watcher->services_.isEmpty(); })) << "never registered";
    EXPECT_EQ(watcher->services_, QStringList{service});
    // The watcher reaches the item under the name it registered.
    EXPECT_TRUE(watcher->Connection().interface()->isServiceRegistered(service).value());

    const auto pixmaps = qdbus_cast<SniPixmapList>(ItemProperty(service, "IconPixmap"));
    ASSERT_EQ(pixmaps.size(), 1);
    EXPECT_EQ(pixmaps[0].width, 32);
    EXPECT_EQ(pixmaps[0].height, 32);
    ASSERT_EQ(pixmaps[0].bytes.size(), 32 * 32 * 4);
    auto pixel = [&](int x, int y) {
        const QByteArray& b = pixmaps[0].bytes;
        const int at = (y * 32 + x) * 4;
        return QByteArray(b.constData() + at, 4).toHex().toStdString();
    };
    // ARGB, most significant byte first.
    EXPECT_EQ(pixel(0, 0), "ff123456");
    EXPECT_EQ(pixel(31, 0), "80abcdef");
    EXPECT_EQ(pixel(16, 31), "80abcdef");

    const auto tip = qdbus_cast<SniToolTip>(ItemProperty(service, "ToolTip"));
    EXPECT_EQ(tip.title, QStringLiteral("Tavrinth 2.0"));
    EXPECT_EQ(ItemProperty(service, "Title").toString(), QStringLiteral("Tavrinth 2.0"));
    EXPECT_EQ(ItemProperty(service, "Status").toString(), QStringLiteral("Active"));
    EXPECT_EQ(ItemProperty(service, "ItemIsMenu").toBool(), false);
    // An icon without a popup menu names no menu object: hosts call ContextMenu instead.
    EXPECT_EQ(qdbus_cast<QDBusObjectPath>(ItemProperty(service, "Menu")).path(),
              QStringLiteral("/NO_DBUSMENU"));

    // A later tip reaches the host; an empty one keeps the last, as in every notification area.
    tray_->SetTip("Another tip");
    EXPECT_EQ(qdbus_cast<SniToolTip>(ItemProperty(service, "ToolTip")).title,
              QStringLiteral("Another tip"));
    tray_->SetTip("");
    EXPECT_EQ(qdbus_cast<SniToolTip>(ItemProperty(service, "ToolTip")).title,
              QStringLiteral("Another tip"));

    // Disabling takes the item off the bus.
    tray_->SetEnabled(false);
    EXPECT_TRUE(Service().isEmpty());
    EXPECT_TRUE(Pump(
        [&] { return !watcher->Connection().interface()->isServiceRegistered(service).value(); }));
}

TEST_F(SniTest, ActivationsArriveAsClicksOfTheirButton) {
    MakeIcon(TwoColourImage(), "Tavrinth 2.0");
    const QString service = Service();
    ASSERT_FALSE(service.isEmpty());
    struct Case {
        const char* method;
        std::vector<std::string> expected;
    };
    // The host's coordinates are not used: the component reads the pointer, as for clicks in
    // the X11 tray. Activate, which a host calls for one left click, arrives as a whole double
    // click.
    const Case cases[] = {
        {"Activate",
         {"down L 600,470", "up L 600,470", "click L 600,470", "dbl L 600,470", "up L 600,470"}},
        {"ContextMenu", {"down R 600,470", "up R 600,470", "click R 600,470"}},
        {"SecondaryActivate", {"down M 600,470", "up M 600,470", "click M 600,470"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        log_.clear();
        const QDBusMessage reply = CallItem(service, QString::fromLatin1(kSniItemInterface),
                                            QString::fromLatin1(c.method), {10, 20});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(Pump([&] { return log_.size() >= c.expected.size(); }));
        Pump([] { return false; }, 50);
        EXPECT_EQ(log_, c.expected);
    }
    // Scrolling means nothing to the icon.
    log_.clear();
    CallItem(service, QString::fromLatin1(kSniItemInterface), QStringLiteral("Scroll"),
             {120, QStringLiteral("vertical")});
    Pump([] { return false; }, 100);
    EXPECT_TRUE(log_.empty());
}

TEST_F(SniTest, IconFollowsTheWatcherLeavingAndComing) {
    MakeIcon(TwoColourImage(), "Tavrinth 2.0");
    ASSERT_TRUE(Pump([] { return watcher->services_.size() == 1; }));
    ASSERT_TRUE(ProgramTrayRouter()->UsingSni());

    watcher->Stop();
    EXPECT_TRUE(Pump([] { return !ProgramTrayRouter()->UsingSni(); }))
        << "the watcher left, the icon stayed an item";
    EXPECT_TRUE(Service().isEmpty());

    // The tip changed meanwhile: the item made anew shows the new one.
    tray_->SetTip("Changed while away");
    watcher->services_.clear();
    ASSERT_TRUE(watcher->Start());
    ASSERT_TRUE(Pump([] { return watcher->services_.size() == 1; }))
        << "no new registration with the watcher that came back";
    const QString service = Service();
    EXPECT_EQ(watcher->services_, QStringList{service});
    EXPECT_EQ(qdbus_cast<SniToolTip>(ItemProperty(service, "ToolTip")).title,
              QStringLiteral("Changed while away"));
    EXPECT_EQ(qdbus_cast<SniPixmapList>(ItemProperty(service, "IconPixmap")).size(), 1);

    // Clicks still reach the same component.
    log_.clear();
    CallItem(service, QString::fromLatin1(kSniItemInterface), QStringLiteral("ContextMenu"),
             {0, 0});
    EXPECT_TRUE(Pump([&] { return log_.size() == 3; }));
}

// The pager form on the fake desktop with an empty setup, shown, its icon on the test's bus.
struct PagerOnBus {
    PagerOnBus() {
        desk.SetWindowsDirectory(dir.path().toStdString());
        ready = dir.isValid();
        for (const char* name : {"progl1.dat", "backdrop.dat"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            ready = ready && file.open(QIODevice::WriteOnly);
        }
        form = std::make_unique<TTavrinthForm1>(desk, boxes);
        form->show();
        service = SniArea()->ServiceName(form->TrayIcon1->WindowHandle(), 0);
    }
    QTemporaryDir dir;
    FakeDesktop desk{640, 480};
    test::RecordingBoxes boxes;
    std::unique_ptr<TTavrinthForm1> form;
    QString service;
    bool ready = false;
};

TEST_F(SniTest, ActivateTogglesThePagerAndContextMenuOpensItsMenu) {
    PagerOnBus pager;
    ASSERT_TRUE(pager.ready);
    TTavrinthForm1& form = *pager.form;
    const QString service = pager.service;
    ASSERT_FALSE(service.isEmpty());
    ASSERT_TRUE(Pump([&] { return watcher->services_.contains(service); }));

    // Activate hides and shows the pager, as a double click does, and opens nothing;
    // ContextMenu opens the pager's menu.
    for (const bool shown : {false, true}) {
        CallItem(service, QString::fromLatin1(kSniItemInterface), QStringLiteral("Activate"),
                 {5, 5});
        EXPECT_TRUE(Pump([&] { return form.isVisible() == shown; })) << shown;
        EXPECT_EQ(form.ShowWindow1->isChecked(), shown);
    }
    EXPECT_FALSE(form.PopupMenu1->isVisible());
    CallItem(service, QString::fromLatin1(kSniItemInterface), QStringLiteral("ContextMenu"),
             {5, 5});
    EXPECT_TRUE(Pump([&] { return form.PopupMenu1->isVisible(); }));
    form.PopupMenu1->hide();
}

// The menu as a host that draws it reads it: the layout of the whole tree, and the revision.
struct MenuRead {
    uint revision = 0;
    DbusMenuLayout root;
};

MenuRead ReadMenu(const QString& service) {
    const QDBusMessage reply =
        CallItem(service, QString::fromLatin1(kDbusMenuInterface), QStringLiteral("GetLayout"),
                 {0, -1, QStringList()}, kDbusMenuPath);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        ADD_FAILURE() << "GetLayout: " << reply.errorMessage().toStdString();
        return {};
    }
    return {reply.arguments()[0].toUInt(),
            qdbus_cast<DbusMenuLayout>(reply.arguments()[1].value<QDBusArgument>())};
}

// One line per entry: label or "---", then the mark and "off" for a disabled entry, so that a
// whole menu compares at once.
std::vector<std::string> Describe(const QVariantMap& p) {
    std::string line = p.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                           ? "---"
                           : p.value(QStringLiteral("label")).toString().toStdString();
    if (p.contains(QStringLiteral("toggle-type"))) {
        line += " [" + p.value(QStringLiteral("toggle-type")).toString().toStdString() + " " +
                std::to_string(p.value(QStringLiteral("toggle-state")).toInt()) + "]";
    }
    if (!p.value(QStringLiteral("enabled"), true).toBool()) {
        line += " off";
    }
    if (!p.value(QStringLiteral("visible"), true).toBool()) {
        line += " hidden";
    }
    return {line};
}

std::vector<std::string> Describe(const DbusMenuLayout& node) {
    std::vector<std::string> lines;
    for (const DbusMenuLayout& child : node.children) {
        for (const std::string& line : Describe(child.properties)) {
            lines.push_back(line);
        }
        for (const std::string& line : Describe(child)) {
            lines.push_back("  " + line);
        }
    }
    return lines;
}

int ChildId(const DbusMenuLayout& node, const QString& label) {
    for (const DbusMenuLayout& child : node.children) {
        if (child.properties.value(QStringLiteral("label")).toString() == label) {
            return child.id;
        }
    }
    ADD_FAILURE() << "no entry " << label.toStdString();
    return -1;
}

QDBusMessage SendEvent(const QString& service, int id, const char* eventId) {
    return CallItem(service, QString::fromLatin1(kDbusMenuInterface), QStringLiteral("Event"),
                    {id, QString::fromLatin1(eventId), QVariant::fromValue(QDBusVariant(0)), 0u},
                    kDbusMenuPath);
}

TEST(SniMenuLabel, MnemonicMarkers) {
    struct Case {
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {"&Show", "_Show"},
        {"Co&nfigure...", "Co_nfigure..."},
        {"About", "About"},
        {"Fish && Chips", "Fish & Chips"},
        {"snake_case", "snake__case"},
        {"trailing&", "trailing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DbusMenuLabel(QString::fromUtf8(c.text)).toStdString(), c.label) << c.text;
    }
}

TEST_F(SniTest, MenuEntriesAreServedAndClicksTriggerThem) {
    // A menu of the kinds of entry a popup has, with a submenu, served through the icon.
    QMenu menu;
    QAction* plain = menu.addAction(QStringLiteral("&Plain"));
    QAction* mark = menu.addAction(QStringLiteral("&Mark"));
    mark->setCheckable(true);
    mark->setChecked(true);
    menu.addSeparator();
    QAction* off = menu.addAction(QStringLiteral("Off"));
    off->setEnabled(false);
    QMenu* sub = menu.addMenu(QStringLiteral("&Sub"));
    QAction* inner = sub->addAction(QStringLiteral("Inner"));
    int plainRuns = 0, offRuns = 0, innerRuns = 0;
    QObject::connect(plain, &QAction::triggered, [&] { ++plainRuns; });
    QObject::connect(off, &QAction::triggered, [&] { ++offRuns; });
    QObject::connect(inner, &QAction::triggered, [&] { ++innerRuns; });

    TTrayIcon& tray = MakeIcon(TwoColourImage(), "Tavrinth 2.0");
    tray.SetPopupMenu(&menu);
    const QString service = Service();
    ASSERT_FALSE(service.isEmpty());
    EXPECT_EQ(qdbus_cast<QDBusObjectPath>(ItemProperty(service, "Menu")).path(),
              QString::fromLatin1(kDbusMenuPath));

    MenuRead read = ReadMenu(service);
    const std::vector<std::string> expected{
        "_Plain", "_Mark [checkmark 1]", "---", "Off off", "_Sub", "  Inner"};
    EXPECT_EQ(Describe(read.root), expected);

    // The host reads an entry's properties by group, and one by one.
    const int markId = ChildId(read.root, QStringLiteral("_Mark"));
    const QDBusMessage group = CallItem(
        service, QString::fromLatin1(kDbusMenuInterface), QStringLiteral("GetGroupProperties"),
        {QVariant::fromValue(QList<int>{markId}), QStringList()}, kDbusMenuPath);
    ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
    const auto props =
        qdbus_cast<DbusMenuItemPropertiesList>(group.arguments()[0].value<QDBusArgument>());
    ASSERT_EQ(props.size(), 1);
    EXPECT_EQ(props[0].id, markId);
    EXPECT_EQ(Describe(props[0].properties), std::vector<std::string>{"_Mark [checkmark 1]"});
    const QDBusMessage one =
        CallItem(service, QString::fromLatin1(kDbusMenuInterface), QStringLiteral("GetProperty"),
                 {markId, QStringLiteral("label")}, kDbusMenuPath);
    ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage) << one.errorMessage().toStdString();
    EXPECT_EQ(qvariant_cast<QDBusVariant>(one.arguments()[0]).variant().toString(),
              QStringLiteral("_Mark"));

    // Clicks run the action of the entry clicked; a disabled entry runs nothing.
    EXPECT_EQ(SendEvent(service, ChildId(read.root, QStringLiteral("_Plain")), "clicked").type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(Pump([&] { return plainRuns == 1; }));
    SendEvent(service, ChildId(read.root, QStringLiteral("Off")), "clicked");
    const int subId = ChildId(read.root, QStringLiteral("_Sub"));
    ASSERT_EQ(read.root.children.size(), 5);
    SendEvent(service, read.root.children[4].children.value(0).id, "clicked");
    EXPECT_TRUE(Pump([&] { return innerRuns == 1; }));
    EXPECT_EQ(offRuns, 0);
    EXPECT_EQ(plainRuns, 1);
    EXPECT_EQ(read.root.children[4].id, subId);

    // A mark clicked, the way a host sends a group of events, flips; the host sees the new
    // state under a newer revision.
    DbusMenuEvent click;
    click.id = markId;
    click.eventId = QStringLiteral("clicked");
    click.data = QDBusVariant(0);
    const QDBusMessage grouped =
        CallItem(service, QString::fromLatin1(kDbusMenuInterface), QStringLiteral("EventGroup"),
                 {QVariant::fromValue(DbusMenuEventList{click})}, kDbusMenuPath);
    EXPECT_EQ(grouped.type(), QDBusMessage::ReplyMessage) << grouped.errorMessage().toStdString();
    EXPECT_TRUE(Pump([&] { return !mark->isChecked(); }));
    const MenuRead after = ReadMenu(service);
    EXPECT_GT(after.revision, read.revision);
    EXPECT_EQ(Describe(after.root)[1], "_Mark [checkmark 0]");

    // An id the menu never had runs nothing.
    EXPECT_EQ(SendEvent(service, 999, "clicked").type(), QDBusMessage::ReplyMessage);
    Pump([] { return false; }, 50);
    EXPECT_EQ(plainRuns + innerRuns + offRuns, 2);
    tray.SetPopupMenu(nullptr);
}

// The pager hands its popup menu to the icon: a host that draws menus shows the pager's entries,
// and a click on one runs the pager's own handler, the clock's mark included.
TEST_F(SniTest, PagerMenuIsServedOverTheBus) {
    PagerOnBus pager;
    ASSERT_TRUE(pager.ready);
    TTavrinthForm1& form = *pager.form;
    const QString service = pager.service;
    ASSERT_FALSE(service.isEmpty());

    const MenuRead read = ReadMenu(service);
    const std::vector<std::string> expected{"_Show [checkmark 1]",
                                            "---",
                                            "_List [checkmark 0]",
                                            "Co_nfigure...",
                                            "---",
                                            "_Clock [checkmark 1]",
                                            "_ScreenSaver",
                                            "_Top [checkmark 1]",
                                            "---",
                                            "About",
                                            "---",
                                            "_Close"};
    EXPECT_EQ(Describe(read.root), expected);

    ASSERT_TRUE(form.Clock1->isChecked());
    SendEvent(service, ChildId(read.root, QStringLiteral("_Clock")), "clicked");
    EXPECT_TRUE(Pump([&] { return !form.Clock1->isChecked(); })) << "the clock was not toggled";
    EXPECT_EQ(Describe(ReadMenu(service).root)[5], "_Clock [checkmark 0]");
    EXPECT_FALSE(form.PopupMenu1->isVisible()) << "the host's menu replaces the pager's";
}

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Never draw on a display the test did not start.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // The bus must be there before anything asks for the session bus; the QProcess that runs
    // the daemon needs no application object.
    tav::test::SessionBus bus;
    if (!bus.Ready()) {
        std::fprintf(stderr, "no session bus: %s\n", bus.Problem().c_str());
        return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        tav::test::TestWatcher testWatcher(bus.Address());
        tav::watcher = &testWatcher;
        result = RUN_ALL_TESTS();
        tav::watcher = nullptr;
    }
    return result;
}
