// TTrayIcon against a recording notification area behind the bridge: the record it sends, the
// load order of the pager's icon, enable toggles, destruction, and the mouse-message rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <memory>
#include <sstream>

#include "tests/trayicon/recordingplatform.h"
#include "trayicon/bridge.h"
#include "trayicon/trayicon.h"

namespace tav {
namespace {

using test::RecordingPlatform;

// Runs a tray icon whose Shell_NotifyIcon calls end in a lambda, so the tests can compare the
// exact messages and records sent. The fixture installs that lambda before it starts the bridge,
// and its Make points the icon's mouse events at the same log that the shell calls write to. Mouse
// tests first post to the icon's window and then process Qt's events, because nothing is handled
// at the moment of posting. The cursor is a plain field of the fixture, so a test sets it before
// the events run. The bridge has to be up before an icon is built and must stay up until that icon
// is destroyed.
struct ShellCall {
    std::int32_t message;
    NotifyIconData data;
};

const char* ButtonName(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return "L";
        case Qt::RightButton:
            return "R";
        case Qt::MiddleButton:
            return "M";
        default:
            return "?";
    }
}

QImage SixteenColourIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

class TrayIconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform_.AddExport("shell32", "Shell_NotifyIcon");
        platform_.onCall = [this](const RecordingPlatform::CallRecord& call) {
            EXPECT_EQ(call.args.size(), 2u);
            // The record is the second argument, args[1], yet the mask is 1: bit 0 stands for the
            // last argument, not the first.
            EXPECT_EQ(call.pointerMask, 1u) << "the record must go as a pointer";
            const auto* data = reinterpret_cast<const NotifyIconData*>(call.args[1]);
            // The record is copied here because the icon refills its own one on later changes.
            // Keeping the pointer would make every stored call show the latest state.
            shell_.push_back({static_cast<std::int32_t>(call.args[0]), *data});
            static const char* names[] = {"ADD", "MODIFY", "DELETE"};
            // The message number is the index: NIM_ADD is 0, NIM_MODIFY 1 and NIM_DELETE 2.
            log_.push_back(names[call.args[0]]);
            return 1;
        };
        Call32Init(&platform_);
    }
    void TearDown() override {
        // The icon goes first, since destroying a registered one sends NIM_DELETE through the
        // bridge that the next line shuts down.
        tray_.reset();
        Call32Exit();
    }

    TTrayIcon& Make() {
        // The new icon is complete before the assignment destroys the old one. If the old one was
        // registered, its DELETE is logged after the new construction.
        tray_ = std::make_unique<TTrayIcon>(nullptr);
        // The source reads cursor_ at the time of each call, so a test moves the cursor by
        // assigning the field.
        tray_->SetCursorSource([this] { return cursor_; });
        auto record = [this](const char* what) {
            // The inner lambda keeps only the pointer to the word, which is enough because string
            // literals live as long as the program.
            return [this, what](QObject* sender, Qt::MouseButton button,
                                Qt::KeyboardModifiers shift, int x, int y) {
                EXPECT_EQ(sender, tray_.get());
                EXPECT_EQ(shift, Qt::NoModifier);
                std::ostringstream line;
                line << what << ' ' << ButtonName(button) << ' ' << x << ',' << y;
                log_.push_back(line.str());
            };
        };
        tray_->SetOnMouseDown(record("down"));
        tray_->SetOnMouseUp(record("up"));
        tray_->SetOnClick(record("click"));
        tray_->SetOnDblClick(record("dbl"));
        return *tray_;
    }

    // The notification area reports a mouse message; the event loop handles it later.
    void Post(std::uint32_t msg, std::intptr_t lParam) {
        // A failed ASSERT here leaves only Post; the calling test goes on with its next line.
        ASSERT_TRUE(PostMessage(tray_->WindowHandle(), msg, 0, lParam));
    }
    void Handle() { QCoreApplication::processEvents(); }

    RecordingPlatform platform_;
    std::unique_ptr<TTrayIcon> tray_;
    std::vector<ShellCall> shell_;
    std::vector<std::string> log_;
    QPoint cursor_;
};

TEST_F(TrayIconTest, ConstructionFillsTheRecordAndCallsNothing) {
    TTrayIcon& tray = Make();
    EXPECT_TRUE(shell_.empty());
    EXPECT_TRUE(platform_.exitCodes.empty());
    EXPECT_FALSE(tray.Enabled());
    const NotifyIconData& data = tray.Data();
    // Six fields of 4 bytes and a 64-byte tip make 24 + 64 = 88.
    EXPECT_EQ(data.cbSize, 88u);
    EXPECT_NE(data.hWnd, 0u);
    // The window handle must fit in the low 16 bits.
    EXPECT_EQ(data.hWnd >> 16, 0u);
    EXPECT_EQ(data.hWnd, tray.WindowHandle());
    EXPECT_EQ(data.uID, 0u);
    EXPECT_EQ(data.uFlags, NIF_MESSAGE);
    EXPECT_EQ(data.uCallbackMessage, 1124u);
    EXPECT_EQ(data.hIcon, 0u);
    EXPECT_EQ(tray.GetTip(), "");
}

TEST_F(TrayIconTest, PagerLoadOrderAddsWithCallbackOnlyThenModifiesWithIconAndTip) {
    TTrayIcon& tray = Make();
    // Enabling comes first, when there is neither image nor tip, so the ADD carries the callback
    // flag alone.
    tray.SetEnabled(true);
    // Loading into the icon object sends nothing by itself. The SetTip that follows refills the
    // record, which is why two calls, not three, carry everything.
    tray.Icon()->LoadFromImage(SixteenColourIcon());
    tray.SetTip("Tavrinth 2.0");
    ASSERT_EQ(shell_.size(), 2u);
    EXPECT_EQ(shell_[0].message, NIM_ADD);
    EXPECT_EQ(shell_[0].data.uFlags, NIF_MESSAGE);
    EXPECT_EQ(shell_[0].data.hIcon, 0u);
    EXPECT_EQ(shell_[0].data.hWnd, tray.WindowHandle());
    EXPECT_EQ(shell_[0].data.uCallbackMessage, 1124u);
    EXPECT_EQ(shell_[1].message, NIM_MODIFY);
    EXPECT_EQ(shell_[1].data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_STREQ(shell_[1].data.szTip, "Tavrinth 2.0");
    // The handle in the record is turned back into an image, which proves that it names a live
    // icon and is not merely nonzero.
    const QImage* image = TIcon::FromHandle(shell_[1].data.hIcon);
    ASSERT_NE(image, nullptr) << "the record's icon handle names no image";
    EXPECT_EQ(image->size(), QSize(32, 32));
    EXPECT_TRUE(tray.Enabled());
}

TEST_F(TrayIconTest, TipIsCutTo63BytesAndEmptyValuesClearTheirFlags) {
    TTrayIcon& tray = Make();
    tray.SetEnabled(true);
    TIcon icon(SixteenColourIcon());
    tray.SetIcon(&icon);
    const std::string seventy(70, 't');
    tray.SetTip(seventy);
    // 63 bytes is the most the 64-byte field can hold with its closing zero, so the last 7 of the
    // 70 letters are dropped.
    EXPECT_EQ(tray.GetTip(), seventy.substr(0, 63));
    EXPECT_EQ(shell_.back().data.szTip, seventy.substr(0, 63));
    EXPECT_EQ(shell_.back().data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);

    // A cut never splits a character: 62 ASCII bytes and a two-byte letter keep 62 bytes.
    tray.SetTip(std::string(62, 'a') + "\xc3\xa9");
    EXPECT_EQ(tray.GetTip(), std::string(62, 'a'));

    tray.SetTip("");
    EXPECT_EQ(shell_.back().message, NIM_MODIFY);
    EXPECT_EQ(shell_.back().data.uFlags, NIF_MESSAGE | NIF_ICON);
    // An icon object without an image counts as no icon: the handle becomes 0 and NIF_ICON is
    // dropped.
    TIcon empty;
    tray.SetIcon(&empty);
    EXPECT_EQ(shell_.back().data.uFlags, NIF_MESSAGE);
    EXPECT_EQ(shell_.back().data.hIcon, 0u);
    tray.SetIcon(&icon);
    // A null pointer empties the icon but leaves the object in place, so Icon() can still be
    // called afterwards.
    tray.SetIcon(nullptr);
    EXPECT_EQ(shell_.back().data.hIcon, 0u);
    EXPECT_TRUE(tray.Icon()->Empty());
}

TEST_F(TrayIconTest, ChangesWhileUnregisteredOnlyRefillTheRecord) {
    TTrayIcon& tray = Make();
    TIcon icon(SixteenColourIcon());
    tray.SetIcon(&icon);
    tray.SetTip("x");
    EXPECT_TRUE(shell_.empty());
    EXPECT_EQ(tray.Data().uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
}

TEST_F(TrayIconTest, EnableTogglesSendDeleteWithTheOldRecordThenAddWithAFreshOne) {
    TTrayIcon& tray = Make();
    // Both repeats must be silent: disabling an icon that was never added, and enabling one that
    // already is.
    tray.SetEnabled(false);
    EXPECT_TRUE(shell_.empty());
    tray.SetEnabled(true);
    tray.SetEnabled(true);
    ASSERT_EQ(shell_.size(), 1u);
    // Changed on the icon object itself: nothing reaches the shell, the record stays as it was.
    tray.Icon()->LoadFromImage(SixteenColourIcon());
    // DELETE goes out with the record as last filled, so its hIcon is still 0 although the icon
    // object has an image by now. Only the ADD after it picks the image up.
    tray.SetEnabled(false);
    tray.SetEnabled(true);
    ASSERT_EQ(shell_.size(), 3u);
    EXPECT_EQ(shell_[1].message, NIM_DELETE);
    EXPECT_EQ(shell_[1].data.hIcon, 0u);
    EXPECT_EQ(shell_[2].message, NIM_ADD);
    EXPECT_EQ(shell_[2].data.uFlags, NIF_MESSAGE | NIF_ICON);
    EXPECT_NE(shell_[2].data.hIcon, 0u);
}

TEST_F(TrayIconTest, ShellRefusalStillCountsAsRegistered) {
    // This replaces the handler from SetUp. A return of 0 is the shell's refusal, and the record
    // is left blank because only the message is compared.
    platform_.onCall = [this](const RecordingPlatform::CallRecord& call) {
        shell_.push_back({static_cast<std::int32_t>(call.args[0]), {}});
        return 0;
    };
    TTrayIcon& tray = Make();
    tray.SetEnabled(true);
    EXPECT_TRUE(tray.Enabled());
    tray.SetTip("t");
    // MODIFY rather than a second ADD shows that the refused ADD is not tried again.
    EXPECT_EQ(shell_.back().message, NIM_MODIFY);
}

TEST_F(TrayIconTest, DestroyingRemovesOnlyARegisteredIcon) {
    Make();
    tray_.reset();
    EXPECT_TRUE(shell_.empty());
    TTrayIcon& tray = Make();
    tray.SetEnabled(true);
    // The handle is saved now because the reference to the icon dangles after the reset below.
    const std::uint32_t window = tray.WindowHandle();
    tray_.reset();
    ASSERT_EQ(shell_.size(), 2u);
    EXPECT_EQ(shell_[1].message, NIM_DELETE);
    EXPECT_EQ(shell_[1].data.hWnd, window);
    EXPECT_FALSE(PostMessage(window, 1124, 0, WM_LBUTTONDOWN)) << "hidden window outlived it";
}

// Two roads lead to the same end: the shell function is not exported, or it is there but an
// earlier declaration has already failed.
TEST(TrayIconDeclaration, FailedDeclarationEndsTheProgramWithExitCodeZero) {
    for (bool earlierFailure : {false, true}) {
        SCOPED_TRACE(earlierFailure ? "an earlier declaration failed" : "no Shell_NotifyIcon");
        RecordingPlatform platform;
        if (earlierFailure) {
            platform.AddExport("shell32", "Shell_NotifyIcon");
        }
        Call32Init(&platform);
        if (earlierFailure) {
            // shell32 has no export called Nothing here, so this declaration fails before the icon
            // makes its own.
            DeclareProc32("Nothing", "shell32", "i");
        }
        {
            TTrayIcon tray(nullptr);
            // The platform only records the exit, so the constructor runs to its end. Exactly one
            // exit is asked for, with code 0 and no message box.
            EXPECT_EQ(platform.exitCodes, std::vector<int>{0});
            EXPECT_TRUE(platform.boxes.empty());
        }
        Call32Exit();
    }
}

// A release clicks when the cursor is where the remembered press was, whichever button went down.
// The memory starts at 0,0 and a click sets it back there, while a double click leaves it alone.
// So the second release at 600,470 gives no click, but at the origin it does, even without a
// press.
TEST_F(TrayIconTest, MouseMessagesFollowTheClickRules) {
    struct Step {
        std::uint32_t mouse;
        QPoint at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // q is one pixel to the right of p, the smallest move that must cost the click.
    const QPoint p(600, 470), q(601, 470), origin(0, 0);
    // The value is cut to its low 16 bits before the lookup: 0x7F0201 becomes 0x0201, a left
    // press, and 0x200 + 0x10000 becomes 0x200, which matches nothing.
    const Case cases[] = {
        {"left click",
         {{WM_LBUTTONDOWN, p}, {WM_LBUTTONUP, p}},
         {"down L 600,470", "up L 600,470", "click L 600,470"}},
        {"left double click",
         {{WM_LBUTTONDOWN, p}, {WM_LBUTTONUP, p}, {WM_LBUTTONDBLCLK, p}, {WM_LBUTTONUP, p}},
         {"down L 600,470", "up L 600,470", "click L 600,470", "dbl L 600,470", "up L 600,470"}},
        {"double click at the origin clicks twice",
         {{WM_LBUTTONDOWN, origin},
          {WM_LBUTTONUP, origin},
          {WM_LBUTTONDBLCLK, origin},
          {WM_LBUTTONUP, origin}},
         {"down L 0,0", "up L 0,0", "click L 0,0", "dbl L 0,0", "up L 0,0", "click L 0,0"}},
        {"cursor moved",
         {{WM_LBUTTONDOWN, p}, {WM_LBUTTONUP, q}},
         {"down L 600,470", "up L 601,470"}},
        {"left press, right release",
         {{WM_LBUTTONDOWN, p}, {WM_RBUTTONUP, p}},
         {"down L 600,470", "up R 600,470", "click R 600,470"}},
        {"release without press", {{WM_LBUTTONUP, p}}, {"up L 600,470"}},
        {"release without press at the origin",
         {{WM_RBUTTONUP, origin}},
         {"up R 0,0", "click R 0,0"}},
        {"right click",
         {{WM_RBUTTONDOWN, p}, {WM_RBUTTONUP, p}},
         {"down R 600,470", "up R 600,470", "click R 600,470"}},
        {"middle and right double clicks",
         {{WM_MBUTTONDOWN, p}, {WM_MBUTTONDBLCLK, p}, {WM_RBUTTONDBLCLK, q}, {WM_MBUTTONUP, p}},
         {"down M 600,470", "dbl M 600,470", "dbl R 601,470", "up M 600,470", "click M 600,470"}},
        {"messages outside the table", {{0x200, p}, {0x20A, p}, {0x200 + 0x10000, p}}, {}},
        {"only the low word counts", {{0x7F0201, p}}, {"down L 600,470"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh icon, or the press remembered in one would decide the first
        // release of the next.
        Make();
        log_.clear();
        for (const auto& step : c.steps) {
            cursor_ = step.at;
            Post(1124, static_cast<std::intptr_t>(step.mouse));
            // Handling after every post gives each step its own cursor; posted together, all the
            // steps would see the last one.
            Handle();
        }
        EXPECT_EQ(log_, c.expected);
    }
}

TEST_F(TrayIconTest, NotificationsWaitForTheEventLoopAndReadTheCursorThen) {
    TTrayIcon& tray = Make();
    cursor_ = QPoint(10, 10);
    Post(1124, WM_LBUTTONDOWN);
    EXPECT_TRUE(log_.empty()) << "a notification ran inside the poster";
    // The cursor moves between posting and handling, and the event reports the later place, 20,30.
    cursor_ = QPoint(20, 30);
    Handle();
    EXPECT_EQ(log_, std::vector<std::string>{"down L 20,30"});
    // Other messages get the default handling and fire nothing.
    log_.clear();
    Post(1125, WM_LBUTTONDOWN);
    // 0x201 is the left press itself, sent straight to the hidden window. Only the callback
    // message 1124 may carry one.
    Post(0x201, WM_LBUTTONDOWN);
    Handle();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(tray.WindowHandle(), tray.Data().hWnd);
}

TEST_F(TrayIconTest, UnassignedEventsAreSkipped) {
    // Make is not used because it would assign all four events; here only the click has a handler.
    tray_ = std::make_unique<TTrayIcon>(nullptr);
    tray_->SetCursorSource([] { return QPoint(1, 1); });
    int clicks = 0;
    tray_->SetOnClick(
        [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++clicks; });
    Post(1124, WM_LBUTTONDOWN);
    Post(1124, WM_LBUTTONUP);
    Post(1124, WM_LBUTTONDBLCLK);
    Handle();
    // Press and release at 1,1 make the single click. The press, the release and the double click
    // find no handler of their own and pass quietly.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tav

// Posted messages are handled by processEvents, which needs the application object to exist before
// the first test runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
