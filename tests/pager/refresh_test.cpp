// The window list's refresh on FakeDesktop: when its ticks wait for a switch to end.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "pagerfixture.h"

namespace tav::test {
namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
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
