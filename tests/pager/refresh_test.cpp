// The window list's refresh on FakeDesktop: the events that pause and resume it, what a tick
// replaces, and when its ticks wait for a switch to end.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "pagerfixture.h"

namespace tav::test {
namespace {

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
    desk_.AddWindow(1010, "New", {10, 10, 50, 50});
    form.Timer1->SetEnabled(true);
    QTest::qWait(1200);
    EXPECT_EQ(form.ListBox1Lines().ToVector(),
              (std::vector<std::string>{"5 Editor", "3 Mail", "m Far away", "5 New"}));
    EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
}

// An error in the home switch that entering the list starts ends the whole handler, so the
// refresh is not paused behind the error box.
TEST_F(PagerTest, AHomeSwitchErrorOnEnteringTheListLeavesTheRefreshRunning) {
    WriteSettings("backdrop.dat", "a\r\nb\r\nc\r\nd\r\n");
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    ASSERT_TRUE(form.Timer1->isActive());
    form.ListBox1->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_TRUE(form.Timer1->isActive());
    // With the wallpaper there, entering pauses the refresh as usual.
    form.tlsb->setFocus(Qt::TabFocusReason);
    form.BackdropLines().Add("e");
    form.ListBox1->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_EQ(boxes_.errors.size(), 1U);
    EXPECT_FALSE(form.Timer1->isActive());
}

// A switch processes messages after each step; a refresh tick that falls due then waits for
// the switch's end. Choosing a line while another screen is shown starts the home switch, and a
// refresh inside it would take away the line just chosen (the refresh stays paused after it).
TEST_F(PagerTest, ARefreshTickDueDuringASwitchKeepsTheLineJustChosen) {
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    form.CloseList1->trigger();
    Settle();
    // A tick due at every pass of the event loop, the switch's own passes among them.
    form.Timer1->setInterval(0);
    form.Timer1->SetEnabled(true);
    desk_.ClearCalls();
    form.ListBox1->item(2)->setSelected(true);
    EXPECT_FALSE(Moves().empty()) << "no home switch ran";
    EXPECT_FALSE(form.Timer1->isActive());
    std::vector<int> chosen;
    for (int i = 0; i < form.ListBox1->count(); ++i) {
        if (form.ListBox1->item(i)->isSelected()) {
            chosen.push_back(i);
        }
    }
    EXPECT_EQ(chosen, std::vector<int>{2});
}

}  // namespace
}  // namespace tav::test
