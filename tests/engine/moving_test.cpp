// Sending the windows of selected list lines to another screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/census.h"
#include "engine/layout.h"
#include "engine/moving.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "recordinghooks.h"

namespace tav {
namespace {

using Strings = std::vector<std::string>;

// dx, dy in thousands by source class (rows) and target screen (columns).
constexpr int kOffsets[9][9][2] = {
    {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
    {{-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}, {-1, 2}, {0, 2}, {1, 2}},
    {{-2, 0}, {-1, 0}, {0, 0}, {-2, 1}, {-1, 1}, {0, 1}, {-2, 2}, {-1, 2}, {0, 2}},
    {{0, -1}, {1, -1}, {2, -1}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}},
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}},
    {{-2, -1}, {-1, -1}, {0, -1}, {-2, 0}, {-1, 0}, {0, 0}, {-2, 1}, {-1, 1}, {0, 1}},
    {{0, -2}, {1, -2}, {2, -2}, {0, -1}, {1, -1}, {2, -1}, {0, 0}, {1, 0}, {2, 0}},
    {{-1, -2}, {0, -2}, {1, -2}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}},
    {{-2, -2}, {-1, -2}, {0, -2}, {-2, -1}, {-1, -1}, {0, -1}, {-2, 0}, {-1, 0}, {0, 0}},
};

// Comparing places as text makes a failed case print the four edges as plain numbers, for example
// 1100,50,1500,400.
std::string Text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Members are built in declaration order, so the desktop, the lists and the hooks must stay above
// the mover that is made from them. At 640x480 the layout unit is 1000, and the places in most
// tests here count on it.
class Moving : public ::testing::Test {
  protected:
    // TakeCensus adds to the lists, so a second census without clearing them would list each
    // window twice.
    void Census() {
        l1.Clear();
        l2.Clear();
        TakeCensus(desk, l1, l2);
    }
    // The set is captured by value, so the predicate stays valid after the argument is gone. Lines
    // count from 0.
    static IsSelectedFn Selected(std::set<int> lines) {
        return [lines](int i) { return lines.count(i) > 0; };
    }

    FakeDesktop desk{640, 480};
    TextList l1, l2, l3, l4;
    test::RecordingHooks hooks;
    WindowMover mover{desk, PagerLists{l1, l2, l3, l4}, hooks};
};

// The offset is the difference in columns and rows on the 3x3 grid, times the unit. From 1 to 6 is
// two columns right and one row down: 2000,1000 at unit 1000 and 4000,2000 at unit 2000.
TEST_F(Moving, OffsetTableForEveryClassAndTarget) {
    for (int unit : {1000, 2000}) {
        for (int from = 1; from <= 9; ++from) {
            for (int to = 1; to <= 9; ++to) {
                const auto* want = kOffsets[from - 1][to - 1];
                EXPECT_EQ(MoveToOffset(from, to, unit),
                          std::make_pair(want[0] * unit, want[1] * unit))
                    << from << "->" << to << " u=" << unit;
            }
        }
    }
}

TEST_F(Moving, SelectedLinesMoveInListOrderFromWhereTheWindowsAreNow) {
    // One window each of class 1, 5 and 9, one beyond the layout and one parked 4000 to the left.
    // The last two have no source screen to count an offset from, so they must stay put although
    // their lines are selected.
    desk.AddWindow(1, "One", {-900, -950, -500, -600});
    desk.AddWindow(2, "Home", {100, 50, 500, 400});
    desk.AddWindow(3, "Nine", {1100, 1050, 1500, 1400});
    desk.AddWindow(4, "Out", {3000, 3000, 3160, 3024});
    desk.AddWindow(5, "Parked", {-3900, 50, -3500, 400});
    Census();
    desk.SetRect(2, {0, 0, 10, 10});  // moved by the user since the census
    desk.ClearCalls();
    mover.MoveTo(6, Selected({0, 1, 2, 3, 4}));
    // After the handle come left, top, width and height. Window 1 goes from class 1 to 6, so
    // -900,-950 becomes 1100,50. Window 2 goes one unit right from 0,0, where it lies now, and not
    // from the 100,50 that the census recorded.
    EXPECT_EQ(desk.CallsOf("MoveWindow"), (Strings{
                                              "MoveWindow(1,1100,50,400,350,1)",
                                              "MoveWindow(2,1000,0,10,10,1)",
                                              "MoveWindow(3,1100,50,400,350,1)",
                                          }));
    EXPECT_EQ(*desk.RectOf(4), (Rect{3000, 3000, 3160, 3024}));
    EXPECT_EQ(*desk.RectOf(5), (Rect{-3900, 50, -3500, 400}));
    EXPECT_EQ(hooks.calls, (Strings{"TimerOn", "ProcessMessages"}));
    // The lists stay as the census left them until the next refresh.
    EXPECT_EQ(l2.Get(1), "5,2@100,50,500,400,");
}

TEST_F(Moving, TargetEqualToClassLeavesTheWindowWhereItIs) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    Census();
    // The census still says 100,50. Writing the recorded place back would undo the user's move,
    // while an offset of 0,0 on the current place keeps 200,60.
    desk.SetRect(1, {200, 60, 600, 410});
    mover.MoveTo(5, Selected({0}));
    EXPECT_EQ(*desk.RectOf(1), (Rect{200, 60, 600, 410}));
}

TEST_F(Moving, NoSelectionMovesNothingButStillRestartsTheRefresh) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    Census();
    desk.ClearCalls();
    mover.MoveTo(3, Selected({}));
    EXPECT_TRUE(desk.CallsOf("MoveWindow").empty());
    EXPECT_EQ(hooks.calls, (Strings{"TimerOn", "ProcessMessages"}));
}

TEST_F(Moving, DropMovesThenRecountsWithTheNewClasses) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    desk.AddWindow(2, "Other", {120, 70, 300, 200});
    Census();
    mover.DropOnScreen(8, Selected({1}));
    EXPECT_EQ(l1.ToVector(), (Strings{"5 Home", "8 Other"}));
    EXPECT_EQ(l2.Get(1), "8,2@120,1070,300,1200,");
    // The first two calls are the same as after a plain MoveTo; the drop adds two more rounds of
    // messages.
    EXPECT_EQ(hooks.calls,
              (Strings{"TimerOn", "ProcessMessages", "ProcessMessages", "ProcessMessages"}));
    // No line selected: nothing moves, yet the lists are refilled.
    mover.DropOnScreen(1, Selected({}));
    // Still two lines, because the refill replaces the old ones instead of adding to them.
    EXPECT_EQ(l1.ToVector(), (Strings{"5 Home", "8 Other"}));
}

// The key that sends the focused window: a window on the display goes to the target's area
// and stays there once the shown screen is put away. Where each window is after the send and
// after going home again.
TEST_F(Moving, SendWindowSendsAWindowOnTheDisplayForGood) {
    constexpr WindowHandle kHome = 1;    // a home window: at home on the display, parked away
    constexpr WindowHandle kThree = 2;   // of screen 3: off the display, brought in on screen 3
    constexpr WindowHandle kOpened = 3;  // opened on the display after the switch, in no record
    const Rect home{100, 50, 500, 400};
    const Rect three{1100, -950, 1500, -600};
    const Rect opened{150, 60, 450, 300};
    struct SendCase {
        const char* why;
        int shown;
        WindowHandle window;
        int target;
        Rect afterSend;
        // Checked after ReturnHome, to tell a window sent for good from one that the records put
        // back.
        Rect afterHome;
    };
    // A window on the display goes by the target's distance from screen 5, so 100 becomes 1100 for
    // screen 6. Sent home while another screen is shown, it goes to 100 - 4000 = -3900 instead,
    // and returns to the display with the parked windows. A window that lies off the display is
    // not moved by the send.
    const SendCase cases[] = {
        {"at home, to screen 6", 5, kHome, 6, {1100, 50, 1500, 400}, {1100, 50, 1500, 400}},
        {"at home, to the screen shown", 5, kHome, 5, home, home},
        {"at home, a window off the display", 5, kThree, 6, three, three},
        {"brought in, to screen 6", 3, kThree, 6, {1100, 50, 1500, 400}, {1100, 50, 1500, 400}},
        {"brought in, home: parked with the home windows",
         3,
         kThree,
         5,
         {-3900, 50, -3500, 400},
         home},
        {"brought in, to the screen shown", 3, kThree, 3, home, three},
        {"opened on screen 3, to screen 6",
         3,
         kOpened,
         6,
         {1150, 60, 1450, 300},
         {1150, 60, 1450, 300}},
        {"opened on screen 3, home", 3, kOpened, 5, {-3850, 60, -3550, 300}, opened},
        {"a parked home window stays parked", 3, kHome, 6, {-3900, 50, -3500, 400}, home},
    };
    const SetWallpaperFn noWallpaper = [](int) {};
    for (const SendCase& c : cases) {
        // Each case gets its own desktop and lists, so no record of an earlier switch reaches the
        // next case.
        FakeDesktop d(640, 480);
        TextList t1, t2, t3, t4;
        test::RecordingHooks h;
        // The switcher and the sender work on the same four lists, so ReturnHome acts on the
        // records as the send left them.
        const PagerLists lists{t1, t2, t3, t4};
        ScreenSwitcher switcher(d, lists, h);
        WindowMover sender(d, lists, h);
        d.AddWindow(kHome, "Home", home);
        d.AddWindow(kThree, "Three", three);
        if (c.shown != 5) {
            switcher.SwitchToScreen(c.shown, noWallpaper);
        }
        // Added only now, because a switch would park a window that already lay on the display and
        // put it on record.
        d.AddWindow(kOpened, "Opened", opened);
        sender.SendWindow(c.window, c.shown, c.target);
        EXPECT_EQ(Text(*d.RectOf(c.window)), Text(c.afterSend)) << c.why;
        switcher.ReturnHome(noWallpaper);
        EXPECT_EQ(Text(*d.RectOf(c.window)), Text(c.afterHome)) << c.why << ", after going home";
    }
}

TEST_F(Moving, DragIsAcceptedOnlyFromANonEmptyList) {
    // Both conditions must hold: the right source and at least one line in it.
    EXPECT_TRUE(AcceptsDrag(true, 3));
    EXPECT_FALSE(AcceptsDrag(true, 0));
    EXPECT_FALSE(AcceptsDrag(false, 3));
}

TEST_F(Moving, ScaledUnitSendsWindowsOffALargeDisplay) {
    desk.SetDisplaySize(1920, 1080);
    desk.AddWindow(1, "Home", {100, 50, 1700, 1000});
    Census();
    // From class 5 to 9 is one unit right and down, here 2000 each. With a unit of 1000 the window
    // would start at 1100,1050 and still overlap the 1920x1080 display.
    mover.MoveTo(9, Selected({0}));
    // The second census has to use the same unit as the move, or the window would not be counted
    // as class 9.
    Census();
    EXPECT_EQ(l1.ToVector(), Strings{"9 Home"});
    EXPECT_EQ(*desk.RectOf(1), (Rect{2100, 2050, 3700, 3000}));
}

}  // namespace
}  // namespace tav
