// The pager window on FakeDesktop at 640 by 480 as it starts: every component's name, place and
// caption, the menus, the first showing, unreadable settings files and the start-up programs.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

TEST_F(PagerTest, EveryComponentHasItsNamePlaceAndCaption) {
    TTavrinthForm1& form = Create();
    EXPECT_EQ(form.objectName(), "TavrinthForm1");
    struct Place {
        const char* name;
        QRect rect;
        // Null where no caption is checked. Give one only to a QPushButton, because the test casts
        // the widget without checking its type.
        const char* caption;
    };
    // Neighbouring screen buttons share one pixel of border: tlsb covers 4 to 36 across and tsb
    // starts at 36, and the top row covers 3 to 33 down while the next starts at 33.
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
            EXPECT_EQ(static_cast<QPushButton*>(widget)->text(), QString::fromLatin1(p.caption))
                << p.name;
        }
    }
    for (const char* hidden : {"ListBox2", "ListBox3", "ListBox4", "ssrunlist"}) {
        auto* list = form.findChild<QListWidget*>(QString::fromLatin1(hidden));
        ASSERT_NE(list, nullptr) << hidden;
        // The form is not shown yet, so isVisible() would be false for its other children too.
        // isHidden() is true only for a child that stays away when the form appears.
        EXPECT_TRUE(list->isHidden()) << hidden;
    }
    for (const char* hidden : {"Quitbutton", "listbutton"}) {
        auto* button = form.findChild<QPushButton*>(QString::fromLatin1(hidden));
        ASSERT_NE(button, nullptr) << hidden;
        EXPECT_TRUE(button->isHidden()) << hidden;
    }
    EXPECT_EQ(form.Quitbutton->text(), "&Close");
    EXPECT_EQ(form.listbutton->text(), "&View List");
    // The form is 132 high, so this list lies below its lower edge: out of sight without being
    // hidden.
    EXPECT_GE(form.findChild<QListWidget*>("backdroplist")->y(), 132);
    EXPECT_EQ(form.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(form.ListBox1->dragEnabled());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.windowTitle().isEmpty());
    EXPECT_TRUE(form.Panel1->font().bold());
    // QFontInfo describes the font that was really found, while the QFont itself would only repeat
    // what was asked for.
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
    // Turns each action into "name text", with a dash for a separator and a mark only for a
    // checkable item, such as "Clock1 &Clock [x]". Comparing the whole vector then checks order,
    // names, captions and marks at once.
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
    // Stops the test on a wrong size, since the lines below index both actions directly.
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
    // Keeps the index i within the actions; subs must stay in the menu's own order, as the two are
    // compared position by position.
    ASSERT_EQ(form.AddTo1->actions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form.AddTo1->actions()[i]->menu(), subs[i].menu);
        EXPECT_EQ(subs[i].menu->objectName(), subs[i].name);
        EXPECT_EQ(subs[i].menu->title(), subs[i].title);
        EXPECT_EQ(items(subs[i].menu), subs[i].items) << subs[i].name;
    }
}

TEST_F(PagerTest, FirstShowingCountsTheWindowsAndRestsInTheCorner) {
    TTavrinthForm1& form = Create();
    // Before the first showing: the design width, height 132, corner of the design width.
    EXPECT_EQ(form.geometry(), QRect(640 - 460 - 5, 480 - 132 - 56, 460, 132));
    // Building the form counts no windows; the census comes with the first showing.
    EXPECT_EQ(form.ListBox1Lines().Count(), 0);
    // The spy must be connected before show(), or it would miss the activation it is there to
    // count.
    QSignalSpy activated(&form, &TTavrinthForm1::Activated);
    form.show();
    Settle();
    EXPECT_EQ(activated.count(), 1);
    // Narrowing from 460 to 112 moves the left edge from 175 to 640 - 112 - 5 = 523, so the gap of
    // 5 at the right stays. The height is unchanged, and so is the top at 480 - 132 - 56 = 292.
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    EXPECT_EQ(form.ListBox1Lines().ToVector(),
              (std::vector<std::string>{"5 Editor", "3 Mail", "m Far away"}));
    EXPECT_EQ(form.ListBox2Lines().Get(1), "3,1003@1100,-950,1500,-600,");
    // The home button swaps its caption 5 for the X that marks the shown screen.
    EXPECT_EQ(form.msb->text(), "X");
    // With the focus here a plain L opens the window list; in ListBox1 the letter would go to the
    // list's own search.
    EXPECT_EQ(form.focusWidget(), form.Panel1);
}

struct StartupCase {
    const char* name;
    // Both the file taken away and the end of the path that the error text must name.
    const char* missing;
    bool backdropRead;
};

TEST_F(PagerTest, AnUnreadableSettingsFileIsReportedAndThePagerStillOpens) {
    // The first row leaves backdrop.dat in place and still expects no wallpaper lines: a failure
    // on progl1.dat ends the reading before backdrop.dat gets its turn.
    const StartupCase cases[] = {
        {"no progl1.dat", "progl1.dat", false},
        {"no backdrop.dat", "backdrop.dat", false},
    };
    for (const StartupCase& c : cases) {
        desk_ = FakeDesktop(640, 480);
        // The framework calls SetUp once per test, but each round here needs a fresh start, so it
        // is called again by hand. The file can only be removed after it and must be gone before
        // Start() reads the settings.
        SetUp();
        RemoveSettings(c.missing);
        // Without this the second round would still hold the errors of the first, and the exact
        // comparison with a single error would fail.
        boxes_ = {};
        desk_.ClearCalls();
        Start();
        const std::string path = dir_.path().toStdString() + "/" + c.missing;
        EXPECT_EQ(boxes_.errors, std::vector<std::string>{"Cannot open file " + path}) << c.name;
        EXPECT_TRUE(form_->isVisible()) << c.name;
        EXPECT_EQ(form_->BackdropLines().Count(), 0) << c.name;
        // Without wallpaper lines no switch happens.
        QTest::mouseClick(form_->trsb, Qt::LeftButton);
        // Only the last error is compared, because the one about the file is still in front of it.
        EXPECT_EQ(boxes_.errors.back(), "List index out of bounds") << c.name;
        // The missing wallpaper line must be noticed before the first window moves, so that the
        // failed click leaves no switch half done.
        EXPECT_TRUE(Moves().empty()) << c.name;
        // The form goes before the next round replaces the desktop it was started on.
        form_.reset();
    }
}

TEST_F(PagerTest, StartUpProgramsRunBeforeTheFirstShowing) {
    WriteSettings("progl1.dat", "xterm -e top\r\nmissing.exe\r\nnever.exe\r\n");
    // Must be scripted before Create(), which already runs the programs. The result 2 makes this
    // start fail as a file not found.
    desk_.ScriptWinExec("missing.exe", 2);
    TTavrinthForm1& form = Create();
    // The first failure ends the run: never.exe, third in the file, is not even tried.
    EXPECT_EQ(desk_.CallsOf("WinExec"),
              (std::vector<std::string>{"WinExec(xterm -e top,6)", "WinExec(missing.exe,6)"}));
    // A program that fails to start is told as a message, not through the error box that reports
    // an unreadable file.
    EXPECT_EQ(boxes_.messages, std::vector<std::string>{"File was not found."});
    EXPECT_EQ(form.startlist(), nullptr);
    // The failed program cuts short only the start-up run; the wallpaper lines are still read,
    // unlike when progl1.dat itself cannot be opened.
    EXPECT_EQ(form.BackdropLines().Count(), 9);
}

}  // namespace
}  // namespace tav::test
