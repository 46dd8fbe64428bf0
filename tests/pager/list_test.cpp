// The pager's window list on FakeDesktop: opening and closing it, the L key, what an activation
// does to it, coming back from the error box, and the mouse over it.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

TEST_F(PagerTest, TheListOpensToTheLeftAndClosesIntoTheCorner) {
    TTavrinthForm1& form = Start();
    form.CloseList1->trigger();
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
    QTest::qWait(300);
    EXPECT_EQ(form.width(), 464);
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));

    // With the clock hidden the corner follows the smaller height.
    form.Clock1->trigger();
    form.CloseList1->trigger();
    form.CloseList1->trigger();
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
        ASSERT_EQ(form.focusWidget(), target) << c.name;
        QTest::keyClick(target, Qt::Key_L, c.modifiers);
        QTest::qWait(300);
        EXPECT_EQ(form.width(), c.opens ? 464 : 112) << c.name;
        EXPECT_EQ(form.CloseList1->isChecked(), c.opens) << c.name;
        form_.reset();
    }
}

TEST_F(PagerTest, ActivationNarrowsTheOpenListButKeepsItsCheckMark) {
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
    ASSERT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_EQ(form.width(), 464);
    EXPECT_EQ(form.ListBox1Lines().Count(), 3);

    runModal();
    EXPECT_EQ(form.width(), 112);
    EXPECT_EQ(form.ListBox1Lines().Count(), 6);
}

TEST_F(PagerTest, MovingTheMouseOverTheListShowsTheHomeCaptionsOnly) {
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    form.CloseList1->trigger();
    desk_.ClearCalls();
    QTest::mouseMove(form.ListBox1->viewport(), QPoint(50, 30));
    Settle();
    EXPECT_EQ(Captions(), kHomeCaptions);
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(form.ListBox4Lines().Count(), 1) << "screen 3 stays shown";
}

}  // namespace
}  // namespace tav::test
