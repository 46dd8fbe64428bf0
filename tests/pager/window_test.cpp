// The pager window itself on FakeDesktop: the raise when covered, its places in the work area, the
// tray icon's clicks, bringing it forward, stay on top, dragging it by its surface, its menus,
// the about box and the screen saver command.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pager/about1.h"
#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

// A restack asks whether the pager is covered (and raises it when so) only while "Top" is on,
// as toptimer's tick does, whether the clock shows or not; once it has raised the pager,
// another restack within a second leaves the raise to the tick.
TEST_F(PagerTest, ARestackRaisesACoveredPagerAtMostOnceASecond) {
    TTavrinthForm1& form = Start();
    int asked = 0;
    bool covered = true;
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
    EXPECT_EQ(asked, 3) << "covered again right after a raise";
    form.toptimerTimer();
    EXPECT_EQ(asked, 4) << "the tick asks all the same";
    form.clocktimerTimer();
    EXPECT_EQ(asked, 4) << "the clock's tick leaves it to toptimer";
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    form.StackingChanged();
    EXPECT_EQ(asked, 5) << "a second later";
}

// The pager's places count from the work area that panels leave: its corner at activation, the
// open list's left edge and the corner again when the list closes. A change of the work area
// sends the narrow pager to its new corner and leaves the open list where it is.
TEST_F(PagerTest, ItsPlacesCountFromTheWorkArea) {
    desk_.SetWorkArea(Rect{40, 20, 600, 400});
    TTavrinthForm1& form = Start();
    EXPECT_EQ(form.geometry(), QRect(600 - 112 - 5, 400 - 132 - 56, 112, 132));
    form.CloseList1->trigger();
    EXPECT_EQ(form.geometry(), QRect(40 + 100, 400 - 132 - 56, 464, 132));
    desk_.SetWorkArea(std::nullopt);
    form.WorkAreaChanged();
    EXPECT_EQ(form.pos(), QPoint(140, 212)) << "the open list moved";
    form.CloseList1->trigger();
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    desk_.SetWorkArea(Rect{0, 0, 640, 408});
    form.WorkAreaChanged();
    EXPECT_EQ(form.geometry(), QRect(523, 220, 112, 132));
}

TEST_F(PagerTest, TrayIconRightClickOpensTheMenuNearTheCornerAndDoubleClickTogglesThePager) {
    TTavrinthForm1& form = Start();
    form.TrayIcon1Click(nullptr, Qt::LeftButton, {}, 3, 3);
    EXPECT_FALSE(form.PopupMenu1->isVisible());
    form.TrayIcon1Click(nullptr, Qt::RightButton, {}, 3, 3);
    Settle();
    EXPECT_TRUE(form.PopupMenu1->isVisible());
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
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.isVisible());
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
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                c.widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(c.widget, &event);
        Settle();
        EXPECT_TRUE(c.menu->isVisible()) << c.widget->objectName().toStdString();
        EXPECT_EQ(c.menu->pos(), c.widget->mapToGlobal(QPoint(5, 5)));
        c.menu->close();
        Settle();
    }
}

TEST_F(PagerTest, AboutBoxIsMadeOnceAndShownModally) {
    TTavrinthForm1& form = Start();
    EXPECT_EQ(form.Aboutdlg(), nullptr);
    TAboutdlg* seen[2] = {nullptr, nullptr};
    for (TAboutdlg*& box : seen) {
        QTimer::singleShot(50, &form, [&] {
            box = form.Aboutdlg();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            box->OKBtnClick();
        });
        form.About1->trigger();  // returns once the box is closed
        EXPECT_FALSE(form.Aboutdlg()->isVisible());
    }
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(PagerTest, ScreenSaverCommandRunsTheConfiguredSaver) {
    TTavrinthForm1& form = Start();
    form.ScreenSaver1->trigger();
    EXPECT_EQ(boxes_.messages,
              std::vector<std::string>{"Screen saver not configured. Please do this first"});
    WriteSettings("scrsve.dat", "/usr/bin/xscreensaver-demo\r\n");
    form.ScreenSaver1->trigger();
    EXPECT_EQ(desk_.CallsOf("WinExec"),
              std::vector<std::string>{"WinExec(start /usr/bin/xscreensaver-demo,6)"});
}

}  // namespace
}  // namespace tav::test
