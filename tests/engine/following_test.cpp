// Following the manager's activations on the in-memory desktop: a taskbar's click on a window
// of another screen shows that screen through the switch queue, as the screen's button does.
#include "engine/following.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "tests/support/recordingboxes.h"

namespace tav {
namespace {

// Runs the activation follower on a fake desktop with one window at home, one on screen 3 and one
// on screen 6. An activation on that desktop reaches the follower through the handler, the
// follower asks the switch queue for a screen, and the queue calls back into the rig, which runs
// the screen switcher. The switcher's hooks lead back to the rig too, so a case can act in the
// middle of a switch. The handler has to be set after the census, and a waiting follower moves on
// only when the test calls Continue. Cases are judged by final places, finished switches and
// recorded calls.
constexpr Rect kHome{100, 50, 500, 400};
// This is kHome moved 4000 to the left at the same height: 100 - 4000 = -3900. The cases expect
// the home window here whenever screen 3 or 6 ends up shown.
constexpr Rect kParked{-3900, 50, -3500, 400};
// Screens are numbered row by row in a 3 by 3 grid with home, 5, in the middle. Screen 3 is one
// right and one up, so kHome shifts by +1000 and -1000.
constexpr Rect kThree{1100, -950, 1500, -600};
constexpr Rect kSix{1100, 50, 1500, 400};

TEST(ScreenOfActivated, ByThePlaceAndTheScreenShown) {
    struct Case {
        Rect place;
        int shown;
        // 0 means that there is no screen to switch to.
        int expected;
    };
    const Case cases[] = {
        {kThree, 5, 3},
        {kSix, 3, 6},
        {kParked, 3, 5},
        {kParked, 5, 0},  // a parked window at home: nothing to go to
        {kHome, 5, 0},
        {kHome, 3, 0},                     // on the display: the shown screen's
        {kThree, 3, 0},                    // the shown screen's own area
        {{3000, 3000, 3400, 3350}, 5, 0},  // out of the layout
        {{100, 50, 100, 400}, 5, 0},       // no place
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenOfActivated(c.place, c.shown, 640, 480), c.expected)
            << c.place.left << "," << c.place.top << " on " << c.shown;
    }
}

enum class Action { Activate, ActivateOntoDisplay, ShowHidingDesktop };

struct FollowCase {
    const char* name;
    int startOn;        // the screen shown before (5 or 3)
    bool duringSwitch;  // the manager acts while a click on button 3 switches from home
    Action action;
    WindowHandle window;
    int expectedShown;
    Rect home, three, six;  // where each window ends
    bool usersDesktop;      // the user's desktop is asked back (before any move)
};

// googletest finds this overload by argument lookup and prints a failing case by its name instead
// of its raw bytes.
void PrintTo(const FollowCase& c, std::ostream* os) {
    *os << c.name;
}

class Rig : public StepHooks {
  public:
    // The body runs once every member exists, so the handler can use follower_ although it is
    // declared last. The census comes before the handler and fills the lists the switcher works
    // on.
    explicit Rig(const FollowCase& c) : case_(c) {
        desk_.AddWindow(1, "Home", kHome);
        desk_.AddWindow(3, "Three", kThree);
        desk_.AddWindow(6, "Six", kSix);
        TakeCensus(desk_, l1_, l2_);
        desk_.SetActivationHandler([this](const ManagerActivation& a) { follower_.Follow(a); });
    }

    void Run() {
        // shown_ starts at 5, so only another starting screen needs a switch. That switch stays in
        // switches_, and the test adds it to the number it expects.
        if (case_.startOn != 5) {
            queue_.RequestSwitch(case_.startOn);
        }
        // Forgets the moves of the starting switch, so that later checks on the calls see only
        // what the action caused.
        desk_.ClearCalls();
        if (case_.duringSwitch) {
            // The action is only armed here; it runs from ProcessMessages, which the switcher
            // calls while the switch to 3 is under way.
            actInMessages_ = true;
            queue_.RequestSwitch(3);
        } else {
            Act();
        }
        // The pager's timer while a switch waits for its window.
        for (int i = 0; i < 100 && follower_.Waiting(); ++i) {
            // The loop ends after 100 rounds, so a follower that never stops waiting fails the
            // expectations instead of hanging the test.
            follower_.Continue();
        }
    }

    void TimerOn() override {}
    void ProcessMessages() override {
        if (actInMessages_) {
            // Cleared before acting, so the action happens once even if it leads to
            // ProcessMessages again.
            actInMessages_ = false;
            Act();
        }
    }
    int PagerWidth() override { return 112; }

    FakeDesktop desk_{640, 480};
    int shown_ = 5;
    std::vector<int> switches_;

  private:
    void Act() {
        switch (case_.action) {
            case Action::Activate:
                desk_.ActivateWindow(case_.window);
                break;
            case Action::ActivateOntoDisplay:
                desk_.ActivateWindow(case_.window, true);
                break;
            case Action::ShowHidingDesktop:
                desk_.ShowHidingDesktop(case_.window);
                break;
        }
    }

    void RunSwitch(int screen) {
        const SetWallpaperFn wallpaper = [](int) {};
        if (screen == 5) {
            switcher_.ReturnHome(wallpaper);
        } else {
            switcher_.SwitchToScreen(screen, wallpaper);
        }
        // Set only after the switcher returns. During the switch shown_ still names the old
        // screen, which is why the follower's callback asks the queue first.
        shown_ = screen;
        switches_.push_back(screen);
    }

    // Only a reference is kept, so the case must outlive the rig; the test passes googletest's own
    // parameter.
    const FollowCase& case_;
    TextList l1_, l2_, l3_, l4_;
    test::RecordingBoxes boxes_;
    // Members are built in the order of declaration: the switcher needs desk_ and the lists above
    // it, and the follower needs desk_ and queue_.
    ScreenSwitcher switcher_{desk_, PagerLists{l1_, l2_, l3_, l4_}, *this};
    SwitchQueue queue_{boxes_, [this](int screen) { RunSwitch(screen); }, [] {}};
    ActivationFollower follower_{desk_, queue_, [this] {
                                     const int destination = queue_.Destination();
                                     // A destination other than 0 wins over shown_, so an
                                     // activation in the middle of a switch is judged against the
                                     // screen being switched to.
                                     return destination != 0 ? destination : shown_;
                                 }};
    bool actInMessages_ = false;
};

// kThree moved back by one screen, 1100 - 1000 = 100 and -950 + 1000 = 50, which gives the same
// numbers as kHome.
constexpr Rect kThreeShown{100, 50, 500, 400};
constexpr Rect kSixShown{100, 50, 500, 400};

const FollowCase kCases[] = {
    {"a window of screen 3 activated at home shows screen 3", 5, false, Action::Activate, 3, 3,
     kParked, kThreeShown, kSix, false},
    {"a parked home window activated on screen 3 goes home", 3, false, Action::Activate, 1, 5,
     kHome, kThree, kSix, false},
    {"a window of screen 6 activated on screen 3 shows screen 6", 3, false, Action::Activate, 6, 6,
     kParked, kThree, kSixShown, false},
    {"the shown screen's window activated changes nothing", 3, false, Action::Activate, 3, 3,
     kParked, kThreeShown, kSix, false},
    {"a home window activated at home changes nothing", 5, false, Action::Activate, 1, 5, kHome,
     kThree, kSix, false},
    {"a window the manager brings onto the display goes back and its screen shows", 5, false,
     Action::ActivateOntoDisplay, 3, 3, kParked, kThreeShown, kSix, false},
    {"a parked window the manager brings onto the display goes home", 3, false,
     Action::ActivateOntoDisplay, 1, 5, kHome, kThree, kSix, false},
    {"the hiding desktop shown for a window of screen 3: the user's desktop, then screen 3", 5,
     false, Action::ShowHidingDesktop, 3, 3, kParked, kThreeShown, kSix, true},
    {"the hiding desktop shown for a parked home window: the user's desktop, then home", 3, false,
     Action::ShowHidingDesktop, 1, 5, kHome, kThree, kSix, true},
    {"the hiding desktop shown for a window on the display: only the user's desktop", 5, false,
     Action::ShowHidingDesktop, 1, 5, kHome, kThree, kSix, true},
    {"an activation during a switch is not followed", 5, true, Action::Activate, 6, 3, kParked,
     kThreeShown, kSix, false},
    {"the hiding desktop shown during a switch: the user's desktop at once, no other switch", 5,
     true, Action::ShowHidingDesktop, 6, 3, kParked, kThreeShown, kSix, true},
};

class FollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowTest, EndsOnTheWindowsScreen) {
    const FollowCase& c = GetParam();
    Rig rig(c);
    rig.Run();
    EXPECT_EQ(rig.shown_, c.expectedShown);
    EXPECT_EQ(rig.desk_.RectOf(1), c.home);
    EXPECT_EQ(rig.desk_.RectOf(3), c.three);
    EXPECT_EQ(rig.desk_.RectOf(6), c.six);
    // One switch at most, and none when the screen stays (the start's own switch aside).
    const std::size_t expectedSwitches =
        (c.startOn != 5 ? 1u : 0u) + (c.duringSwitch ? 1u : 0u) +
        (!c.duringSwitch && c.expectedShown != c.startOn ? 1u : 0u);
    // A start on 3 that ends on 5 gives 1 + 0 + 1 = 2; a click on button 3 from home with an
    // activation on the way gives 0 + 1 + 0 = 1.
    EXPECT_EQ(rig.switches_.size(), expectedSwitches);
    const auto& calls = rig.desk_.Calls();
    const auto asked = std::find(calls.begin(), calls.end(), "ShowUsersDesktop");
    EXPECT_EQ(asked != calls.end(), c.usersDesktop);
    EXPECT_FALSE(rig.desk_.HidingDesktopShown());
    // Cases that act during a switch are left out, since that switch may have moved windows before
    // the action came.
    if (c.usersDesktop && !c.duringSwitch) {
        // Before anything comes in: what is brought in must come to the user's desktop.
        const auto firstMove = std::find_if(calls.begin(), calls.end(), [](const std::string& s) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix and ignores the arguments recorded after the name.
            return s.rfind("MoveWindow", 0) == 0;
        });
        // Without any move firstMove is the end of the calls, so the comparison still holds when
        // only the user's desktop is asked for.
        EXPECT_LT(asked - calls.begin(), firstMove - calls.begin());
    }
    if (c.expectedShown == c.startOn && !c.duringSwitch) {
        EXPECT_TRUE(rig.desk_.CallsOf("MoveWindow").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowTest, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name;
    for (const char ch : std::string(param.param.name)) {
        // googletest accepts only letters, digits and underscores in these names, and they must
        // stay unique after the replacement. The cast matters because isalnum is undefined for
        // negative char values.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

// A manager that keeps the active window on the display: it is left there, and the screen stays.
TEST(FollowWait, GivesUpWhenTheWindowDoesNotGoBack) {
    struct KeepsItOnTheDisplay : FakeDesktop {
        bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                        bool repaint) override {
            // Reports success for window 3 without moving it, so the follower can learn of the
            // refusal only by looking at the window's place.
            return window == 3 || FakeDesktop::MoveWindow(window, x, y, width, height, repaint);
        }
    } desk;
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(3, "Three", kThree);
    test::RecordingBoxes boxes;
    int switches = 0;
    SwitchQueue queue(
        boxes, [&](int) { ++switches; }, [] {});
    ActivationFollower follower(desk, queue, [] { return 5; });
    desk.SetActivationHandler([&](const ManagerActivation& a) { follower.Follow(a); });
    desk.ActivateWindow(3, true);
    int calls = 0;
    // The limit of 1000 keeps the test finite if the follower never gives up.
    while (follower.Waiting() && calls < 1000) {
        follower.Continue();
        ++calls;
    }
    EXPECT_FALSE(follower.Waiting());
    // The first look was Follow's own.
    EXPECT_EQ(calls, ActivationFollower::kWaitTries - 1);
    // The switch is requested only once the window has left the display, so giving up leaves the
    // queue untouched.
    EXPECT_EQ(switches, 0);
    // The window keeps its size, 1500 - 1100 = 400 by -600 + 950 = 350, at the corner where the
    // manager put it.
    EXPECT_EQ(desk.RectOf(3), (Rect{0, 0, 400, 350}));
}

}  // namespace
}  // namespace tav
