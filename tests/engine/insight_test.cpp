// The word where the window manager keeps windows of other screens in sight: the switcher tells
// the watch which windows each switch left away, and the watch's look after it finds those on
// the display. Every place is in layout units u of a 640x480 display (u = 1000).
#include "engine/insight.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "recordinghooks.h"
#include "tests/support/recordingboxes.h"

namespace tav {
namespace {

using Strings = std::vector<std::string>;

constexpr int kUnit = 1000;
constexpr Rect kHome{100, 50, 500, 400};

Rect OnScreen(int screen) {
    const int dx = ((screen - 1) % 3 - 1) * kUnit;
    const int dy = ((screen - 1) / 3 - 1) * kUnit;
    return {kHome.left + dx, kHome.top + dy, kHome.right + dx, kHome.bottom + dy};
}

struct MemoryTold : ToldManagers {
    std::set<std::string> told;
    bool Told(const std::string& manager) override { return told.count(manager) != 0; }
    void NoteTold(const std::string& manager) override { told.insert(manager); }
};

// Hooks that can run something in the middle of a switch, where the pager processes its
// messages (a timer's look may fire there).
struct HooksWithMessages : test::RecordingHooks {
    std::function<void()> duringMessages;
    void ProcessMessages() override {
        RecordingHooks::ProcessMessages();
        if (duringMessages) {
            duringMessages();
        }
    }
};

class InSight : public ::testing::Test {
  protected:
    InSight() {
        desk.SetManagerName("compiz");
        desk.AddWindow(1, "Home", kHome);
        desk.AddWindow(3, "Three", OnScreen(3));
        desk.AddWindow(6, "Six", OnScreen(6));
        TakeCensus(desk, l1, l2);
        switcher.UseInSightWatch(&watch);
    }
    void Switch(int screen) {
        switcher.SwitchToScreen(screen, [](int) {});
    }
    void Home() {
        switcher.ReturnHome([](int) {});
    }

    FakeDesktop desk;
    TextList l1, l2, l3, l4;
    HooksWithMessages hooks;
    ScreenSwitcher switcher{desk, PagerLists{l1, l2, l3, l4}, hooks};
    test::RecordingBoxes boxes;
    MemoryTold told;
    Strings lines;
    InSightWatch watch{desk,
                       boxes,
                       told,
                       [this](const std::string& l) { lines.push_back(l); },
                       {HideMethod::Auto, "/home/u/.config/tavrinth/tavrinth.conf"}};
};

// Managers under which the windows of other screens leave the display: never a word, whatever
// the switches, a look after each.
TEST_F(InSight, NothingIsSaidWhereWindowsLeaveTheDisplay) {
    for (const bool desktops : {false, true}) {
        SCOPED_TRACE(desktops ? "nine desktops" : "moves");
        if (desktops) {
            desk.UseDesktops();
        }
        for (const int screen : {3, 6, 5, 6, 5}) {
            screen == 5 ? Home() : Switch(screen);
            EXPECT_TRUE(watch.Pending()) << "after screen " << screen;
            EXPECT_EQ(watch.Look(), 0) << "after screen " << screen;
            EXPECT_FALSE(watch.Pending());
        }
    }
    EXPECT_EQ(lines, Strings{});
    EXPECT_EQ(boxes.shown, Strings{});
}

TEST_F(InSight, OneLinePerRunAndOneBoxPerManagerWhereTheManagerPutsWindowsBack) {
    desk.KeepMovedWindowsInSight(true);
    Switch(3);
    // The parked home window came back at x = 0; the window of screen 6 was never moved.
    EXPECT_EQ(*desk.RectOf(1), (Rect{0, 50, 400, 400}));
    EXPECT_EQ(watch.Look(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"compiz\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("hide = move, desktop or desktops in the [window-manager] section of "
                            "/home/u/.config/tavrinth/tavrinth.conf"),
              std::string::npos)
        << lines[0];
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(
        boxes.messages[0],
        InSightBoxText("compiz", {HideMethod::Auto, "/home/u/.config/tavrinth/tavrinth.conf"}));
    EXPECT_EQ(told.told, std::set<std::string>{"compiz"});

    // Later switches find windows in sight again (home: screen 3's, put back too), and say
    // nothing more in this run.
    Home();
    EXPECT_EQ(watch.Look(), 1);
    Switch(6);
    EXPECT_EQ(watch.Look(), 2);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(boxes.messages.size(), 1u);
}

TEST_F(InSight, AManagerToldBeforeGetsTheLineButNoBoxAndANewOneGetsBoth) {
    desk.KeepMovedWindowsInSight(true);
    told.told = {"compiz"};
    Switch(3);
    watch.Look();
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(boxes.messages, Strings{});

    // Another manager takes over, one that publishes no name.
    desk.SetManagerName("");
    Home();
    watch.Look();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("the window manager keeps"), std::string::npos) << lines[1];
    EXPECT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(told.told, (std::set<std::string>{"compiz", "(unnamed)"}));
}

// What the look must not take for a window kept in sight: the windows of the screen shown, one
// that opened on the display after the switch (it belongs to that screen), and everything once
// the pager has closed and gathered them.
TEST_F(InSight, WindowsMeantToBeOnTheDisplayAreNoneOfIt) {
    Switch(3);
    desk.AddWindow(7, "Opened away", kHome);
    EXPECT_EQ(watch.Look(), 0);

    Switch(6);
    switcher.Close();
    EXPECT_FALSE(watch.Pending());
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(lines, Strings{});
}

// A look that comes while a switch runs (the pager processes its messages between the steps)
// knows nothing of the last switch's windows: screen 6's window, away after the switch to 3,
// is on the display once it has been brought in.
TEST_F(InSight, ALookDuringASwitchSaysNothing) {
    Switch(3);
    int found = -1;
    // The look comes once screen 6's window has been brought in.
    hooks.duringMessages = [&] {
        if (desk.RectOf(6) == kHome) {
            found = std::max(found, watch.Look());
        }
    };
    Switch(6);
    hooks.duringMessages = nullptr;
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(watch.Pending());
    EXPECT_EQ(watch.Look(), 0);
    EXPECT_EQ(lines, Strings{});
}

TEST(InSightText, TheSettingNamesTheOtherMethods) {
    struct Case {
        HideMethod method;
        const char* others;
    };
    for (const Case& c : {Case{HideMethod::Auto, "hide = move, desktop or desktops"},
                          Case{HideMethod::Move, "hide = auto, desktop or desktops"},
                          Case{HideMethod::Desktops, "hide = auto, move or desktop"}}) {
        const InSightAdvice advice{c.method, "tavrinth.conf"};
        EXPECT_NE(InSightLine("dwm", 2, advice).find(c.others), std::string::npos) << c.others;
        EXPECT_NE(InSightBoxText("dwm", advice).find(c.others), std::string::npos) << c.others;
    }
}

}  // namespace
}  // namespace tav
