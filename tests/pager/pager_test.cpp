// The pager window on FakeDesktop at 640 by 480: layout, start, switching through real clicks,
// the window list, Move To by menu and by drop, the menu commands, the tray handlers.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <functional>
#include <thread>

#include "pager/about1.h"
#include "pagerfixture.h"

namespace tav::test {
namespace {

// Drives the pager window against a simulated desktop and checks what the user would see (places,
// captions, list lines, menus) along with the window calls the desktop recorded. The fixture holds
// the shared state: the desktop, the settings directory, the recorded message boxes and the one
// form. Create() makes the form unshown and Start() also shows and activates it, so a test that
// changes settings, scripted results or the start-up work area does so first. Tests clear the
// recorded calls just before the step they check. Actions that queue further events are followed
// by this helper, which runs the event loop several times because one handled event may post
// another.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// What the nine buttons read on the home screen: the middle one shows X in place of its 5. Away
// from home the shown screen's entry is "X off" and the middle one goes back to "5", so a
// whole-vector comparison also catches a stale mark on another button.
const std::vector<std::string> kHomeCaptions = {"1", "2", "3", "4", "X", "6", "7", "8", "9"};

// Pins names and design rectangles before the first showing. The numbers explain the later widths:
// Panel1 ends at 1 + 110 = 111, just inside the narrow width of 112, while ListBox1 runs from 120
// to 457 and so appears only in the 464 wide form. The middle button still reads 5 here, as the X
// comes with activation.
TEST_F(PagerTest, EveryComponentHasItsNamePlaceAndCaption) {
    TTavrinthForm1& form = Create();
    EXPECT_EQ(form.objectName(), "TavrinthForm1");
    struct Place {
        const char* name;
        QRect rect;
        const char* caption;
    };
    // Rectangles are relative to each control's own parent, which is why Panel3 and tlsb can both
    // start at x 4. CloselistButton at y 163 lies below the form's height of 132, so it cannot be
    // clicked with the mouse and is reached by its mnemonic.
    const Place places[] = {
        {"Panel1", {1, 1, 110, 102}, nullptr},
        {"Panel2", {1, 104, 110, 28}, nullptr},
        {"Panel3", {4, 4, 103, 19}, nullptr},
        {"ListBox1", {120, 8, 337, 85}, nullptr},
        {"tlsb", {4, 3, 33, 31}, "1"},
        {"tsb", {36, 3, 37, 31}, "2"},
        {"trsb", {72, 3, 31, 31}, "3"},
        {"lsb", {4, 33, 33, 32}, "4"},
        {"msb", {36, 33, 37, 32}, "5"},
        {"rsb", {72, 33, 31, 32}, "6"},
        {"blsb", {4, 64, 33, 31}, "7"},
        {"bsb", {36, 64, 37, 31}, "8"},
        {"brsb", {72, 64, 31, 31}, "9"},
        {"CloselistButton", {113, 163, 89, 29}, "Close &List"},
    };
    for (const Place& p : places) {
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->geometry(), p.rect) << p.name;
        if (p.caption != nullptr) {
            // The cast has no run-time check, so a row may carry a caption only if its control is
            // a push button; panels and lists need nullptr there.
            EXPECT_EQ(static_cast<QPushButton*>(widget)->text(), QString::fromLatin1(p.caption))
                << p.name;
        }
    }
    for (const char* hidden : {"ListBox2", "ListBox3", "ListBox4", "ssrunlist"}) {
        auto* list = form.findChild<QListWidget*>(QString::fromLatin1(hidden));
        ASSERT_NE(list, nullptr) << hidden;
        // The form has not been shown yet, so isVisible() would be false for every child.
        // isHidden() tells the controls hidden on purpose from those that merely wait for their
        // parent to appear.
        EXPECT_TRUE(list->isHidden()) << hidden;
    }
    for (const char* hidden : {"Quitbutton", "listbutton"}) {
        auto* button = form.findChild<QPushButton*>(QString::fromLatin1(hidden));
        ASSERT_NE(button, nullptr) << hidden;
        EXPECT_TRUE(button->isHidden()) << hidden;
    }
    EXPECT_EQ(form.Quitbutton->text(), "&Close");
    EXPECT_EQ(form.listbutton->text(), "&View List");
    // The wallpaper list is not hidden but placed under the visible part: at y 132 or more it lies
    // outside a form that is 132 high.
    EXPECT_GE(form.findChild<QListWidget*>("backdroplist")->y(), 132);
    EXPECT_EQ(form.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(form.ListBox1->dragEnabled());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.windowTitle().isEmpty());
    EXPECT_TRUE(form.Panel1->font().bold());
    EXPECT_TRUE(QFontInfo(form.ListBox1->font()).fixedPitch());
    EXPECT_EQ(form.ListBox1->font().pixelSize(), 13);
    EXPECT_EQ(form.Panel3->font().pixelSize(), 12);
    for (const char* name : {"Timer1", "clocktimer", "toptimer"}) {
        auto* timer = form.findChild<QTimer*>(QString::fromLatin1(name));
        ASSERT_NE(timer, nullptr) << name;
        EXPECT_TRUE(timer->isActive()) << name;
        EXPECT_EQ(timer->interval(), 1000) << name;
    }
    for (const char* name : {"ResolutionFix1", "ResolutionFix2", "ResolutionFix3"}) {
        EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    }
}

TEST_F(PagerTest, MenusHoldEveryItemInOrderWithTheirMarks) {
    TTavrinthForm1& form = Create();
    // Flattens a menu into one string per action, such as "Clock1 &Clock [x]": object name,
    // caption with its mnemonic, and a mark only if the action can be checked. Separators become
    // "-", so a change of order, name, mnemonic or initial check shows up in one comparison.
    auto items = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) {
            std::string text = a->objectName().toStdString() + " " +
                               (a->isSeparator() ? std::string("-") : a->text().toStdString());
            if (a->isCheckable()) {
                text += a->isChecked() ? " [x]" : " [ ]";
            }
            out.push_back(text);
        }
        return out;
    };
    EXPECT_EQ(items(form.PopupMenu1),
              (std::vector<std::string>{"ShowWindow1 &Show [x]", "N3 -", "CloseList1 &List [ ]",
                                        "Configure1 Co&nfigure...", "N2 -", "Clock1 &Clock [x]",
                                        "ScreenSaver1 &ScreenSaver", "AlwaysonTop1 &Top [x]",
                                        "N1 -", "About1 About", "N4 -", "Close1 &Close"}));
    ASSERT_EQ(form.PopupMenu2->actions().size(), 2);
    EXPECT_EQ(form.PopupMenu2->actions()[0]->menu(), form.AddTo1);
    EXPECT_EQ(form.AddTo1->title(), "&Move To");
    EXPECT_EQ(form.PopupMenu2->actions()[1]->objectName(), "Cancel1");
    EXPECT_EQ(form.PopupMenu2->actions()[1]->text(), "C&ancel");
    struct Sub {
        QMenu* menu;
        const char* name;
        const char* title;
        std::vector<std::string> items;
    };
    const Sub subs[] = {
        {form.Screen11,
         "Screen11",
         "&Top",
         {"Screen12 Screen &1", "Screen21 Screen &2", "Screen31 Screen &3"}},
        {form.Middle1,
         "Middle1",
         "M&iddle",
         {"Screen41 Screen &4", "Screen51 Screen &5", "Screen61 Screen &6"}},
        {form.Bottom1,
         "Bottom1",
         "&Bottom",
         {"Screen71 Screen &7", "Screen81 Screen &8", "Screen91 Screen &9"}},
    };
    ASSERT_EQ(form.AddTo1->actions().size(), 3);
    // The three submenus must stand in the same order as the rows of screen buttons. The loop ties
    // each position in "Move To" to its menu object, and then checks that menu's name, title and
    // three screens.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form.AddTo1->actions()[i]->menu(), subs[i].menu);
        EXPECT_EQ(subs[i].menu->objectName(), subs[i].name);
        EXPECT_EQ(subs[i].menu->title(), subs[i].title);
        EXPECT_EQ(items(subs[i].menu), subs[i].items) << subs[i].name;
    }
}

TEST_F(PagerTest, FirstShowingCountsTheWindowsAndRestsInTheCorner) {
    // Separates what creation does from what the first activation adds: the form goes from the
    // design width of 460 to 112, the windows are listed, and the middle caption turns into X.
    TTavrinthForm1& form = Create();
    // Before the first showing: the design width, height 132, corner of the design width.
    EXPECT_EQ(form.geometry(), QRect(640 - 460 - 5, 480 - 132 - 56, 460, 132));
    EXPECT_EQ(form.ListBox1Lines().Count(), 0);
    QSignalSpy activated(&form, &TTavrinthForm1::Activated);
    form.show();
    Settle();
    EXPECT_EQ(activated.count(), 1);
    // The corner rule with the narrow size: 640 - 112 - 5 = 523 from the right edge and 480 - 132
    // - 56 = 292 from the bottom.
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    // Three lines mean that exactly one census ran, since activation appends without clearing. The
    // leading character is the window's class: the screen it stands on counted from home, or m for
    // one too far away to belong to any screen.
    EXPECT_EQ(form.ListBox1Lines().ToVector(),
              (std::vector<std::string>{"5 Editor", "3 Mail", "m Far away"}));
    // ListBox2 runs parallel to ListBox1, so index 1 is Mail in both. Its line holds the class,
    // the window handle and the rectangle as left, top, right, bottom: 1100,-950 is one screen
    // step of 1000 right and 1000 up from 100,50.
    EXPECT_EQ(form.ListBox2Lines().Get(1), "3,1003@1100,-950,1500,-600,");
    EXPECT_EQ(form.msb->text(), "X");
    EXPECT_EQ(form.focusWidget(), form.Panel1);
}

struct StartupCase {
    const char* name;
    const char* missing;
    bool backdropRead;
};

// Either missing file leaves the wallpaper list empty: an error on progl1.dat also ends the
// reading before backdrop.dat is taken in. The pager must open all the same, with one error box
// that names the full path.
TEST_F(PagerTest, AnUnreadableSettingsFileIsReportedAndThePagerStillOpens) {
    const StartupCase cases[] = {
        {"no progl1.dat", "progl1.dat", false},
        {"no backdrop.dat", "backdrop.dat", false},
    };
    for (const StartupCase& c : cases) {
        // The desktop is replaced and SetUp() called by hand because both cases share one test
        // body. The file is removed after that, and the boxes and calls are cleared so that only
        // the start under test is recorded.
        desk_ = FakeDesktop(640, 480);
        SetUp();
        RemoveSettings(c.missing);
        boxes_ = {};
        desk_.ClearCalls();
        Start();
        const std::string path = dir_.path().toStdString() + "/" + c.missing;
        EXPECT_EQ(boxes_.errors, std::vector<std::string>{"Cannot open file " + path}) << c.name;
        EXPECT_TRUE(form_->isVisible()) << c.name;
        EXPECT_EQ(form_->BackdropLines().Count(), 0) << c.name;
        // Without wallpaper lines no switch happens.
        QTest::mouseClick(form_->trsb, Qt::LeftButton);
        EXPECT_EQ(boxes_.errors.back(), "List index out of bounds") << c.name;
        EXPECT_TRUE(Moves().empty()) << c.name;
        // The form goes before the next round replaces the desktop, so each case starts with a
        // newly made pager that reads the settings again.
        form_.reset();
    }
}

TEST_F(PagerTest, StartUpProgramsRunBeforeTheFirstShowing) {
    // The three programs show that a failed start ends the list: xterm runs, missing.exe returns 2
    // and gives the message, and never.exe is not tried. The files must be written and the result
    // scripted before Create(), since creation already runs them.
    WriteSettings("progl1.dat", "xterm -e top\r\nmissing.exe\r\nnever.exe\r\n");
    desk_.ScriptWinExec("missing.exe", 2);
    TTavrinthForm1& form = Create();
    EXPECT_EQ(desk_.CallsOf("WinExec"),
              (std::vector<std::string>{"WinExec(xterm -e top,6)", "WinExec(missing.exe,6)"}));
    EXPECT_EQ(boxes_.messages, std::vector<std::string>{"File was not found."});
    // The list of start-up programs is gone once they have been handled, while the nine wallpaper
    // lines, which later switches need, are still read after the failed start.
    EXPECT_EQ(form.startlist(), nullptr);
    EXPECT_EQ(form.BackdropLines().Count(), 9);
}

// The switching sequences through real clicks on the buttons.
TEST_F(PagerTest, ScreenButtonsSwitchAndTheListBringsTheHomeScreenBack) {
    // From home to screen 3, home windows are parked 4000 to the left (100 - 4000 = -3900) and
    // screen 3's windows are shifted into view (1100 - 1000 = 100, -950 + 1000 = 50). ListBox3 and
    // ListBox4 keep the old rectangles of the parked and the brought-in windows, which is what the
    // way back restores from.
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    EXPECT_EQ(desk_.Wallpaper(), "wall3.bmp");
    EXPECT_EQ(Moves(), (std::vector<std::string>{"MoveWindow(1001,-3900,50,400,350,1)",
                                                 "MoveWindow(1003,100,50,400,350,1)"}));
    EXPECT_EQ(form.ListBox3Lines().ToVector(), std::vector<std::string>{"0,1001@100,50,500,400,"});
    EXPECT_EQ(form.ListBox4Lines().ToVector(),
              std::vector<std::string>{"3,1003@1100,-950,1500,-600,"});
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "X off", "4", "5", "6", "7", "8", "9"}));
    EXPECT_TRUE(form.Timer1->isActive());

    // A click into the window list returns home before anything else.
    form.CloseList1->trigger();
    // Opening the list must not have switched anything yet, so the calls are cleared here and the
    // return home is put down to the click alone. Both lists of remembered places end up empty,
    // and the refresh pauses because the user is now working in the list.
    desk_.ClearCalls();
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(desk_.Wallpaper(), "wall5.bmp");
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kMail), (Rect{1100, -950, 1500, -600}));
    EXPECT_EQ(form.ListBox3Lines().Count(), 0);
    EXPECT_EQ(form.ListBox4Lines().Count(), 0);
    EXPECT_EQ(Captions(), kHomeCaptions);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(PagerTest, AClickDuringASwitchWaitsUntilTheSwitchHasFinished) {
    TTavrinthForm1& form = Start();
    // Arrives inside the first switch's message processing.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.blsb, Qt::LeftButton); });
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    Settle();
    // Only wallpaper and window moves are kept, as other recorded calls would make the order hard
    // to read. The second switch must start after the last move of the first. It sends Mail back
    // to 1100,-950 but does not touch Editor, which is already parked at -3900.
    const auto calls = desk_.Calls();
    std::vector<std::string> steps;
    for (const std::string& call : calls) {
        if (call.rfind("MoveWindow", 0) == 0 || call.rfind("SystemParametersInfo", 0) == 0) {
            steps.push_back(call);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "SystemParametersInfo(20,0,wall3.bmp,0)",
                         "MoveWindow(1001,-3900,50,400,350,1)",
                         "MoveWindow(1003,100,50,400,350,1)",
                         "SystemParametersInfo(20,0,wall7.bmp,0)",
                         "MoveWindow(1003,1100,-950,400,350,1)",
                     }));
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "X off", "8", "9"}));
}

// Turns the wheel over a widget by delta (120 a notch, positive away from the user).
void Wheel(QWidget* over, int delta) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    // The amount goes into the angle delta and the pixel delta stays empty, as with a plain
    // notched wheel. sendEvent delivers the event before it returns, so two calls in a row arrive
    // as two separate events.
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

TEST_F(PagerTest, TheWheelOverTheButtonsStepsThroughTheScreensWithoutWrapping) {
    TTavrinthForm1& form = Start();
    // Finds the shown screen from the captions by a leading X, which matches both the home mark
    // "X" and "X off". With no mark it gives 0, which is no valid screen and so fails the
    // comparison.
    auto shown = [&] {
        const auto captions = Captions();
        for (std::size_t i = 0; i < captions.size(); ++i) {
            if (captions[i].rfind('X', 0) == 0) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    };
    // Towards the user from home: screen 6, as its button would; home windows are parked.
    Wheel(form.tlsb, -120);
    EXPECT_EQ(shown(), 6);
    EXPECT_EQ(desk_.Wallpaper(), "wall6.bmp");
    EXPECT_EQ(RectOf(kEditor).left, 100 - 4000);

    struct Case {
        const char* what;
        QPushButton* over;
        std::vector<int> deltas;
        int expected;
    };
    // The rows build on each other in one pager, so their order matters: 6, back two to 4, two
    // halves to 5, a lone half that stays on 5, the next half to 6, three notches to 9, and eight
    // notches (120 * 8) back to 1. A half notch left over in one row is spent in the following
    // one.
    const Case cases[] = {
        // Over the shown screen's disabled button, two notches in one event.
        {"two notches back", form.rsb, {240}, 4},
        {"half notches add up", form.bsb, {-60, -60}, 5},
        {"a half notch alone does nothing", form.bsb, {-60}, 5},
        {"and its rest counts with the next", form.bsb, {-60}, 6},
        {"onward to the last screen", form.msb, {-120, -120, -120}, 9},
        {"no wrap past 9", form.brsb, {-120}, 9},
        {"back to the first screen", form.trsb, {120 * 8}, 1},
        {"no wrap before 1", form.tlsb, {120}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = shown();
        desk_.ClearCalls();
        for (int delta : c.deltas) {
            Wheel(c.over, delta);
        }
        Settle();
        EXPECT_EQ(shown(), c.expected);
        // When the screen should stay the same, an unchanged caption is not enough: a switch to
        // the screen already shown, or one away and back, would still move windows, so no move at
        // all may be recorded.
        if (c.expected == before) {
            EXPECT_TRUE(Moves().empty());
        }
    }
    // Screen 3's window was brought in on the way and is back at its place now.
    EXPECT_EQ(RectOf(kMail), (Rect{1100, -950, 1500, -600}));
}

TEST_F(PagerTest, WheelNotchesDuringASwitchQueueFromWhereItGoes) {
    // A notch that arrives during a switch has to count from the screen the pager is heading for.
    // The click goes to 3 and the queued notch adds one, so the pager ends on 4.
    TTavrinthForm1& form = Start();
    // Arrives inside the first switch's message processing: 3, then 4, not 3 twice.
    QTimer::singleShot(0, &form, [&] { Wheel(form.msb, -120); });
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "3", "X off", "5", "6", "7", "8", "9"}));
}

TEST_F(PagerTest, CloseGathersTheWindowsAlsoWhenItArrivesDuringASwitch) {
    // The close request comes while screen 3 is being brought in. Gathering must wait for that
    // switch and then bring the windows of all screens to the visible place: Editor back from its
    // parking place and Mail from screen 3, both to 100,50. The window of class m keeps its
    // rectangle.
    TTavrinthForm1& form = Start();
    QSignalSpy closed(&form, &TTavrinthForm1::Closed);
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    Settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kMail), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kFar), (Rect{3000, 3000, 3100, 3100}));
}

TEST_F(PagerTest, CloseCommandPutsTheHomeWallpaperUpUnlessItsLineIsMissing) {
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    form.Close1->trigger();
    EXPECT_EQ(desk_.Wallpaper(), "wall5.bmp");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kMail), (Rect{100, 50, 500, 400}));

    // Four wallpaper lines: the home screen has none, so Close stops before closing.
    form_.reset();
    // The first pager is already destroyed here. The desktop is then replaced and the fixture set
    // up again, and the short wallpaper file is written last so that the second pager reads it.
    desk_ = FakeDesktop(640, 480);
    SetUp();
    WriteSettings("backdrop.dat", "a\r\nb\r\nc\r\nd\r\n");
    boxes_ = {};
    TTavrinthForm1& second = Start();
    QTest::mouseClick(second.trsb, Qt::LeftButton);
    desk_.ClearCalls();
    second.Close1->trigger();
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(Moves().empty());
}

TEST_F(PagerTest, AMissingWallpaperLineStopsTheSwitchBeforeAnythingMoves) {
    // Five lines serve screens 1 to 5, so the switch to 3 works and the one to 6 fails. The
    // wallpaper is looked up before the captions and windows change, so a failed switch leaves
    // screen 3 fully shown instead of a half-moved desktop.
    WriteSettings("backdrop.dat", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    desk_.ClearCalls();
    QTest::mouseClick(form.rsb, Qt::LeftButton);
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "X off", "4", "5", "6", "7", "8", "9"}));
    // The pager goes on working: the next switch runs.
    QTest::mouseClick(form.msb, Qt::LeftButton);
    EXPECT_EQ(Captions(), kHomeCaptions);
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
}

TEST_F(PagerTest, TheListOpensToTheLeftAndClosesIntoTheCorner) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    // Opening uses a fixed left edge of 100 rather than growing from the corner: the right edge
    // ends at 100 + 464 = 564, while the narrow pager ends at 523 + 112 = 635. The top stays at
    // 292.
    EXPECT_EQ(form.geometry(), QRect(100, 292, 464, 132));
    EXPECT_TRUE(form.CloseList1->isChecked());
    EXPECT_TRUE(form.Timer1->isActive());
    // A refresh, not another appended census.
    EXPECT_EQ(form.ListBox1Lines().Count(), 3);
    form.CloseList1->trigger();
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    EXPECT_FALSE(form.CloseList1->isChecked());
    EXPECT_FALSE(form.Timer1->isActive());

    // Alt+L reaches the button below the visible area.
    ASSERT_EQ(QApplication::activeWindow(), &form);
    // (A mnemonic clicks with the button's short press animation.)
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    // The click arrives only when the button's press animation ends, so the width must be read
    // after a wait longer than that animation.
    QTest::qWait(300);
    EXPECT_EQ(form.width(), 464);
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));

    // With the clock hidden the corner follows the smaller height.
    form.Clock1->trigger();
    form.CloseList1->trigger();
    form.CloseList1->trigger();
    // Closing the list works the corner out anew from the current height, so without the clock the
    // top is 480 - 102 - 56 = 322, lower than the 292 of the full height.
    EXPECT_EQ(form.geometry(), QRect(523, 480 - 102 - 56, 112, 102));
}

// Without Alt the letter works only where the focused control takes no typed characters;
// the window list keeps it for its own search.
TEST_F(PagerTest, APlainLClicksCloseListUnlessTheFocusedControlTakesTyping) {
    struct Case {
        const char* name;
        std::function<QWidget*(TTavrinthForm1&)> focus;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    // Shift still counts as a plain letter, while Ctrl makes the key something else. The window
    // list is the one focus here that keeps the letter, since a list view uses typed characters to
    // search its lines.
    const Case cases[] = {
        {"the active panel", [](TTavrinthForm1& f) -> QWidget* { return f.Panel1; }, {}, true},
        {"a screen button", [](TTavrinthForm1& f) -> QWidget* { return f.tlsb; }, {}, true},
        {"a screen button, shifted", [](TTavrinthForm1& f) -> QWidget* { return f.tlsb; },
         Qt::ShiftModifier, true},
        {"a screen button, with Ctrl", [](TTavrinthForm1& f) -> QWidget* { return f.tlsb; },
         Qt::ControlModifier, false},
        {"the window list", [](TTavrinthForm1& f) -> QWidget* { return f.ListBox1; }, {}, false},
    };
    for (const Case& c : cases) {
        TTavrinthForm1& form = Start();
        QWidget* target = c.focus(form);
        target->setFocus(Qt::TabFocusReason);
        Settle();
        // Without this check a control that refused the focus would let the key reach another one,
        // and the rows that expect no opening could pass for the wrong reason.
        ASSERT_EQ(form.focusWidget(), target) << c.name;
        QTest::keyClick(target, Qt::Key_L, c.modifiers);
        QTest::qWait(300);
        EXPECT_EQ(form.width(), c.opens ? 464 : 112) << c.name;
        EXPECT_EQ(form.CloseList1->isChecked(), c.opens) << c.name;
        form_.reset();
    }
}

TEST_F(PagerTest, ActivationNarrowsTheOpenListButKeepsItsCheckMark) {
    // Activation from another form narrows the pager and takes a census but leaves the menu's
    // check mark set. The mark and the width then disagree: the next trigger only clears the mark,
    // and the one after it opens the list.
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    QWidget other;
    other.setObjectName("other form");
    other.show();
    other.activateWindow();
    Settle();
    const int before = form.ListBox1Lines().Count();
    form.activateWindow();
    Settle();
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    EXPECT_TRUE(form.CloseList1->isChecked());
    EXPECT_EQ(form.ListBox1Lines().Count(), before + 3) << "a census without clearing";
    // The next "&List" closes (stays narrow), the one after opens.
    form.CloseList1->trigger();
    EXPECT_EQ(form.width(), 112);
    EXPECT_FALSE(form.CloseList1->isChecked());
    form.CloseList1->trigger();
    EXPECT_EQ(form.width(), 464);

    // A menu of the pager's own is no other form.
    const int lines = form.ListBox1Lines().Count();
    form.PopupMenu1->popup(QPoint(530, 300));
    Settle();
    form.PopupMenu1->close();
    Settle();
    EXPECT_EQ(form.ListBox1Lines().Count(), lines);
    EXPECT_EQ(form.width(), 464);
}

TEST_F(PagerTest, ActivationWhileAwayMarksHomeAndKeepsTheShownButton) {
    // Activation writes X on the home button without switching and without touching the shown
    // screen's button. Two marks stand at once as a result, and screen 3 is still the one on
    // display.
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    QWidget other;
    other.show();
    other.activateWindow();
    Settle();
    form.activateWindow();
    Settle();
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "X off", "4", "X", "6", "7", "8", "9"}));
}

// The standard error box is the application's, not one of its forms: coming back from it is
// no activation, while coming back from a dialog of the program is.
TEST_F(PagerTest, ComingBackFromTheErrorBoxIsNoActivation) {
    WriteSettings("backdrop.dat", "a\r\nb\r\nc\r\nd\r\n");
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    // Stands in for a box that takes the activation away: the timer closes it after 50 ms so that
    // exec() returns, and the pager is then activated again. The same function runs first as the
    // error box and later as a dialog of the program, so only its role differs between the two
    // results.
    auto runModal = [&form] {
        QDialog box;
        box.setObjectName("a modal box");
        QTimer::singleShot(50, &box, &QDialog::accept);
        box.exec();
        form.activateWindow();  // what the window manager does once the box is gone
        Settle();
    };
    boxes_.whileErrorShown = runModal;
    form.Timer1->SetEnabled(false);  // no refresh in between: only an activation adds lines
    QTest::mouseClick(form.rsb, Qt::LeftButton);
    Settle();
    // The switch to screen 6 needs a sixth wallpaper line and there are four, so the error box
    // opens and runs the modal box inside it. The width of 464 and the three lines prove that no
    // activation followed.
    ASSERT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_EQ(form.width(), 464);
    EXPECT_EQ(form.ListBox1Lines().Count(), 3);

    // Called outside the error box, the same dialog counts as another form: the pager narrows to
    // 112 and a census is appended, 3 + 3 = 6 lines.
    runModal();
    EXPECT_EQ(form.width(), 112);
    EXPECT_EQ(form.ListBox1Lines().Count(), 6);
}

// One event that should start, stop or leave the refresh. The list is opened first if asked for,
// the timer is forced to timerBefore, and timerAfter is what the event must leave. Where before
// and after are equal, the row proves that the event does not interfere.
struct RefreshCase {
    const char* name;
    bool listOpen;
    bool timerBefore;
    std::function<void(TTavrinthForm1&)> action;
    bool timerAfter;
};

TEST_F(PagerTest, TheRefreshPausesAndResumesWithTheListedEvents) {
    const RefreshCase cases[] = {
        {"focus into the list", true, true,
         [](TTavrinthForm1& f) { f.ListBox1->setFocus(Qt::TabFocusReason); }, false},
        {"focus leaves the list", true, false,
         [](TTavrinthForm1& f) {
             f.ListBox1->setFocus(Qt::TabFocusReason);
             // Entering the list should already have paused the refresh. Stopping it here as well
             // makes sure that a running timer at the end comes from leaving the list.
             f.Timer1->stop();
             f.tlsb->setFocus(Qt::TabFocusReason);
         },
         true},
        {"mouse press on the list", true, true,
         [](TTavrinthForm1& f) {
             QTest::mousePress(f.ListBox1->viewport(), Qt::LeftButton, {}, QPoint(300, 70));
         },
         false},
        {"a press on a chosen line to drag it, the list focused", true, true,
         [](TTavrinthForm1& f) {
             // A Move To from the list's menu runs the refresh again and leaves the focus and
             // the chosen line in the list: the press that starts the drag neither enters
             // the list nor changes the choice, and a tick while it is held would drop it.
             f.ListBox1->setFocus(Qt::TabFocusReason);
             f.ListBox1->item(0)->setSelected(true);
             f.Screen41->trigger();
             Settle();
             // Checks the starting point of this row. If the refresh were already paused or the
             // line no longer chosen, the final check would pass without the press having done
             // anything.
             if (!f.Timer1->isActive() || !f.ListBox1->item(0)->isSelected()) {
                 ADD_FAILURE() << "the Move To left no running refresh and chosen line";
             }
             const QPoint onLine = f.ListBox1->visualItemRect(f.ListBox1->item(0)).center();
             QTest::mousePress(f.ListBox1->viewport(), Qt::LeftButton, {}, onLine);
         },
         false},
        {"the list's menu opens", true, true,
         [](TTavrinthForm1& f) {
             f.PopupMenu2->popup(QPoint(300, 350));
             f.PopupMenu2->close();
         },
         false},
        {"a Move To choice", true, false, [](TTavrinthForm1& f) { f.Screen41->trigger(); }, true},
        {"a switching step", false, false,
         [](TTavrinthForm1& f) { QTest::mouseClick(f.bsb, Qt::LeftButton); }, true},
        {"closing the list", true, true, [](TTavrinthForm1& f) { f.CloseList1->trigger(); }, false},
        {"hiding the clock, list closed", false, true,
         [](TTavrinthForm1& f) { f.Clock1->trigger(); }, false},
        {"hiding the clock, list open", true, true, [](TTavrinthForm1& f) { f.Clock1->trigger(); },
         true},
        {"hiding the pager", false, true, [](TTavrinthForm1& f) { f.ShowWindow1->trigger(); },
         false},
    };
    for (const RefreshCase& c : cases) {
        TTavrinthForm1& form = Start();
        if (c.listOpen) {
            form.CloseList1->trigger();
        }
        // Comes after the list has been opened, because opening it starts the refresh itself and
        // would overwrite the wanted state.
        form.Timer1->SetEnabled(c.timerBefore);
        c.action(form);
        Settle();
        EXPECT_EQ(form.Timer1->isActive(), c.timerAfter) << c.name;
        form_.reset();
    }
}

TEST_F(PagerTest, SwitchingOnARunningTimerKeepsItsNextTick) {
    TTavrinthForm1& form = Start();
    form.Timer1->stop();
    form.Timer1->SetEnabled(true);
    // After 400 ms of a 1000 ms interval about 600 remain, and 650 leaves a little slack. If
    // switching on restarted a running timer, nearly 1000 would remain, and repeated calls could
    // put the tick off for good.
    QTest::qWait(400);
    form.Timer1->SetEnabled(true);
    EXPECT_LE(form.Timer1->remainingTime(), 650);
    form.Timer1->SetEnabled(false);
    form.Timer1->SetEnabled(true);
    EXPECT_GE(form.Timer1->remainingTime(), 900) << "switched on from off: a full interval";
}

TEST_F(PagerTest, RefreshReplacesTheLinesAndDropsTheSelection) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    form.ListBox1->item(1)->setSelected(true);
    // The new window stands on the home screen, so its line is "5 New". The wait of 1200 ms covers
    // one tick of the 1000 ms timer but not a second. Four lines instead of seven show that a
    // refresh clears first, unlike the census at activation.
    desk_.AddWindow(1010, "New", {10, 10, 50, 50});
    form.Timer1->SetEnabled(true);
    QTest::qWait(1200);
    EXPECT_EQ(form.ListBox1Lines().ToVector(),
              (std::vector<std::string>{"5 Editor", "3 Mail", "m Far away", "5 New"}));
    EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
}

// The right button opens the list's menu for the lines already chosen; it chooses none itself.
TEST_F(PagerTest, ARightClickOnTheListKeepsTheSelectionForMoveTo) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    form.ListBox1->item(0)->setSelected(true);  // Editor, class 5
    form.ListBox1->item(1)->setSelected(true);  // Mail, class 3
    const QPoint onFar = form.ListBox1->visualItemRect(form.ListBox1->item(2)).center();
    // The press goes to the viewport, which receives a list's mouse events, and lands on a line
    // that is not chosen. An ordinary press there would replace the selection, and the move below
    // would then have the wrong windows.
    QTest::mousePress(form.ListBox1->viewport(), Qt::RightButton, {}, onFar);
    QTest::mouseRelease(form.ListBox1->viewport(), Qt::RightButton, {}, onFar);
    Settle();
    EXPECT_FALSE(form.Timer1->isActive()) << "a press of any button pauses the refresh";
    desk_.ClearCalls();
    form.Screen71->trigger();
    // Both windows reach the same place from different screens. Editor goes from 5 to 7 by -1000
    // and +1000: 100 to -900 and 50 to 1050. Mail goes from 3 to 7 by -2000 and +2000: 1100 to
    // -900 and -950 to 1050.
    EXPECT_EQ(Moves(), (std::vector<std::string>{"MoveWindow(1001,-900,1050,400,350,1)",
                                                 "MoveWindow(1003,-900,1050,400,350,1)"}));
}

// An error in the home switch that entering the list starts ends the whole handler, so the
// refresh is not paused behind the error box.
TEST_F(PagerTest, AHomeSwitchErrorOnEnteringTheListLeavesTheRefreshRunning) {
    WriteSettings("backdrop.dat", "a\r\nb\r\nc\r\nd\r\n");
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    ASSERT_TRUE(form.Timer1->isActive());
    // Entering the list first switches home, which needs the fifth wallpaper line, and pauses the
    // refresh only afterwards. With four lines the first step fails and the second is never
    // reached.
    form.ListBox1->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_TRUE(form.Timer1->isActive());
    // With the wallpaper there, entering pauses the refresh as usual.
    form.tlsb->setFocus(Qt::TabFocusReason);
    // The fifth line is added to the list in memory, so the next entry finds it without a restart.
    // The error count staying at 1 shows that the home switch now runs through.
    form.BackdropLines().Add("e");
    form.ListBox1->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_EQ(boxes_.errors.size(), 1U);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(PagerTest, MovingTheMouseOverTheListShowsTheHomeCaptionsOnly) {
    TTavrinthForm1& form = Start();
    // Being away on screen 3 first makes the difference visible: moving over the list rewrites the
    // captions as if at home, yet no window moves and ListBox4 still holds the window brought in
    // for screen 3.
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    form.CloseList1->trigger();
    desk_.ClearCalls();
    QTest::mouseMove(form.ListBox1->viewport(), QPoint(50, 30));
    Settle();
    EXPECT_EQ(Captions(), kHomeCaptions);
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(form.ListBox4Lines().Count(), 1) << "screen 3 stays shown";
}

TEST_F(PagerTest, MoveToMenuSendsTheSelectedWindows) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    form.ListBox1->item(0)->setSelected(true);  // Editor, class 5
    form.ListBox1->item(2)->setSelected(true);  // far away, class m: stays
    desk_.ClearCalls();
    form.Screen91->trigger();
    // Screen 9 is one step right and one down from home, so 100,50 becomes 1100,1050 with the size
    // kept (500 - 100 = 400, 400 - 50 = 350). The line of class m is passed over although it is
    // chosen.
    EXPECT_EQ(Moves(), std::vector<std::string>{"MoveWindow(1001,1100,1050,400,350,1)"});
    // The lines stay until the next refresh.
    EXPECT_EQ(form.ListBox1Lines().Get(0), "5 Editor");
    EXPECT_EQ(form.ListBox1->selectedItems().size(), 2);
    // "C&ancel" does nothing.
    desk_.ClearCalls();
    form.Cancel1->trigger();
    EXPECT_TRUE(desk_.Calls().empty());
}

TEST_F(PagerTest, DragOverAcceptsOnlyAListWithLines) {
    TTavrinthForm1& form = Start();
    QListWidget foreign;
    struct Case {
        const char* name;
        QObject* source;
        bool emptyList;
        bool accepted;
    };
    // The row that empties the window list must stay last, because the list is not filled again
    // between rows and the first row needs lines in it.
    const Case cases[] = {
        {"from the window list", form.ListBox1, false, true},
        {"from another list box", &foreign, false, true},
        {"from no list box", form.Panel1, false, false},
        {"from outside the program", nullptr, false, false},
        {"from an empty window list", form.ListBox1, true, false},
    };
    for (const Case& c : cases) {
        if (c.emptyList) {
            form.ListBox1Lines().Clear();
        }
        // Starts from the opposite of the expected answer, so a handler that leaves the variable
        // alone fails in every row.
        bool accept = !c.accepted;
        form.tlsbDragOver(form.tlsb, c.source, 1, 1, accept);
        EXPECT_EQ(accept, c.accepted) << c.name;
    }
    // A drag from another program reaches a button as events and is refused there; the other
    // controls take no drops at all.
    form.ListBox1->addItem(QStringLiteral("5 Editor"));
    QMimeData data;
    data.setText(QStringLiteral("text"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(form.tsb, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(form.tsb->acceptDrops());
    for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Panel1),
                       static_cast<QWidget*>(form.ListBox1), static_cast<QWidget*>(form.Panel3)}) {
        EXPECT_FALSE(w->acceptDrops()) << w->objectName().toStdString();
    }
}

TEST_F(PagerTest, ADropOnAButtonMovesTheSelectionAndTakesANewCensus) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    form.ListBox1->item(1)->setSelected(true);  // Mail, class 3
    desk_.ClearCalls();
    form.bsbDragDrop(form.bsb, form.ListBox1, 5, 5);
    // Mail goes from screen 3 to 8, one step left and two down: 1100 - 1000 = 100 and -950 + 2000
    // = 1050. The handler is called directly with the list as source, as a finished drag would do.
    EXPECT_EQ(Moves(), std::vector<std::string>{"MoveWindow(1003,100,1050,400,350,1)"});
    // The list was cleared and counted again after the move, so Mail already shows its new class 8
    // and the selection is gone with the old lines.
    EXPECT_EQ(form.ListBox1Lines().ToVector(),
              (std::vector<std::string>{"5 Editor", "8 Mail", "m Far away"}));
    EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
    EXPECT_TRUE(form.Timer1->isActive());
}

// A restack asks whether the pager is covered (and raises it when so) only while "Top" is on,
// as toptimer's tick does, whether the clock shows or not; once it has raised the pager,
// another restack within a second leaves the raise to the tick.
TEST_F(PagerTest, ARestackRaisesACoveredPagerAtMostOnceASecond) {
    TTavrinthForm1& form = Start();
    int asked = 0;
    bool covered = true;
    // Replaces the real test for being covered and counts how often it is asked. The count is the
    // whole measure here: a restack that leaves the raise to the tick does not even ask.
    form.SetCoveredCheck([&] {
        ++asked;
        return covered;
    });
    form.AlwaysonTop1->trigger();  // off
    form.StackingChanged();
    form.toptimerTimer();
    EXPECT_EQ(asked, 0) << "Top off";
    form.AlwaysonTop1->trigger();  // on again
    form.Clock1->trigger();        // the clock off
    EXPECT_TRUE(form.toptimer->isActive()) << "the clock off";
    covered = false;
    form.StackingChanged();
    form.StackingChanged();
    EXPECT_EQ(asked, 2) << "not covered: nothing raised, so each restack asks";
    covered = true;
    form.StackingChanged();
    form.StackingChanged();
    // Of these two restacks the first asks and raises, and the second comes within the second
    // after that raise and does not ask, so the count grows by one and not two.
    EXPECT_EQ(asked, 3) << "covered again right after a raise";
    form.toptimerTimer();
    EXPECT_EQ(asked, 4) << "the tick asks all the same";
    form.clocktimerTimer();
    EXPECT_EQ(asked, 4) << "the clock's tick leaves it to toptimer";
    // Sleeping instead of waiting in the event loop keeps toptimer from ticking meanwhile; a tick
    // would ask as well and spoil the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    form.StackingChanged();
    EXPECT_EQ(asked, 5) << "a second later";
}

// The pager's places count from the work area that panels leave: its corner at activation, the
// open list's left edge and the corner again when the list closes. A change of the work area
// sends the narrow pager to its new corner and leaves the open list where it is.
TEST_F(PagerTest, ItsPlacesCountFromTheWorkArea) {
    // Set before Start() so that the first activation already uses it. The corner counts from the
    // area's right and bottom edges: 600 - 112 - 5 = 483 and 400 - 132 - 56 = 212. The open list
    // counts from its left edge: 40 + 100 = 140.
    desk_.SetWorkArea(Rect{40, 20, 600, 400});
    TTavrinthForm1& form = Start();
    EXPECT_EQ(form.geometry(), QRect(600 - 112 - 5, 400 - 132 - 56, 112, 132));
    form.CloseList1->trigger();
    EXPECT_EQ(form.geometry(), QRect(40 + 100, 400 - 132 - 56, 464, 132));
    desk_.SetWorkArea(std::nullopt);
    // Changing the area on the desktop does not move the pager by itself; this call tells it. The
    // open list ignores the news, and closing it then works out the corner from the whole display
    // again, 523,292.
    form.WorkAreaChanged();
    EXPECT_EQ(form.pos(), QPoint(140, 212)) << "the open list moved";
    form.CloseList1->trigger();
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    desk_.SetWorkArea(Rect{0, 0, 640, 408});
    form.WorkAreaChanged();
    // A narrow pager follows at once: the bottom edge at 408 gives 408 - 132 - 56 = 220.
    EXPECT_EQ(form.geometry(), QRect(523, 220, 112, 132));
}

TEST_F(PagerTest, TheClockLineHidesAndShowsWithThePagerHeight) {
    TTavrinthForm1& form = Start();
    form.clocktimerTimer();
    EXPECT_FALSE(form.Panel3->text().isEmpty());
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    form.Clock1->trigger();
    EXPECT_FALSE(form.Clock1->isChecked());
    // Hiding the clock lowers the top by 28 and takes 30 off the height. Showing it again brings
    // the top back to 292 but adds 29, so the pager is then 131 high. These places differ from the
    // corner rule, which would give a top of 322 for a height of 102.
    EXPECT_EQ(form.geometry(), QRect(523, 320, 112, 102));
    EXPECT_FALSE(form.clocktimer->isActive());
    form.Clock1->trigger();
    EXPECT_TRUE(form.Clock1->isChecked());
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 131));
    EXPECT_TRUE(form.clocktimer->isActive());
}

// The picture the clock hands the window system is what the label itself would paint, frame and
// all, for the texts the clock writes. The toolkit places each glyph at its own fraction of a
// pixel, the picture at the nearest quarter, so edges may differ by a shade of grey; a glyph
// a pixel off, a missing one or another colour differ by far more.
TEST_F(PagerTest, TheClockPictureIsTheLabelsOwnPainting) {
    TTavrinthForm1& form = Start();
    for (const char* text : {"12:00:00 am", "9:05:09 pm", "23:59:59", "0:00:00", ""}) {
        // The texts vary in length and digits, and the empty one leaves just the frame and
        // background to compare.
        form.Panel3->SetClockText(QString::fromLatin1(text));
        const QImage painted = form.Panel3->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), form.Panel3->size());
        const std::vector<std::uint32_t> picture = form.Panel3->Picture();
        int worst = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                // The picture holds its pixels row by row without padding, so the pixel at x, y
                // has the index y * width + x. The size check above ties the grabbed image to the
                // label's size, on which this index relies.
                const QRgb own = picture[static_cast<std::size_t>(y * painted.width() + x)];
                worst = std::max(worst, std::abs(qGray(own) - qGray(painted.pixel(x, y))));
            }
        }
        // Judged by the worst single pixel on a grey scale of 0 to 255, not by an average, in
        // which one misplaced glyph would vanish among the many background pixels.
        EXPECT_LE(worst, 64) << text;
    }
}

// A window system that shows the clock: every tick hands it the picture at the label's place in
// the pager's native window, and the label leaves that place unpainted; one that cannot show it
// leaves the painting to the label again.
TEST_F(PagerTest, TheClockGoesToAFaceThatShowsItAndBackToTheLabelWhenItCannot) {
    // A clock face that records its last call and answers with accept, so the test can play both a
    // window system that shows the picture and one that cannot. It copies the pixels, which keeps
    // the later comparison independent of the caller's buffer.
    struct RecordingFace : ClockFace {
        bool accept = true;
        int shown = 0;
        std::uint32_t window = 0;
        QRect place;
        std::vector<std::uint32_t> picture;
        bool Show(std::uint32_t w, int x, int y, int width, int height,
                  const std::uint32_t* rgb) override {
            ++shown;
            window = w;
            place = QRect(x, y, width, height);
            picture.assign(rgb, rgb + width * height);
            return accept;
        }
    } face;
    TTavrinthForm1& form = Start();
    form.SetClockFace(&face);
    form.clocktimerTimer();
    ASSERT_GE(face.shown, 1);
    EXPECT_EQ(face.window, static_cast<std::uint32_t>(form.windowHandle()->winId()));
    EXPECT_EQ(face.place, QRect(form.Panel3->mapTo(&form, QPoint(0, 0)), form.Panel3->size()));
    EXPECT_EQ(face.picture, form.Panel3->Picture());
    EXPECT_TRUE(form.Panel3->DrawnByFace());
    // With updates disabled the toolkit does not paint over the picture the face has put there.
    // The label keeps its text nevertheless, so it can take over the painting again at any tick.
    EXPECT_FALSE(form.Panel3->updatesEnabled());
    EXPECT_FALSE(form.Panel3->text().isEmpty());

    // A change of the stay-on-top style makes the toolkit's native window anew: the next picture
    // goes to the new one.
    form.AlwaysonTop1->trigger();
    Settle();
    form.clocktimerTimer();
    // The window id has to be looked up for each picture; one remembered from before the style
    // change would name a window that is gone.
    EXPECT_EQ(face.window, static_cast<std::uint32_t>(form.windowHandle()->winId()));

    face.accept = false;
    form.clocktimerTimer();
    EXPECT_FALSE(form.Panel3->DrawnByFace());
    EXPECT_TRUE(form.Panel3->updatesEnabled());
    // The face is a local variable while the form belongs to the fixture and lives on after this
    // body. Taking the face out again keeps the pager from calling a destroyed object.
    form.SetClockFace(nullptr);
}

TEST_F(PagerTest, TrayIconRightClickOpensTheMenuNearTheCornerAndDoubleClickTogglesThePager) {
    TTavrinthForm1& form = Start();
    form.TrayIcon1Click(nullptr, Qt::LeftButton, {}, 3, 3);
    EXPECT_FALSE(form.PopupMenu1->isVisible());
    form.TrayIcon1Click(nullptr, Qt::RightButton, {}, 3, 3);
    Settle();
    EXPECT_TRUE(form.PopupMenu1->isVisible());
    // The place comes from the display size, 640 - 30 and 480 - 100, and not from the 3, 3 given
    // with the click.
    EXPECT_EQ(form.PopupMenu1->pos(), QPoint(610, 380));
    form.PopupMenu1->close();

    form.TrayIcon1DblClick(nullptr, Qt::RightButton, {}, 3, 3);
    EXPECT_TRUE(form.isVisible());
    form.TrayIcon1DblClick(nullptr, Qt::LeftButton, {}, 3, 3);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ShowWindow1->isChecked());
    EXPECT_FALSE(form.Timer1->isActive());
    form.TrayIcon1DblClick(nullptr, Qt::LeftButton, {}, 3, 3);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ShowWindow1->isChecked());
    EXPECT_TRUE(form.Timer1->isActive()) << "also with the list closed";

    // "&List" on a hidden pager shows it first.
    form.ShowWindow1->trigger();
    form.CloseList1->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.width(), 464);
}

TEST_F(PagerTest, BringingForwardShowsAHiddenPagerAndLeavesAShownOneAsItIs) {
    TTavrinthForm1& form = Start();
    form.ShowWindow1->trigger();
    ASSERT_FALSE(form.isVisible());
    form.BringForward();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ShowWindow1->isChecked());
    EXPECT_TRUE(form.Timer1->isActive());

    // A shown pager stays shown, in its place and with its list open.
    form.CloseList1->trigger();
    ASSERT_EQ(form.width(), 464);
    // Remembers the place of the open list, because bringing the pager forward must not act like
    // an activation, which would narrow it and send it to the corner.
    const QPoint place = form.pos();
    form.BringForward();
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ShowWindow1->isChecked());
    EXPECT_EQ(form.width(), 464);
    EXPECT_EQ(form.pos(), place);
    EXPECT_TRUE(desk_.CallsOf("WinExec").empty()) << "nothing is started";
}

TEST_F(PagerTest, StayOnTopTogglesWithTwoCensusesAndThePagerStaysShown) {
    TTavrinthForm1& form = Start();
    ASSERT_EQ(form.ListBox1Lines().Count(), 3);
    form.AlwaysonTop1->trigger();
    EXPECT_FALSE(form.AlwaysonTop1->isChecked());
    // In Qt, changing the window flags hides the widget until it is shown again, so the visibility
    // check below guards the step that shows the pager after the change.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
    // Each toggle appends two censuses of three windows: 3 + 6 = 9, and 15 after the second
    // toggle. ListBox2 must grow by the same number, since its lines are matched to ListBox1's by
    // index.
    EXPECT_EQ(form.ListBox1Lines().Count(), 9);
    EXPECT_EQ(form.ListBox2Lines().Count(), 9);
    form.AlwaysonTop1->trigger();
    EXPECT_TRUE(form.AlwaysonTop1->isChecked());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ListBox1Lines().Count(), 15);
}

TEST_F(PagerTest, APressOnTheBareSurfaceDragsThePagerAndOnAButtonClicksIt) {
    TTavrinthForm1& form = Start();
    const QPoint start = form.pos();
    // The 1-pixel strip between the two panels.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(50, 103));
    QTest::mouseMove(&form, QPoint(30, 93));
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(30, 93));
    EXPECT_EQ(form.pos(), start + QPoint(-20, -10));
    EXPECT_TRUE(Moves().empty());

    const QPoint before = form.pos();
    QTest::mouseClick(form.tsb, Qt::LeftButton);
    EXPECT_EQ(form.pos(), before);
    EXPECT_EQ(form.tsb->text(), "X");
    // A press on a panel is no drag either.
    QTest::mousePress(form.Panel2, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(form.Panel2, QPoint(20, 20));
    QTest::mouseRelease(form.Panel2, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(form.pos(), before);
}

TEST_F(PagerTest, RightClicksOpenTheRightMenus) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    struct Case {
        QWidget* widget;
        QMenu* menu;
    };
    for (const Case& c : {Case{form.Panel1, form.PopupMenu1}, Case{form.trsb, form.PopupMenu1},
                          Case{form.ListBox1->viewport(), form.PopupMenu2}}) {
        // The event is sent to the control itself with its global position, since the menu has to
        // open under the pointer. The list's event goes to its viewport, and a screen button must
        // lead to the pager's own menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                c.widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(c.widget, &event);
        Settle();
        EXPECT_TRUE(c.menu->isVisible()) << c.widget->objectName().toStdString();
        EXPECT_EQ(c.menu->pos(), c.widget->mapToGlobal(QPoint(5, 5)));
        // An open popup would keep the input and could hide a failure in the next row, so each
        // menu is closed before the next is asked for.
        c.menu->close();
        Settle();
    }
}

TEST_F(PagerTest, AboutBoxIsMadeOnceAndShownModally) {
    TTavrinthForm1& form = Start();
    EXPECT_EQ(form.Aboutdlg(), nullptr);
    TAboutdlg* seen[2] = {nullptr, nullptr};
    for (TAboutdlg*& box : seen) {
        // Scheduled before the command, because About1 blocks in the dialog's own event loop: the
        // timer fires in there, looks at the box and presses OK, and only then does trigger()
        // return. box is a reference into seen, so each round stores its own pointer.
        QTimer::singleShot(50, &form, [&] {
            box = form.Aboutdlg();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            box->OKBtnClick();
        });
        form.About1->trigger();  // returns once the box is closed
        EXPECT_FALSE(form.Aboutdlg()->isVisible());
    }
    // The same pointer in both rounds means that the dialog made the first time was kept, hidden
    // and shown again.
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(PagerTest, ScreenSaverCommandRunsTheConfiguredSaver) {
    TTavrinthForm1& form = Start();
    form.ScreenSaver1->trigger();
    EXPECT_EQ(boxes_.messages,
              std::vector<std::string>{"Screen saver not configured. Please do this first"});
    // Written while the pager is running, which shows that the command reads the file each time it
    // is chosen and not at start. The line is passed on with "start " in front.
    WriteSettings("scrsve.dat", "/usr/bin/xscreensaver-demo\r\n");
    form.ScreenSaver1->trigger();
    EXPECT_EQ(desk_.CallsOf("WinExec"),
              std::vector<std::string>{"WinExec(start /usr/bin/xscreensaver-demo,6)"});
}

}  // namespace
}  // namespace tav::test
