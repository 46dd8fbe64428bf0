// The pager's window list: opening it, selection, keys, drag and drop, and Move To.
#include "pager/main1.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "engine/monitors.h"
#include "pager/main1_internal.h"

namespace tav {

// --- the window list ---

// A key that no control of the pager took, such as one typed on a button or on the panel:
// its letter alone clicks the button whose mnemonic it is, as it does with Alt.
void TTavrinthForm1::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // For a text such as "Close &List" this sequence is Alt+L. Its key() leaves the modifier out,
    // so it compares with the bare key of the event. A text without a mnemonic gives an empty
    // sequence, which must not be indexed.
    const QKeySequence mnemonic = QKeySequence::mnemonic(CloselistButton->text());
    if (modifiers == Qt::NoModifier && !mnemonic.isEmpty() && mnemonic[0].key() == event->key() &&
        CloselistButton->isVisible() && CloselistButton->isEnabled()) {
        event->accept();
        CloselistButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TTavrinthForm1::listbuttonClick() {
    model_.RefreshList();
}

// The blocker silences only the list widget's own signals, so handlers of its selection signals do
// not run for a change made by the program. The selection model is another object and still tells
// the view to repaint.
void TTavrinthForm1::ClearListSelection() {
    const QSignalBlocker blocker(ListBox1);
    ListBox1->clearSelection();
    // Clearing the selection leaves the current item in place, so it is reset separately.
    ListBox1->setCurrentItem(nullptr);
}

void TTavrinthForm1::CloselistButtonClick() {
    model_.ToggleList();
}

void TTavrinthForm1::ShowList(bool open) {
    if (open) {
        // The size changes first because the new left edge is computed from width(). Opening keeps
        // the top edge; closing puts both edges back in the corner.
        resize(kWideWidth, height());
        move(WideLeft(model_.Monitor(), width()), y());
    } else {
        resize(kNarrowWidth, height());
        const PagerPlace corner = CornerPosition(PlacementArea(), width(), height());
        move(corner.x, y());
        move(x(), corner.y);
    }
}

void TTavrinthForm1::ListBox1Enter() {
    model_.EnterList();
}

void TTavrinthForm1::ListBox1Exit() {
    model_.LeaveList();
}

// Called from eventFilter for a press or double click of whichever button, before the view handles
// it, so the model still finds the selection as it was before the click.
void TTavrinthForm1::ListBox1MouseDown() {
    model_.PressOnList();
}

void TTavrinthForm1::ListBox1MouseMove() {
    model_.MouseOverList();
}

bool TTavrinthForm1::IsLineSelected(int index) {
    // item() returns null for an index outside the list, which therefore counts as not selected.
    const QListWidgetItem* item = ListBox1->item(index);
    return item != nullptr && item->isSelected();
}

// Handles three kinds of watched object: the list's viewport for the mouse, the list itself for
// focus, and the nine screen buttons for drags and the wheel. Returning true ends the event here;
// false lets the watched widget handle it as well.
bool TTavrinthForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport()) {
        auto rightButton = [event] {
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        };
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                ListBox1MouseDown();
                // The right button opens the list's menu for the lines already chosen; the
                // view would otherwise select the line under the pointer and lose the rest.
                return rightButton();
            // The view never saw the right button go down, so its release is withheld too.
            case QEvent::MouseButtonRelease:
                return rightButton();
            case QEvent::MouseMove:
                ListBox1MouseMove();
                // The view still needs the move, for instance to start a drag.
                return false;
            default:
                return false;
        }
    }
    if (watched == ListBox1) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The list keeps its focus while its menu is open or another program is active;
            // only focus moving between the pager's own controls enters or leaves it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                if (event->type() == QEvent::FocusIn) {
                    ListBox1Enter();
                } else {
                    ListBox1Exit();
                }
            }
        }
        return false;
    }
    for (int screen = 1; screen <= 9; ++screen) {
        if (watched != ScreenButton(screen)) {
            continue;
        }
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
                // tlsbDragOver answers for all nine buttons, since the answer does not depend on
                // the screen.
                auto* drag = static_cast<QDragMoveEvent*>(event);
                bool accept = false;
                const QPoint at = drag->position().toPoint();
                tlsbDragOver(watched, drag->source(), at.x(), at.y(), accept);
                if (accept) {
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // An item view removes the dragged rows from itself when the drop reports a move;
                // reporting a copy leaves the lines in the list.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                // Ordered by screen number, row by row from the top left, so the index is the
                // screen less one: a drop on screen 6 takes drops[5], rsbDragDrop, which calls
                // DropOn(6).
                void (TTavrinthForm1::*const drops[])(QObject*, QObject*, int, int) = {
                    &TTavrinthForm1::tlsbDragDrop, &TTavrinthForm1::tsbDragDrop,
                    &TTavrinthForm1::trsbDragDrop, &TTavrinthForm1::lsbDragDrop,
                    &TTavrinthForm1::msbDragDrop,  &TTavrinthForm1::rsbDragDrop,
                    &TTavrinthForm1::blsbDragDrop, &TTavrinthForm1::bsbDragDrop,
                    &TTavrinthForm1::brsbDragDrop,
                };
                const QPoint at = drop->position().toPoint();
                (this->*drops[screen - 1])(watched, drop->source(), at.x(), at.y());
                return true;
            }
            // The model gets the vertical turn, positive when the wheel turns away from the user
            // and usually 120 for one notch.
            case QEvent::Wheel:
                // Disabled buttons (the shown screen's) take the wheel too.
                model_.Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
                return true;
            default:
                return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- moving windows ---

void TTavrinthForm1::ShowScreenKey(int screen) {
    model_.ShowScreenKey(screen);
}

void TTavrinthForm1::SendWindowKey(WindowHandle window, int screen) {
    model_.SendWindowKey(window, screen);
}

bool TTavrinthForm1::IsOwnWindow(WindowHandle window) {
    for (const QWidget* own : QApplication::topLevelWidgets()) {
        // internalWinId() only reports an existing native window. winId() would create one for
        // each top-level widget that has none yet, so those are skipped by the test for 0.
        if (own->internalWinId() != 0 &&
            static_cast<WindowHandle>(own->internalWinId()) == window) {
            return true;
        }
    }
    return false;
}

// The first digit in the names of these nine handlers is the target screen: Screen12Click moves to
// 1, Screen91Click to 9.
void TTavrinthForm1::Screen12Click() {
    model_.MoveTo(1);
}
void TTavrinthForm1::Screen21Click() {
    model_.MoveTo(2);
}
void TTavrinthForm1::Screen31Click() {
    model_.MoveTo(3);
}
void TTavrinthForm1::Screen41Click() {
    model_.MoveTo(4);
}
void TTavrinthForm1::Screen51Click() {
    model_.MoveTo(5);
}
void TTavrinthForm1::Screen61Click() {
    model_.MoveTo(6);
}
void TTavrinthForm1::Screen71Click() {
    model_.MoveTo(7);
}
void TTavrinthForm1::Screen81Click() {
    model_.MoveTo(8);
}
void TTavrinthForm1::Screen91Click() {
    model_.MoveTo(9);
}

void TTavrinthForm1::tlsbDragOver(QObject* /*sender*/, QObject* source, int /*x*/, int /*y*/,
                                  bool& accept) {
    // A drag from another program has a null source. The cast then yields null as well, and the
    // model is told that the drag does not come from a list.
    accept = model_.AcceptsDrag(qobject_cast<QListWidget*>(source) != nullptr);
}

// The drop handlers pass on only their screen number, so what is moved is for the model to know.
void TTavrinthForm1::tlsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(1);
}
void TTavrinthForm1::tsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(2);
}
void TTavrinthForm1::trsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(3);
}
void TTavrinthForm1::lsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(4);
}
void TTavrinthForm1::msbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(5);
}
void TTavrinthForm1::rsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(6);
}
void TTavrinthForm1::blsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(7);
}
void TTavrinthForm1::bsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(8);
}
void TTavrinthForm1::brsbDragDrop(QObject*, QObject*, int, int) {
    model_.DropOn(9);
}

}  // namespace tav
