// Screen switching on the in-memory desktop.
#include <gtest/gtest.h>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "recordinghooks.h"

namespace tav {
namespace {

using Strings = std::vector<std::string>;

class Switching : public ::testing::Test {
  protected:
    explicit Switching(int w = 640, int h = 480) : desk(w, h) {}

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
    TextList l1, l2, l3, l4;
    test::RecordingHooks hooks;
    ScreenSwitcher switcher{desk, PagerLists{l1, l2, l3, l4}, hooks};
    std::vector<int> wallpapers;
};

TEST_F(Switching, ToScreenOneAndBack) {
    desk.AddWindow(1234, "Home", {100, 50, 500, 400});
    desk.AddWindow(99, "One", {-900, -950, -500, -600});
    Census();
    desk.ClearCalls();

    const ButtonStates away = Switch(1);
    EXPECT_EQ(wallpapers, std::vector<int>{0});
    EXPECT_EQ(Moves(),
              (Strings{"MoveWindow(1234,-3900,50,400,350,1)", "MoveWindow(99,100,50,400,350,1)"}));
    EXPECT_EQ(l3.ToVector(), Strings{"0,1234@100,50,500,400,"});
    EXPECT_EQ(l4.ToVector(), Strings{"1,99@-900,-950,-500,-600,"});
    EXPECT_EQ(away, CaptionsForScreen(1));
    EXPECT_EQ(away[0], (ButtonState{"X", false}));
    EXPECT_EQ(away[4], (ButtonState{"5", true}));

    desk.ClearCalls();
    const ButtonStates home = Home();
    EXPECT_EQ(wallpapers, (std::vector<int>{0, 4}));
    EXPECT_EQ(Moves(),
              (Strings{"MoveWindow(99,-900,-950,400,350,1)", "MoveWindow(1234,100,50,400,350,1)"}));
    EXPECT_EQ(l3.Count() + l4.Count(), 0);
    EXPECT_EQ(home[4], (ButtonState{"X", true}));
    EXPECT_EQ(home[0], (ButtonState{"1", true}));
}

TEST_F(Switching, CaptionTable) {
    for (int shown = 1; shown <= 9; ++shown) {
        const ButtonStates s = CaptionsForScreen(shown);
        for (int b = 1; b <= 9; ++b) {
            const auto& st = s[static_cast<std::size_t>(b - 1)];
            EXPECT_EQ(st.caption, b == shown ? "X" : std::to_string(b)) << shown << "/" << b;
            EXPECT_EQ(st.enabled, b != shown || b == 5) << shown << "/" << b;
        }
    }
}

TEST_F(Switching, EveryStepEndsWithRefreshOnAndMessages) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    Census();
    Switch(3);
    EXPECT_EQ(hooks.calls, (Strings{"TimerOn", "ProcessMessages", "TimerOn", "ProcessMessages"}));
    hooks.calls.clear();
    hooks.pagerWidth = 460;  // the window list is open: the refresh goes on first
    Switch(2);
    EXPECT_EQ(hooks.calls,
              (Strings{"TimerOn", "TimerOn", "ProcessMessages", "TimerOn", "ProcessMessages"}));
}

TEST_F(Switching, ScreenWithoutWindowsParksAndRecordsNothingBroughtIn) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    Census();
    Switch(3);
    EXPECT_EQ(At(1), (Rect{-3900, 50, -3500, 400}));
    EXPECT_EQ(l3.Count(), 1);
    EXPECT_EQ(l4.Count(), 0);
    // The brought-in list is empty, so the next switch parks again from the same (old) census:
    // the home window is recorded a second time, to the same place.
    Switch(6);
    EXPECT_EQ(l3.ToVector(), (Strings{"0,1@100,50,500,400,", "0,1@100,50,500,400,"}));
    Home();
    EXPECT_EQ(At(1), (Rect{100, 50, 500, 400}));
}

TEST_F(Switching, HomeWhileHomeMovesNothing) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    Census();
    desk.ClearCalls();
    const ButtonStates s = Home();
    EXPECT_EQ(wallpapers, std::vector<int>{4});
    EXPECT_TRUE(Moves().empty());
    EXPECT_TRUE(s[4].enabled);
}

TEST_F(Switching, WindowListedTwiceEndsAsAfterOneMove) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    desk.AddWindow(2, "Four", {-900, 50, -500, 400});
    TakeCensus(desk, l1, l2);
    TakeCensus(desk, l1, l2);  // each window now listed twice
    Switch(4);
    EXPECT_EQ(l3.Count(), 2);
    EXPECT_EQ(l4.Count(), 2);
    EXPECT_EQ(At(1), (Rect{-3900, 50, -3500, 400}));
    EXPECT_EQ(At(2), (Rect{100, 50, 500, 400}));
    Home();
    EXPECT_EQ(At(1), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(At(2), (Rect{-900, 50, -500, 400}));
}

TEST_F(Switching, AwayToAnotherScreenSendsTheFirstBackAndKeepsHomeParked) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    desk.AddWindow(2, "One", {-900, -950, -500, -600});
    desk.AddWindow(3, "Nine", {1100, 1050, 1500, 1400});
    Census();
    Switch(1);
    Switch(9);  // census still from home: screen 9's window is found at its own place
    EXPECT_EQ(At(2), (Rect{-900, -950, -500, -600}));
    EXPECT_EQ(At(3), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(At(1), (Rect{-3900, 50, -3500, 400}));
    EXPECT_EQ(l3.Count(), 1);
    EXPECT_EQ(l4.ToVector(), Strings{"9,3@1100,1050,1500,1400,"});
}

TEST_F(Switching, CloseWhileAwayOnThreeBringsEveryWindowOnTheDisplay) {
    // Whether the last census saw screen 3's window at home (after the switch) or at its own
    // place (before), closing leaves it at the same place on the display.
    for (bool censusAfterSwitch : {false, true}) {
        SCOPED_TRACE(censusAfterSwitch);
        FakeDesktop d(640, 480);
        TextList a, b, c, e;
        test::RecordingHooks h;
        ScreenSwitcher s(d, PagerLists{a, b, c, e}, h);
        d.AddWindow(1, "Home", {100, 50, 500, 400});
        d.AddWindow(2, "Three", {1100, -950, 1500, -600});
        d.AddWindow(3, "Outside", {3000, 3000, 3160, 3024});
        TakeCensus(d, a, b);
        s.SwitchToScreen(3, [](int) {});
        if (censusAfterSwitch) {
            a.Clear();
            b.Clear();
            TakeCensus(d, a, b);
            EXPECT_EQ(b.Get(0), "x,1@-3900,50,-3500,400,");
        }
        s.Close();
        EXPECT_EQ(*d.RectOf(1), (Rect{100, 50, 500, 400}));
        EXPECT_EQ(*d.RectOf(2), (Rect{100, 50, 500, 400}));
        EXPECT_EQ(*d.RectOf(3), (Rect{3000, 3000, 3160, 3024}));
        EXPECT_EQ(c.Count(), 0);
    }
}

TEST_F(Switching, CloseAlsoBringsBackWindowsMinimizedOnAnotherScreen) {
    // Minimized windows are in no census; those lying on another screen must still come home.
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    desk.AddWindow(2, "Sent to three", {100, 50, 500, 400});
    desk.AddWindow(3, "Minimized at home", {120, 60, 300, 200});
    desk.AddWindow(4, "Minimized far out", {3000, 3000, 3160, 3024});
    desk.AddWindow(5, "Hidden on seven", {-900, 1050, -500, 1400}, false);
    desk.AddWindow(6, "", {-900, 1050, -500, 1400});  // untitled: not the user's
    desk.SetIconic(3, true);
    desk.SetIconic(4, true);
    desk.SetIconic(6, true);
    desk.SetRect(2, {1100, -950, 1500, -600});
    desk.SetIconic(2, true);
    Census();
    Switch(4);
    switcher.Close();
    EXPECT_EQ(At(1), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(At(2), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(At(3), (Rect{120, 60, 300, 200}));
    EXPECT_EQ(At(4), (Rect{3000, 3000, 3160, 3024}));
    EXPECT_EQ(At(5), (Rect{-900, 1050, -500, 1400}));  // withdrawn, not minimized: not ours
    EXPECT_EQ(At(6), (Rect{-900, 1050, -500, 1400}));
}

TEST_F(Switching, MissingWallpaperLineStopsBeforeAnythingMoves) {
    desk.AddWindow(1, "Home", {100, 50, 500, 400});
    desk.AddWindow(2, "Six", {1100, 50, 1500, 400});
    Census();
    desk.ClearCalls();
    const auto failing = [](int) { throw ListError::IndexOutOfBounds(); };
    EXPECT_THROW(switcher.SwitchToScreen(6, failing), ListError);
    EXPECT_THROW(switcher.ReturnHome(failing), ListError);
    EXPECT_TRUE(Moves().empty());
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_EQ(l3.Count() + l4.Count(), 0);
}

TEST_F(Switching, ClosedWindowsAreSkippedAndBadEntriesEndTheStep) {
    desk.AddWindow(1, "Gone", {100, 50, 500, 400});
    desk.AddWindow(2, "Home", {110, 60, 510, 410});
    Census();
    desk.CloseWindow(1);
    Switch(2);
    EXPECT_EQ(At(2), (Rect{-3890, 60, -3490, 410}));  // the move of the closed one did not stop it

    // A line that does not convert ends the step at that line; earlier moves stay.
    l4.Clear();
    l4.Add("2,2@-3890,60,-3490,410,");
    l4.Add("2,broken");
    EXPECT_THROW(switcher.RestoreRecorded(l4), ConvertError);
    EXPECT_EQ(At(2), (Rect{-3890, 60, -3490, 410}));
    EXPECT_EQ(l4.Count(), 2);
}

// The same round trip on a large display, where a unit of 1000 would leave windows in view.
class SwitchingLarge : public Switching {
  protected:
    SwitchingLarge() : Switching(1920, 1080) {}
};

TEST_F(SwitchingLarge, ScaledUnitHidesHomeAndBringsScreenThreeIn) {
    desk.AddWindow(1, "Wide home", {0, 0, 1500, 900});
    desk.AddWindow(2, "Three", {2100, -1950, 2500, -1600});
    Census();
    EXPECT_EQ(l1.ToVector(), (Strings{"5 Wide home", "3 Three"}));
    Switch(3);
    EXPECT_EQ(At(1), (Rect{-8000, 0, -6500, 900}));
    EXPECT_EQ(At(2), (Rect{100, 50, 500, 400}));
    Census();
    // Off the display now and counted as parked, so the list shows where each window is.
    EXPECT_EQ(l1.ToVector(), (Strings{"x Wide home", "5 Three"}));
    Home();
    EXPECT_EQ(At(1), (Rect{0, 0, 1500, 900}));
    EXPECT_EQ(At(2), (Rect{2100, -1950, 2500, -1600}));
}

}  // namespace
}  // namespace tav
