// The nine screens as the window manager's desktops, on the in-memory desktop: a switch is one
// ShowScreen and moves nothing, yet every census, record and list line is what the moves would
// have left; Move To sends a window to its target's desktop; the pager follows a desktop changed
// by other means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/desktopplane.h"
#include "engine/moving.h"
#include "engine/screenfollow.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "recordinghooks.h"

namespace tav {
namespace {

using Strings = std::vector<std::string>;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kUnit = 2000;

Rect Shift(const Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// `r` as it lies on screen k in the plane.
Rect On(int screen, const Rect& r) {
    return Shift(r, ((screen - 1) % 3 - 1) * kUnit, ((screen - 1) / 3 - 1) * kUnit);
}

constexpr Rect kHome{100, 50, 500, 400};
constexpr Rect kOther{600, 300, 900, 700};

// One pager over one desktop: the four lists, the switcher and the mover.
struct Pager {
    explicit Pager(bool desktops) {
        desk.AddWindow(1, "Home", kHome);
        desk.AddWindow(2, "Home too", kOther);
        desk.AddWindow(3, "Three", On(3, kOther));
        desk.AddWindow(7, "Seven", On(7, kHome));
        desk.AddWindow(9, "Nine", On(9, kOther));
        if (desktops) {
            desk.UseDesktops();
        }
        Census();
    }
    void Census() {
        l1.Clear();
        l2.Clear();
        TakeCensus(desk, l1, l2);
    }
    void Switch(int screen) {
        screen == 5 ? (void)switcher.ReturnHome([](int) {})
                    : (void)switcher.SwitchToScreen(screen, [](int) {});
    }
    // Everything the engine and the files see: the lists and the switch record.
    Strings Seen() {
        Census();
        Strings seen = l1.ToVector();
        for (const TextList* l : {&l2, &l3, &l4}) {
            for (const std::string& line : l->ToVector()) {
                seen.push_back(line);
            }
        }
        for (const RecordedMove& m : desk.SwitchRecord()) {
            seen.push_back("record " + std::to_string(m.window) + (m.stays ? " stays" : ""));
        }
        return seen;
    }

    FakeDesktop desk{kWidth, kHeight};
    TextList l1, l2, l3, l4;
    test::RecordingHooks hooks;
    ScreenSwitcher switcher{desk, PagerLists{l1, l2, l3, l4}, hooks};
    WindowMover mover{desk, PagerLists{l1, l2, l3, l4}, hooks};
};

TEST(DesktopScreens, ASwitchIsOneShowScreenAndNoMove) {
    Pager p(true);
    p.desk.ClearCalls();
    p.Switch(3);
    EXPECT_EQ(p.desk.CallsOf("ShowScreen"), Strings{"ShowScreen(3)"});
    EXPECT_TRUE(p.desk.CallsOf("MoveWindow").empty());
    EXPECT_EQ(p.desk.DesktopShownScreen(), 3);
    // Nobody changed a desktop: every window where it was.
    EXPECT_EQ(p.desk.DesktopOf(1), 4);
    EXPECT_EQ(p.desk.PlaceOnDesktop(1), kHome);
    EXPECT_EQ(p.desk.DesktopOf(3), 2);
    EXPECT_EQ(p.desk.PlaceOnDesktop(3), kOther);
    p.desk.ClearCalls();
    p.Switch(7);
    p.Switch(5);
    EXPECT_EQ(p.desk.CallsOf("ShowScreen"), (Strings{"ShowScreen(7)", "ShowScreen(5)"}));
    EXPECT_TRUE(p.desk.CallsOf("MoveWindow").empty());
}

// The same clicks with moves and with desktops: the census, the four lists and the switch record
// agree after every step, and so does where each window lies in the plane after the close.
TEST(DesktopScreens, EveryListAndRecordIsWhatTheMovesWouldHaveLeft) {
    const std::vector<std::vector<int>> walks = {
        {3, 5}, {3, 7, 9, 5}, {1, 1, 5, 5}, {6, 6, 2}, {8, 5, 4},
    };
    for (const auto& walk : walks) {
        for (const bool openWhileAway : {false, true}) {
            if (openWhileAway && walk[1] == walk[0]) {
                // The same screen again (its key) sends the window opened there to its area; the
                // moves leave it off the display until the next visit, the desktop keeps it shown.
                continue;
            }
            std::string name;
            for (int s : walk) {
                name += std::to_string(s) + " ";
            }
            SCOPED_TRACE(name + (openWhileAway ? "and a window opened away" : ""));
            Pager moves(false);
            Pager desktops(true);
            int step = 0;
            for (const int screen : walk) {
                SCOPED_TRACE("step " + std::to_string(++step));
                moves.Switch(screen);
                desktops.Switch(screen);
                EXPECT_EQ(desktops.Seen(), moves.Seen());
                if (openWhileAway && step == 1) {
                    // Opened on the display while the first screen is shown: with desktops on
                    // the shown one.
                    moves.desk.AddWindowOnTop(20, "Opened", kOther);
                    desktops.desk.AddWindowOnTop(20, "Opened", kOther);
                    EXPECT_EQ(desktops.desk.DesktopOf(20), screen - 1);
                }
            }
            moves.switcher.Close();
            desktops.switcher.Close();
            EXPECT_EQ(desktops.Seen(), moves.Seen());
            for (const WindowHandle h : {1, 2, 3, 7, 9, 20}) {
                EXPECT_EQ(desktops.desk.RectOf(h), moves.desk.RectOf(h)) << "window " << h;
                if (desktops.desk.DesktopOf(h)) {
                    // On the display: the shown screen's desktop.
                    EXPECT_EQ(desktops.desk.DesktopOf(h), walk.back() - 1) << "window " << h;
                }
            }
        }
    }
}

TEST(DesktopScreens, MoveToAndTheKeySendGoToTheTargetsDesktopAtTheSamePlace) {
    Pager p(true);
    // Move To screen 3 from home: line 0 is the first window.
    p.desk.ClearCalls();
    p.mover.MoveTo(3, [](int i) { return i == 0; });
    EXPECT_EQ(p.desk.DesktopOf(1), 2);
    EXPECT_EQ(p.desk.PlaceOnDesktop(1), kHome);
    EXPECT_EQ(p.desk.RectOf(1), On(3, kHome));
    p.Switch(9);
    // The key sends the window on the display (screen 9's) home: parked on record, desktop 4.
    p.mover.SendWindow(9, 9, 5);
    EXPECT_EQ(p.desk.DesktopOf(9), 4);
    EXPECT_EQ(p.desk.PlaceOnDesktop(9), kOther);
    p.mover.SendWindow(2, 9, 7);  // parked home window: not on the display, stays
    EXPECT_EQ(p.desk.DesktopOf(2), 4);
    p.Switch(5);
    p.Census();
    EXPECT_EQ(p.l1.ToVector(), (Strings{"3 Home", "5 Home too", "3 Three", "7 Seven", "5 Nine"}));
}

TEST(DesktopScreens, AStickyWindowIsAHomeWindowNeverMoved) {
    Pager p(true);
    p.desk.SetSticky(2);
    p.Switch(3);
    p.Switch(6);
    p.Census();
    EXPECT_EQ(p.desk.RectOf(2), kOther);
    p.switcher.Close();
    EXPECT_EQ(p.desk.DesktopOf(2), -1);
    EXPECT_EQ(p.desk.RectOf(2), kOther);
}

TEST(DesktopPlane, ThereAndBackForEveryScreenShown) {
    for (int shown = 1; shown <= 9; ++shown) {
        for (int desktop = 0; desktop < 9; ++desktop) {
            const Rect plane = PlaneRectOnDesktop(desktop, kOther, shown, kWidth, kHeight);
            const auto back = DesktopPlaceOf(plane, shown, kWidth, kHeight);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, (DesktopPlace{desktop, kOther}))
                << "desktop " << desktop << ", screen " << shown << " shown";
        }
    }
    // Out of the layout: no desktop's.
    EXPECT_FALSE(
        DesktopPlaceOf({3 * kUnit, 3 * kUnit, 3 * kUnit + 10, 3 * kUnit + 10}, 5, kWidth, kHeight));
}

TEST(ScreenFollow, ADesktopChangedElsewhereSwitchesThePagerOnce) {
    FakeDesktop desk{kWidth, kHeight};
    int pagerShows = 5;
    std::vector<int> asked;
    ScreenFollower follow(
        desk, [&] { return pagerShows; }, [&](int s) { asked.push_back(s); });
    follow.Poll();
    EXPECT_TRUE(asked.empty()) << "without desktops nothing is followed";
    desk.UseDesktops();
    follow.Poll();
    EXPECT_TRUE(asked.empty());
    desk.ShowDesktopElsewhere(3);
    follow.Poll();
    follow.Poll();  // the switch failed: not asked again for the same desktop
    EXPECT_EQ(asked, std::vector<int>{3});
    // The pager's own switch: nothing to follow.
    pagerShows = 8;
    desk.ShowScreen(8);
    follow.Poll();
    EXPECT_EQ(asked, std::vector<int>{3});
}

}  // namespace
}  // namespace tav
