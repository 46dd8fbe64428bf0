// The pager model's window on FakeDesktop: the raise when covered, the tray icon's clicks and
// the close.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pagerworld.h"

namespace tav::test {
namespace {

// These tests drive a PagerModel in a fresh World, call its entry points directly and compare what
// the recording view and the fake desktop were left with. Forget() separates set-up from the step
// under test, so an expectation sees only the calls made after it. Time stands still unless a test
// moves w.now, and events that arrive in the middle of a switch or a move are played through the
// view's whileProcessing hook.
TEST(PagerModel, WithTopOnAShownPagerIsRaisedWhenCoveredAndNotInsideASwitch) {
    struct Case {
        const char* name;
        bool top;
        bool visible;
        int covered;  // -1: no covered check
        bool inSwitch;
        bool raised;
        bool asked;
    };
    const Case cases[] = {
        {"covered", true, true, 1, false, true, true},
        {"not covered", true, true, 0, false, false, true},
        {"without a check", true, true, -1, false, true, false},
        {"hidden", true, false, 1, false, false, false},
        {"Top off", false, true, 1, false, false, false},
        {"inside a switch", true, true, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // The model starts with Top on, so a single toggle turns it off.
        if (!c.top) {
            w.model.ToggleTop();
        }
        w.view.visible = c.visible;
        bool asked = false;
        // With -1 no check is installed, and the tick then raises the pager without knowing
        // whether it is covered.
        if (c.covered >= 0) {
            w.model.SetCoveredCheck([&asked, &c] {
                asked = true;
                return c.covered == 1;
            });
        }
        w.Forget();
        if (c.inSwitch) {
            // The tick has to arrive from inside the switch, so it hangs on the message processing
            // that ClickScreen does. Top is on and the pager is covered here, so only the running
            // switch holds back both the question and the raise.
            w.view.whileProcessing = [&w] { w.model.TopTick(); };
            w.model.ClickScreen(3);
        } else {
            w.model.TopTick();
        }
        EXPECT_EQ(w.Called("raise"), c.raised);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(PagerModel, ARestackRaisesACoveredPagerAtMostOnceASecond) {
    struct Step {
        int afterMs;  // since the step before
        bool covered;
        bool asked;
        bool raised;
    };
    // On the running clock the steps fall at 0, 10, 20, 520, 920 and 1070 ms. The raise at 20
    // silences the restacks 500 and 900 ms later, and the one 1050 ms later asks and raises again.
    const Step steps[] = {
        {0, false, true, false},    // nothing raised, so each restack asks
        {10, false, true, false},   //
        {10, true, true, true},     // raised
        {500, true, false, false},  // covered again soon after the raise: left to the tick
        {400, true, false, false},  //
        {150, true, true, true},    // a second after the raise
    };
    World w;
    int asks = 0;
    bool covered = false;
    w.model.SetCoveredCheck([&] {
        ++asks;
        return covered;
    });
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        w.now += std::chrono::milliseconds(s.afterMs);
        covered = s.covered;
        const int asksBefore = asks;
        w.Forget();
        w.model.StackingChanged();
        EXPECT_EQ(asks > asksBefore, s.asked);
        EXPECT_EQ(w.Called("raise"), s.raised);
    }
    // The tick asks all the same.
    const int asksBefore = asks;
    // The clock has not moved since the last raise, so a restack would stay silent here, but the
    // tick is not held to that limit.
    w.model.TopTick();
    EXPECT_EQ(asks, asksBefore + 1);
}

TEST(PagerModel, TheTrayIconsClicks) {
    struct Case {
        const char* name;
        MouseButton button;
        bool doubleClick;
        // The whole list is compared, so the order counts and an empty list means that the view
        // was not called at all.
        Strings calls;
    };
    const Case cases[] = {
        {"right: the menu near the monitor's corner",
         MouseButton::Right,
         false,
         {"menu at 610,380"}},
        {"left", MouseButton::Left, false, {}},
        {"middle", MouseButton::Middle, false, {}},
        {"left twice: the pager hides",
         MouseButton::Left,
         true,
         {"pager hidden", "refresh off", "check Show off"}},
        {"right twice", MouseButton::Right, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        if (c.doubleClick) {
            w.model.TrayDoubleClick(c.button);
        } else {
            w.model.TrayClick(c.button);
        }
        EXPECT_EQ(w.view.calls, c.calls);
    }
    // A second double click shows it again, with the refresh, also with the list closed.
    World w;
    w.model.TrayDoubleClick(MouseButton::Left);
    w.Forget();
    w.model.TrayDoubleClick(MouseButton::Left);
    EXPECT_EQ(w.view.calls, (Strings{"pager shown", "refresh on", "check Show on"}));
    // Another start of the program brings a shown pager forward and shows a hidden one.
    w.Forget();
    w.model.BringForward();
    EXPECT_EQ(w.view.calls, Strings{"forward"});
    // The pager is shown at this point, so this hides it, and BringForward must then show it
    // instead of calling for "forward".
    w.model.ToggleShown();
    w.Forget();
    w.model.BringForward();
    EXPECT_EQ(w.view.calls, (Strings{"pager shown", "refresh on", "check Show on"}));
}

TEST(PagerModel, ClosingGathersTheWindowsAndWaitsForASwitchUnderWay) {
    struct Case {
        const char* name;
        int wallpapers;
        Action act;
        bool closed;
        Rect editor;
        Rect mail;
    };
    // Both windows end on the same rectangle: Editor starts there, and Mail at 1100,-950 comes in
    // from screen 3 by -1000,+1000, which gives 100,50.
    const Rect onDisplay{100, 50, 500, 400};
    const Case cases[] = {
        {"Close from screen 3: home's wallpaper, then every window onto the display", 9,
         [](World& w) {
             w.model.ClickScreen(3);
             w.model.Quit();
         },
         true, onDisplay, onDisplay},
        {"Close without home's wallpaper line stops before closing",
         4,
         [](World& w) {
             // Four lines are enough for the switch to screen 3 but not for the way home. Editor
             // therefore stays parked at 100 - 4000 = -3900, and Mail stays on the display.
             w.model.ClickScreen(3);
             w.model.Quit();
         },
         false,
         {-3900, 50, -3500, 400},
         onDisplay},
        {"a close during a switch follows it", 9,
         [](World& w) {
             w.view.whileProcessing = [&w] {
                 // The request must be turned down while the switch runs. The test sends no second
                 // one, so w.closed becomes true only if the model itself asks the view to close
                 // afterwards.
                 if (w.model.CloseRequested()) {
                     ADD_FAILURE() << "closed inside the switch";
                 }
             };
             w.model.ClickScreen(3);
         },
         true, onDisplay, onDisplay},
        {"a close during a move follows it", 9,
         [](World& w) {
             // MoveTo works on the chosen list lines, so one is selected before the move.
             w.view.selected = {0};
             w.view.whileProcessing = [&w] {
                 if (w.model.CloseRequested()) {
                     ADD_FAILURE() << "closed inside the move";
                 }
             };
             w.model.MoveTo(2);
         },
         true, onDisplay, onDisplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.wallpapers);
        c.act(w);
        EXPECT_EQ(w.closed, c.closed);
        EXPECT_EQ(w.RectOf(kEditor), c.editor);
        EXPECT_EQ(w.RectOf(kMail), c.mail);
        // A window outside the layout is neither paged nor gathered, so it keeps the place it was
        // given.
        EXPECT_EQ(w.RectOf(kFar), (Rect{3000, 3000, 3100, 3100}));
    }
}

}  // namespace
}  // namespace tav::test
