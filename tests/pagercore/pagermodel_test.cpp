// The pager model on FakeDesktop at 640 by 480 with a recording view: what the buttons and the
// menus' marks show after each event, when the list's refresh pauses, Move To, drops, the keys
// and the wheel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pagerworld.h"

namespace tav::test {
namespace {

// Drives the pager model through World, which joins it to a fake desktop, a recording view and
// recorded message boxes. The tests are mostly tables: a case holds a step to act out and the
// state expected after it. Each table but the wheel's gives every case a World of its own, so
// nothing carries over; the wheel's cases share one and build on each other. Events that arrive in
// the middle of a switch or move are played through the view's whileProcessing hook.
TEST(PagerModel, TheButtonsShowTheScreenTheSwitchesEndOn) {
    struct Case {
        const char* name;
        // Number of wallpaper lines the World starts with. Screen n needs line n, so 5 lines serve
        // screens 1 to 5 and a switch to 6 fails.
        int wallpapers;
        Action act;
        // X marks a caption and a trailing minus a disabled button. Screen 3 shows as "X-", but
        // home as a plain "X", since its button stays enabled while home is shown.
        const char* buttons;  // as the view shows them, after the activation's home mark
        int shown;
        Strings errors;
    };
    const Case cases[] = {
        {"a click on 3", 9, [](World& w) { w.model.ClickScreen(3); }, "1 2 X- 4 5 6 7 8 9", 3, {}},
        {"3, then home",
         9,
         [](World& w) {
             w.model.ClickScreen(3);
             w.model.ClickScreen(5);
         },
         "1 2 3 4 X 6 7 8 9",
         5,
         {}},
        {"3, then 7",
         9,
         [](World& w) {
             w.model.ClickScreen(3);
             w.model.ClickScreen(7);
         },
         "1 2 3 4 5 6 X- 8 9",
         7,
         {}},
        {"an activation while 3 shows marks home too",
         9,
         [](World& w) {
             w.model.ClickScreen(3);
             // Activation marks button 5 without clearing the mark on 3, and the shown screen
             // stays 3, so two buttons carry an X.
             w.model.Activate();
         },
         "1 2 X- 4 X 6 7 8 9",
         3,
         {}},
        {"the mouse over the list shows home's captions only",
         9,
         [](World& w) {
             w.model.ClickScreen(3);
             w.model.MouseOverList();
         },
         "1 2 3 4 X 6 7 8 9",
         5,
         {}},
        {"a missing wallpaper line leaves the buttons",
         5,
         [](World& w) {
             w.model.ClickScreen(3);
             w.model.ClickScreen(6);
         },
         "1 2 X- 4 5 6 7 8 9",
         3,
         {"List index out of bounds"}},
        {"no screen 0 or 10",
         9,
         [](World& w) {
             w.model.ClickScreen(0);
             // Both numbers fall outside 1 to 9 and are ignored without an error. No switch or
             // activation has run, so button 5 has no X yet although home is shown.
             w.model.ClickScreen(10);
         },
         "1 2 3 4 5 6 7 8 9",
         5,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.wallpapers);
        c.act(w);
        EXPECT_EQ(w.Buttons(), c.buttons);
        EXPECT_EQ(w.model.ShownScreen(), c.shown);
        EXPECT_EQ(w.boxes.errors, c.errors);
    }
    // The mouse over the list only shows home: screen 3's windows stay where they are.
    World w;
    w.model.ClickScreen(3);
    // Drops what the switch to 3 recorded, so that the check for no moves covers the mouse event
    // alone.
    w.Forget();
    w.model.MouseOverList();
    EXPECT_TRUE(w.Moves().empty());
    // Mail, brought in from screen 3, must stay on record even though the captions now say home.
    EXPECT_EQ(w.model.BroughtIn().Count(), 1);
}

TEST(PagerModel, MenuCommandsSetTheirMarksAndWhatGoesWithThem) {
    struct Case {
        const char* name;
        Action act;
        // The view's complete log in order: an extra, missing or reordered call fails the case.
        Strings calls;
        const char* marks;  // Show, List, Clock, Top; "-" where unchecked
    };
    const Case cases[] = {
        {"List opens the list with a refresh",
         [](World& w) { w.model.ToggleList(); },
         {"list open", "refresh on", "clear selection", "check List on"},
         "SLCT"},
        {"List again closes it and pauses the refresh",
         [](World& w) {
             w.model.ToggleList();
             // Without this, the calls that opened the list would stand ahead of those that close
             // it.
             w.Forget();
             w.model.ToggleList();
         },
         {"list closed", "check List off", "refresh off"},
         "S-CT"},
        {"List on a hidden pager shows it first",
         [](World& w) {
             w.model.ToggleShown();
             w.Forget();
             // Showing the pager turns the refresh on and opening the list does so again, hence
             // "refresh on" twice in the expected calls.
             w.model.ToggleList();
         },
         {"pager shown", "refresh on", "check Show on", "list open", "refresh on",
          "clear selection", "check List on"},
         "SLCT"},
        {"Show hides the pager and pauses the refresh",
         [](World& w) { w.model.ToggleShown(); },
         {"pager hidden", "refresh off", "check Show off"},
         "--CT"},
        {"Clock off with the list closed pauses the refresh too",
         [](World& w) { w.model.ToggleClock(); },
         {"check Clock off", "clock line hidden", "clock timer off", "refresh off"},
         "S--T"},
        {"Clock off with the list open leaves the refresh",
         [](World& w) {
             w.model.ToggleList();
             w.Forget();
             // The open list still needs its refresh, so here the clock goes off without the
             // "refresh off" that the closed list's case expects.
             w.model.ToggleClock();
         },
         {"check Clock off", "clock line hidden", "clock timer off"},
         "SL-T"},
        {"Clock on again",
         [](World& w) {
             w.model.ToggleClock();
             w.Forget();
             w.model.ToggleClock();
         },
         {"check Clock on", "clock line shown", "clock timer on"},
         "S-CT"},
        {"Top off", [](World& w) { w.model.ToggleTop(); }, {"check Top off", "not on top"}, "S-C-"},
        {"an activation narrows the open list and keeps its mark",
         [](World& w) {
             w.model.ToggleList();
             w.Forget();
             // Narrowing is not the same as closing through the menu: the view gets "narrow", and
             // the List mark stays checked.
             w.model.Activate();
         },
         {"focus buttons", "button 5 X", "narrow"},
         "SLCT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.act(w);
        EXPECT_EQ(w.view.calls, c.calls);
        std::string marks;
        for (MenuEntry entry :
             {MenuEntry::Show, MenuEntry::List, MenuEntry::Clock, MenuEntry::Top}) {
            // The entry's number picks its letter, so this relies on MenuEntry counting Show,
            // List, Clock, Top from 0. A new or reordered entry must be matched in the string.
            marks += w.model.Checked(entry) ? "SLCT"[static_cast<int>(entry)] : '-';
        }
        EXPECT_EQ(marks, c.marks);
    }
    // Top takes a census before and after its mark changes, each adding to the list.
    World w;
    ASSERT_EQ(w.windowList.Count(), 3);
    // The list starts with 3 lines and is not cleared between censuses, so two more of 3 lines
    // each make 3 + 3 + 3 = 9.
    w.model.ToggleTop();
    EXPECT_EQ(w.windowList.Count(), 9);
}

TEST(PagerModel, TheRefreshPausesWhileTheUserWorksInTheListAndResumesAfterEachStep) {
    struct Case {
        const char* name;
        int wallpapers;
        // Chosen opposite to the expected result where a step should change the refresh, so that a
        // step which does nothing is noticed.
        bool refreshBefore;
        Action act;
        bool refreshAfter;
        bool refreshed;  // the list refreshed (its choice dropped)
    };
    const Case cases[] = {
        {"entering the list", 9, true, [](World& w) { w.model.EnterList(); }, false, false},
        {"entering the list, the home switch failing", 4, true,
         [](World& w) {
             w.model.ClickScreen(3);
             w.model.EnterList();
         },
         true, false},
        {"leaving the list", 9, false, [](World& w) { w.model.LeaveList(); }, true, false},
        {"a press on the list", 9, true, [](World& w) { w.model.PressOnList(); }, false, false},
        {"a switching step", 9, false, [](World& w) { w.model.ClickScreen(8); }, true, false},
        {"a Move To", 9, false, [](World& w) { w.model.MoveTo(4); }, true, false},
        {"a tick", 9, false, [](World& w) { w.model.RefreshTick(); }, true, true},
        {"a tick during a switch waits for the next", 9, false,
         [](World& w) {
             // Plays the tick inside the switch's message processing. It must not refresh the list
             // then, so no selection is cleared, and the switch itself leaves the refresh on.
             w.view.whileProcessing = [&w] { w.model.RefreshTick(); };
             w.model.ClickScreen(3);
         },
         true, false},
        {"a tick during a move waits for the next", 9, false,
         [](World& w) {
             w.view.selected = {0};
             w.view.whileProcessing = [&w] { w.model.RefreshTick(); };
             w.model.DropOn(2);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.wallpapers);
        w.view.refreshOn = c.refreshBefore;
        c.act(w);
        EXPECT_EQ(w.view.refreshOn, c.refreshAfter);
        EXPECT_EQ(w.Called("clear selection"), c.refreshed);
    }
}

TEST(PagerModel, MoveToAndADropSendTheChosenLinesWindows) {
    struct Case {
        const char* name;
        // Indexes into the census below, counted from 0: 0 is Editor, 1 is Mail, 2 is Far away.
        std::set<int> chosen;
        Action act;
        Strings moves;
        Strings lines;  // the window list after
    };
    // Each line starts with the window's screen, or m for one outside the layout. Move To leaves
    // these lines as they are, while a drop takes a new census.
    const Strings census = {"5 Editor", "3 Mail", "m Far away"};
    const Case cases[] = {
        {"Move To 9: the home window goes, the one out of the layout stays",
         {0, 2},
         [](World& w) { w.model.MoveTo(9); },
         {"MoveWindow(1001,1100,1050,400,350,1)"},
         census},
        {"Move To finds the window where it is now",
         {0},
         [](World& w) {
             // The list still says screen 5. Counting from there would add 1000 to the left edge
             // and give 2100; from the real place on 6 only the top changes, from 50 to 1050.
             w.desk.SetRect(kEditor, {1100, 50, 1500, 400});  // on screen 6 since the census
             w.model.MoveTo(9);
         },
         {"MoveWindow(1001,1100,1050,400,350,1)"},
         census},
        {"Move To with no line chosen", {}, [](World& w) { w.model.MoveTo(9); }, {}, census},
        {"a drop on 8 moves and counts anew",
         {1},
         [](World& w) { w.model.DropOn(8); },
         {"MoveWindow(1003,100,1050,400,350,1)"},
         {"5 Editor", "8 Mail", "m Far away"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.view.selected = c.chosen;
        c.act(w);
        // For the drop on 8, Mail goes from 1100,-950 on screen 3 one column left and two rows
        // down: 1100 - 1000 = 100 and -950 + 2000 = 1050.
        EXPECT_EQ(w.Moves(), c.moves);
        EXPECT_EQ(w.windowList.ToVector(), c.lines);
    }

    struct DragCase {
        bool fromListBox;
        bool emptyList;
        bool accepted;
    };
    for (const DragCase& c : {DragCase{true, false, true}, DragCase{false, false, false},
                              DragCase{true, true, false}}) {
        World w;
        if (c.emptyList) {
            w.windowList.Clear();
        }
        // A drag is taken only if it comes from the list box and the list has lines; the third
        // case fails on the empty list alone.
        EXPECT_EQ(w.model.AcceptsDrag(c.fromListBox), c.accepted)
            << c.fromListBox << " " << c.emptyList;
    }
}

TEST(PagerModel, TheKeysShowScreensAndSendWindowsAsTheButtonsWould) {
    struct Case {
        const char* name;
        Action act;
        int shown;
        Rect editor;
        Rect mail;
    };
    const Rect editorHome{100, 50, 500, 400};
    // Mail's place on screen 3 as seen from home. Showing 3 brings it to 100,50 and parks Editor
    // 4000 to the left, at 100 - 4000 = -3900.
    const Rect mailAway{1100, -950, 1500, -600};
    const Case cases[] = {
        {"show 3",
         [](World& w) { w.model.ShowScreenKey(3); },
         3,
         {-3900, 50, -3500, 400},
         {100, 50, 500, 400}},
        {"show 3 twice: the second is the disabled button's",
         [](World& w) {
             w.model.ShowScreenKey(3);
             w.Forget();
             w.model.ShowScreenKey(3);
             // Checked inside the step because the final rectangles would look the same if the
             // second key had switched again.
             if (!w.Moves().empty() || !w.desk.CallsOf("SystemParametersInfo").empty()) {
                 ADD_FAILURE() << "the second key switched again";
             }
         },
         3,
         {-3900, 50, -3500, 400},
         {100, 50, 500, 400}},
        {"home at home runs home's switch",
         [](World& w) {
             w.model.ShowScreenKey(5);
             // Home's button stays enabled, so its key runs the switch even at home. Only the
             // wallpaper call shows this, as no window changes place.
             if (w.desk.CallsOf("SystemParametersInfo").empty()) {
                 ADD_FAILURE() << "no home switch";
             }
         },
         5, editorHome, mailAway},
        {"no screen 0 or 10",
         [](World& w) {
             w.model.ShowScreenKey(0);
             w.model.ShowScreenKey(10);
         },
         5, editorHome, mailAway},
        {"send the editor to 6",
         [](World& w) { w.model.SendWindowKey(kEditor, 6); },
         5,
         {1100, 50, 1500, 400},
         mailAway},
        {"send one of the program's own windows",
         [](World& w) {
             // Marks Editor as the program's own window, which the key must refuse to send.
             w.view.own = {kEditor};
             w.model.SendWindowKey(kEditor, 6);
         },
         5, editorHome, mailAway},
        {"send no window, or to no screen",
         [](World& w) {
             w.model.SendWindowKey(0, 6);
             w.model.SendWindowKey(kEditor, 0);
             w.model.SendWindowKey(kEditor, 10);
         },
         5, editorHome, mailAway},
        // Sent as if screen 3 were put away again; sent at once, it would lie off the display
        // then, stay, and be brought in.
        {"a send during a switch goes from where the switch ends",
         [](World& w) {
             // The send waits for the switch to end. Mail then goes from screen 3 one row down to
             // 6, so it ends at 1100,50 instead of the 100,50 where the switch brought it.
             w.view.whileProcessing = [&w] { w.model.SendWindowKey(kMail, 6); };
             w.model.ShowScreenKey(3);
         },
         3,
         {-3900, 50, -3500, 400},
         {1100, 50, 1500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.act(w);
        EXPECT_EQ(w.model.ShownScreen(), c.shown);
        EXPECT_EQ(w.RectOf(kEditor), c.editor);
        EXPECT_EQ(w.RectOf(kMail), c.mail);
    }
}

TEST(PagerModel, TheWheelStepsThroughTheScreensInReadingOrderWithoutWrapping) {
    struct Case {
        const char* what;
        // A notch is 120: negative steps to the next screen, positive to the one before. Less than
        // a notch is kept, so two turns of -60 make one step.
        std::vector<int> deltas;
        int shown;
    };
    const Case cases[] = {
        {"towards the user from home", {-120}, 6},
        {"two notches back in one turn", {240}, 4},
        {"half notches add up", {-60, -60}, 5},
        {"a half notch alone does nothing", {-60}, 5},
        {"and its rest counts with the next", {-60}, 6},
        {"onward to the last screen", {-120, -120, -120}, 9},
        {"no wrap past 9", {-120}, 9},
        {"back to the first screen", {120 * 8}, 1},
        {"no wrap before 1", {120}, 1},
    };
    // One World for the whole table, so the order of cases matters: the shown screen runs 5, 6, 4,
    // 5, 5, 6, 9, 9, 1, 1.
    World w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = w.model.ShownScreen();
        w.Forget();
        for (int delta : c.deltas) {
            w.model.Wheel(delta);
        }
        EXPECT_EQ(w.model.ShownScreen(), c.shown);
        // If the screen stays the same, through a half notch or at either end, no window may have
        // been moved.
        if (c.shown == before) {
            EXPECT_TRUE(w.Moves().empty());
        }
    }
    // Notches during a switch count from where it goes: 3, then 4, not 3 twice.
    World during;
    during.view.whileProcessing = [&during] { during.model.Wheel(-120); };
    during.model.ClickScreen(3);
    EXPECT_EQ(during.model.ShownScreen(), 4);
}

}  // namespace
}  // namespace tav::test
