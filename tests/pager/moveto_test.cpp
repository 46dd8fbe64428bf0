// Move To on FakeDesktop: the list's menu for the lines chosen, a right click that keeps them, and
// dragging lines onto a screen button.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <string>
#include <vector>

#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

// The right button opens the list's menu for the lines already chosen; it chooses none itself.
TEST_F(PagerTest, ARightClickOnTheListKeepsTheSelectionForMoveTo) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    form.ListBox1->item(0)->setSelected(true);  // Editor, class 5
    form.ListBox1->item(1)->setSelected(true);  // Mail, class 3
    const QPoint onFar = form.ListBox1->visualItemRect(form.ListBox1->item(2)).center();
    QTest::mousePress(form.ListBox1->viewport(), Qt::RightButton, {}, onFar);
    QTest::mouseRelease(form.ListBox1->viewport(), Qt::RightButton, {}, onFar);
    Settle();
    EXPECT_FALSE(form.Timer1->isActive()) << "a press of any button pauses the refresh";
    desk_.ClearCalls();
    form.Screen71->trigger();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"MoveWindow(1001,-900,1050,400,350,1)",
                                                 "MoveWindow(1003,-900,1050,400,350,1)"}));
}

TEST_F(PagerTest, MoveToMenuSendsTheSelectedWindows) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
    form.ListBox1->item(0)->setSelected(true);  // Editor, class 5
    form.ListBox1->item(2)->setSelected(true);  // far away, class m: stays
    desk_.ClearCalls();
    form.Screen91->trigger();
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
    EXPECT_EQ(Moves(), std::vector<std::string>{"MoveWindow(1003,100,1050,400,350,1)"});
    EXPECT_EQ(form.ListBox1Lines().ToVector(),
              (std::vector<std::string>{"5 Editor", "8 Mail", "m Far away"}));
    EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
    EXPECT_TRUE(form.Timer1->isActive());
}

}  // namespace
}  // namespace tav::test
