// Sending the windows of selected list lines to another screen.
#include <gtest/gtest.h>

#include <set>

#include "engine/census.h"
#include "engine/layout.h"
#include "engine/moving.h"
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

class Moving : public ::testing::Test {
  protected:
    void Census() {
        l1.Clear();
        l2.Clear();
        TakeCensus(desk, l1, l2);
    }
    static IsSelectedFn Selected(std::set<int> lines) {
        return [lines](int i) { return lines.count(i) > 0; };
    }

    FakeDesktop desk{640, 480};
    TextList l1, l2, l3, l4;
    test::RecordingHooks hooks;
    WindowMover mover{desk, PagerLists{l1, l2, l3, l4}, hooks};
};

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
    desk.AddWindow(1, "One", {-900, -950, -500, -600});
    desk.AddWindow(2, "Home", {100, 50, 500, 400});
    desk.AddWindow(3, "Nine", {1100, 1050, 1500, 1400});
    desk.AddWindow(4, "Out", {3000, 3000, 3160, 3024});
    desk.AddWindow(5, "Parked", {-3900, 50, -3500, 400});
    Census();
    desk.SetRect(2, {0, 0, 10, 10});  // moved by the user since the census
    desk.ClearCalls();
    mover.MoveTo(6, Selected({0, 1, 2, 3, 4}));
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
    EXPECT_EQ(hooks.calls,
              (Strings{"TimerOn", "ProcessMessages", "ProcessMessages", "ProcessMessages"}));
    // No line selected: nothing moves, yet the lists are refilled.
    mover.DropOnScreen(1, Selected({}));
    EXPECT_EQ(l1.ToVector(), (Strings{"5 Home", "8 Other"}));
}

TEST_F(Moving, DragIsAcceptedOnlyFromANonEmptyList) {
    EXPECT_TRUE(AcceptsDrag(true, 3));
    EXPECT_FALSE(AcceptsDrag(true, 0));
    EXPECT_FALSE(AcceptsDrag(false, 3));
}

TEST_F(Moving, ScaledUnitSendsWindowsOffALargeDisplay) {
    desk.SetDisplaySize(1920, 1080);
    desk.AddWindow(1, "Home", {100, 50, 1700, 1000});
    Census();
    mover.MoveTo(9, Selected({0}));
    Census();
    EXPECT_EQ(l1.ToVector(), Strings{"9 Home"});
    EXPECT_EQ(*desk.RectOf(1), (Rect{2100, 2050, 3700, 3000}));
}

}  // namespace
}  // namespace tav
