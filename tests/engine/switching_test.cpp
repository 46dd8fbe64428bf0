// Screen switching on the in-memory desktop, at a small and at a large display. Every place is
// written in layout units u: screens lie u apart, home windows are parked 4u to the left.
#include "engine/switching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/winsys/fakedesktop.h"
#include "recordinghooks.h"

namespace tav {
namespace {

using Strings = std::vector<std::string>;

struct Display {
    int width;
    int height;
    int unit;  // the layout unit at this size
};
void PrintTo(const Display& d, std::ostream* os) {
    *os << d.width << "x" << d.height;
}

// The rectangle moved by dx, dy.
Rect Shift(const Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The backend call that puts a window at r.
std::string MoveCall(WindowHandle h, const Rect& r) {
    return "MoveWindow(" + std::to_string(h) + "," + std::to_string(r.left) + "," +
           std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
           std::to_string(r.bottom - r.top) + ",1)";
}

// A recorded entry: "class,handle@left,top,right,bottom,".
std::string Entry(const std::string& cls, WindowHandle h, const Rect& r) {
    return cls + "," + std::to_string(h) + "@" + std::to_string(r.left) + "," +
           std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
           ",";
}

// A window at its place on the home screen, on every display size.
constexpr Rect kHome{100, 50, 500, 400};

class Switching : public ::testing::TestWithParam<Display> {
  protected:
    Switching() : desk(GetParam().width, GetParam().height), u(GetParam().unit) {}

    // kHome (or r) as it lies on screen k: one unit per column and row away from screen 5.
    Rect On(int screen, const Rect& r = kHome) const {
        const int column = (screen - 1) % 3;
        const int row = (screen - 1) / 3;
        return Shift(r, (column - 1) * u, (row - 1) * u);
    }
    Rect Parked(const Rect& r = kHome) const { return Shift(r, -4 * u, 0); }

    void Census() {
        l1.Clear();
        l2.Clear();
        TakeCensus(desk, l1, l2);
    }
    Strings Moves() const { return desk.CallsOf("MoveWindow"); }
    ButtonStates Switch(int screen) {
        return switcher.SwitchToScreen(screen, [this](int i) { wallpapers.push_back(i); });
    }
    ButtonStates Home() {
        return switcher.ReturnHome([this](int i) { wallpapers.push_back(i); });
    }
    Rect At(WindowHandle h) const { return *desk.RectOf(h); }

    FakeDesktop desk;
    const int u;
    TextList l1, l2, l3, l4;
    test::RecordingHooks hooks;
    ScreenSwitcher switcher{desk, PagerLists{l1, l2, l3, l4}, hooks};
    std::vector<int> wallpapers;
};

TEST_P(Switching, ToScreenOneAndBack) {
    desk.AddWindow(1234, "Home", kHome);
    desk.AddWindow(99, "One", On(1));
    Census();
    desk.ClearCalls();

    const ButtonStates away = Switch(1);
    EXPECT_EQ(wallpapers, std::vector<int>{0});
    EXPECT_EQ(Moves(), (Strings{MoveCall(1234, Parked()), MoveCall(99, kHome)}));
    EXPECT_EQ(l3.ToVector(), Strings{Entry("0", 1234, kHome)});
    EXPECT_EQ(l4.ToVector(), Strings{Entry("1", 99, On(1))});
    EXPECT_EQ(away, CaptionsForScreen(1));
    EXPECT_EQ(away[0], (ButtonState{"X", false}));
    EXPECT_EQ(away[4], (ButtonState{"5", true}));

    desk.ClearCalls();
    const ButtonStates home = Home();
    EXPECT_EQ(wallpapers, (std::vector<int>{0, 4}));
    EXPECT_EQ(Moves(), (Strings{MoveCall(99, On(1)), MoveCall(1234, kHome)}));
    EXPECT_EQ(l3.Count() + l4.Count(), 0);
    EXPECT_EQ(home[4], (ButtonState{"X", true}));
    EXPECT_EQ(home[0], (ButtonState{"1", true}));
}

TEST_P(Switching, EveryStepEndsWithRefreshOnAndMessages) {
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(3, "Three", On(3));
    Census();
    Switch(3);
    EXPECT_EQ(hooks.calls, (Strings{"TimerOn", "ProcessMessages", "TimerOn", "ProcessMessages"}));
    hooks.calls.clear();
    hooks.pagerWidth = 460;  // the window list is open: the refresh goes on first
    Switch(2);
    EXPECT_EQ(hooks.calls,
              (Strings{"TimerOn", "TimerOn", "ProcessMessages", "TimerOn", "ProcessMessages"}));
}

TEST_P(Switching, ScreenWithoutWindowsParksAndRecordsNothingBroughtIn) {
    desk.AddWindow(1, "Home", kHome);
    Census();
    Switch(3);
    EXPECT_EQ(At(1), Parked());
    EXPECT_EQ(l3.Count(), 1);
    EXPECT_EQ(l4.Count(), 0);
    // The brought-in list is empty, so the next switch parks again, from a census of now: the
    // home window already lies parked and is neither moved nor recorded a second time.
    Switch(6);
    EXPECT_EQ(l3.ToVector(), Strings{Entry("0", 1, kHome)});
    EXPECT_EQ(At(1), Parked());
    Home();
    EXPECT_EQ(At(1), kHome);
}

TEST_P(Switching, AWindowOpenedWhileAwayLeavesWithItsScreen) {
    // Screen 3 with a window of its own and without one (then nothing was brought in), left by
    // the home button and by another screen's.
    for (const bool threeHasAWindow : {true, false}) {
        for (const int next : {5, 6}) {
            SCOPED_TRACE(
                std::string(threeHasAWindow ? "screen 3 with a window" : "an empty screen 3") +
                ", then " + std::to_string(next));
            FakeDesktop fresh(GetParam().width, GetParam().height);
            desk = fresh;
            for (TextList* list : {&l1, &l2, &l3, &l4}) {
                list->Clear();
            }
            ScreenSwitcher s{desk, PagerLists{l1, l2, l3, l4}, hooks};
            desk.AddWindow(1, "Home", kHome);
            if (threeHasAWindow) {
                desk.AddWindow(3, "Three", On(3));
            }
            Census();
            s.SwitchToScreen(3, [](int) {});
            desk.AddWindow(7, "Opened", kHome);
            next == 5 ? (void)s.ReturnHome([](int) {}) : (void)s.SwitchToScreen(next, [](int) {});
            EXPECT_EQ(At(7), On(3)) << "not sent to screen 3";
            EXPECT_EQ(At(1), next == 5 ? kHome : Parked());
            if (next == 6) {
                // On record where it went, in case the program dies now.
                const auto& record = desk.SwitchRecord();
                EXPECT_NE(std::find(record.begin(), record.end(), RecordedMove{7, On(3), true}),
                          record.end());
            }
            s.ReturnHome([](int) {});
            s.SwitchToScreen(3, [](int) {});
            EXPECT_EQ(At(7), kHome) << "screen 3 did not bring it back";
            EXPECT_EQ(At(1), Parked());
        }
    }
}

TEST_P(Switching, HomeWhileHomeMovesNothing) {
    desk.AddWindow(1, "Home", kHome);
    Census();
    desk.ClearCalls();
    const ButtonStates s = Home();
    EXPECT_EQ(wallpapers, std::vector<int>{4});
    EXPECT_TRUE(Moves().empty());
    EXPECT_TRUE(s[4].enabled);
}

TEST_P(Switching, AListOlderThanTheSwitchIsCountedAfresh) {
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(2, "Four", On(4));
    TakeCensus(desk, l1, l2);
    TakeCensus(desk, l1, l2);  // each window now listed twice
    Switch(4);
    EXPECT_EQ(l1.Count(), 2);
    EXPECT_EQ(l3.Count(), 1);
    EXPECT_EQ(l4.Count(), 1);
    EXPECT_EQ(At(1), Parked());
    EXPECT_EQ(At(2), kHome);
    Home();
    EXPECT_EQ(At(1), kHome);
    EXPECT_EQ(At(2), On(4));
}

// Through the list's refresh the fresh census asks nothing when nothing changed since the
// refresh counted, and counts again after moves or another writer of the lists.
TEST_P(Switching, TheFreshCensusThroughTheRefreshCountsOnlyAfterAChange) {
    ListRefresh refresh{desk, l1, l2};
    switcher.UseRefresh(&refresh);
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(2, "Four", On(4));
    refresh.Refresh();
    desk.ClearCalls();
    Switch(4);
    EXPECT_TRUE(desk.CallsOf("EnumWindows").empty());
    EXPECT_EQ(At(1), Parked());
    EXPECT_EQ(At(2), kHome);
    Home();
    desk.ClearCalls();
    Switch(4);  // the moves since make the census count again
    EXPECT_EQ(desk.CallsOf("EnumWindows").size(), 1u);
    EXPECT_EQ(At(1), Parked());
    EXPECT_EQ(At(2), kHome);
    Home();
    TakeCensus(desk, l1, l2);  // another writer: every window listed twice
    Switch(4);
    EXPECT_EQ(l1.Count(), 2);
    EXPECT_EQ(l3.Count(), 1);
    EXPECT_EQ(At(1), Parked());
}

TEST_P(Switching, AwayToAnotherScreenSendsTheFirstBackAndKeepsHomeParked) {
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(2, "One", On(1));
    desk.AddWindow(3, "Nine", On(9));
    Census();
    Switch(1);
    Switch(9);  // census still from home: screen 9's window is found at its own place
    EXPECT_EQ(At(2), On(1));
    EXPECT_EQ(At(3), kHome);
    EXPECT_EQ(At(1), Parked());
    EXPECT_EQ(l3.Count(), 1);
    EXPECT_EQ(l4.ToVector(), Strings{Entry("9", 3, On(9))});
}

TEST_P(Switching, CloseWhileAwayOnThreeBringsEveryWindowOnTheDisplay) {
    // Whether the last census saw screen 3's window at home (after the switch) or at its own
    // place (before), closing leaves it at the same place on the display.
    const Rect outside{3 * u, 3 * u, 3 * u + 160, 3 * u + 24};  // beyond the layout
    for (bool censusAfterSwitch : {false, true}) {
        SCOPED_TRACE(censusAfterSwitch);
        FakeDesktop d(GetParam().width, GetParam().height);
        TextList a, b, c, e;
        test::RecordingHooks h;
        ScreenSwitcher s(d, PagerLists{a, b, c, e}, h);
        d.AddWindow(1, "Home", kHome);
        d.AddWindow(2, "Three", On(3));
        d.AddWindow(3, "Outside", outside);
        TakeCensus(d, a, b);
        s.SwitchToScreen(3, [](int) {});
        if (censusAfterSwitch) {
            a.Clear();
            b.Clear();
            TakeCensus(d, a, b);
            EXPECT_EQ(b.Get(0), Entry("x", 1, Parked()));
        }
        s.Close();
        EXPECT_EQ(*d.RectOf(1), kHome);
        EXPECT_EQ(*d.RectOf(2), kHome);
        EXPECT_EQ(*d.RectOf(3), outside);
        EXPECT_EQ(c.Count(), 0);
    }
}

TEST_P(Switching, CloseAlsoBringsBackWindowsMinimizedOnAnotherScreen) {
    // Minimized windows are in no census; those lying on another screen must still come home.
    const Rect farOut{3 * u, 3 * u, 3 * u + 160, 3 * u + 24};
    const Rect atHome{120, 60, 300, 200};
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(2, "Sent to three", kHome);
    desk.AddWindow(3, "Minimized at home", atHome);
    desk.AddWindow(4, "Minimized far out", farOut);
    desk.AddWindow(5, "Hidden on seven", On(7), false);
    desk.AddWindow(6, "", On(7));  // untitled: not the user's
    desk.SetIconic(3, true);
    desk.SetIconic(4, true);
    desk.SetIconic(6, true);
    desk.SetRect(2, On(3));
    desk.SetIconic(2, true);
    Census();
    Switch(4);
    switcher.Close();
    EXPECT_EQ(At(1), kHome);
    EXPECT_EQ(At(2), kHome);
    EXPECT_EQ(At(3), atHome);
    EXPECT_EQ(At(4), farOut);
    EXPECT_EQ(At(5), On(7));  // withdrawn, not minimized: not ours
    EXPECT_EQ(At(6), On(7));
}

TEST_P(Switching, MissingWallpaperLineStopsBeforeAnythingMoves) {
    desk.AddWindow(1, "Home", kHome);
    desk.AddWindow(2, "Six", On(6));
    Census();
    desk.ClearCalls();
    const auto failing = [](int) { throw ListError::IndexOutOfBounds(); };
    EXPECT_THROW(switcher.SwitchToScreen(6, failing), ListError);
    EXPECT_THROW(switcher.ReturnHome(failing), ListError);
    EXPECT_TRUE(Moves().empty());
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_EQ(l3.Count() + l4.Count(), 0);
}

TEST_P(Switching, ClosedWindowsAreSkippedAndBadEntriesEndTheStep) {
    const Rect other{110, 60, 510, 410};
    desk.AddWindow(1, "Gone", kHome);
    desk.AddWindow(2, "Home", other);
    Census();
    desk.CloseWindow(1);
    Switch(2);
    EXPECT_EQ(At(2), Parked(other));  // the move of the closed one did not stop it

    // A line that does not convert ends the step at that line; earlier moves stay.
    l4.Clear();
    l4.Add(Entry("2", 2, Parked(other)));
    l4.Add("2,broken");
    EXPECT_THROW(switcher.RestoreRecorded(l4), ConvertError);
    EXPECT_EQ(At(2), Parked(other));
    EXPECT_EQ(l4.Count(), 2);
}

TEST_P(Switching, AHomeWindowAsWideAsTheDisplayIsParkedWhollyOffIt) {
    // Parked 4u to the left, its right edge lies 3u or more left of the display, so the next
    // census counts it as parked and the list shows where each window is.
    const Rect wide{0, 0, GetParam().width, GetParam().height - 180};
    desk.AddWindow(1, "Wide home", wide);
    desk.AddWindow(2, "Three", On(3));
    Census();
    EXPECT_EQ(l1.ToVector(), (Strings{"5 Wide home", "3 Three"}));
    Switch(3);
    EXPECT_EQ(At(1), Parked(wide));
    EXPECT_LE(At(1).right, 0);
    EXPECT_EQ(At(2), kHome);
    Census();
    EXPECT_EQ(l1.ToVector(), (Strings{"x Wide home", "5 Three"}));
    Home();
    EXPECT_EQ(At(1), wide);
    EXPECT_EQ(At(2), On(3));
}

INSTANTIATE_TEST_SUITE_P(Displays, Switching,
                         ::testing::Values(Display{640, 480, 1000}, Display{1920, 1080, 2000}),
                         [](const auto& p) {
                             return std::to_string(p.param.width) + "x" +
                                    std::to_string(p.param.height);
                         });

TEST(Captions, XOnTheShownScreenWhichIsOffUnlessItIsHome) {
    const std::vector<std::string> expected[9] = {
        {"X off", "2", "3", "4", "5", "6", "7", "8", "9"},
        {"1", "X off", "3", "4", "5", "6", "7", "8", "9"},
        {"1", "2", "X off", "4", "5", "6", "7", "8", "9"},
        {"1", "2", "3", "X off", "5", "6", "7", "8", "9"},
        {"1", "2", "3", "4", "X", "6", "7", "8", "9"},
        {"1", "2", "3", "4", "5", "X off", "7", "8", "9"},
        {"1", "2", "3", "4", "5", "6", "X off", "8", "9"},
        {"1", "2", "3", "4", "5", "6", "7", "X off", "9"},
        {"1", "2", "3", "4", "5", "6", "7", "8", "X off"},
    };
    for (int shown = 1; shown <= 9; ++shown) {
        std::vector<std::string> captions;
        for (const ButtonState& state : CaptionsForScreen(shown)) {
            captions.push_back(state.caption + (state.enabled ? "" : " off"));
        }
        EXPECT_EQ(captions, expected[shown - 1]) << "screen " << shown << " shown";
    }
}

}  // namespace
}  // namespace tav
