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
#include "pager/placement.h"

namespace tav {

// --- the window list ---

// A key that no control of the pager took, such as one typed on a button or on the panel:
// its letter alone clicks the button whose mnemonic it is, as it does with Alt.
void TTavrinthForm1::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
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
    RunHandler(boxes_, [&] {
        Timer1->SetEnabled(true);
        {
            // A refresh leaves no line chosen, whether or not any line changed.
            const QSignalBlocker blocker(ListBox1);
            ListBox1->clearSelection();
            ListBox1->setCurrentItem(nullptr);
        }
        listRefresh_.Refresh();
    });
}

void TTavrinthForm1::CloselistButtonClick() {
    RunHandler(boxes_, [&] {
        if (!ShowWindow1->isChecked()) {
            ShowWindow1->trigger();
        }
        if (!CloseList1->isChecked()) {
            resize(kWideWidth, height());
            move(WideLeft(FindPagerMonitor(ws_, monitorName_), width()), y());
            listbuttonClick();
            CloseList1->setChecked(true);
        } else {
            resize(kNarrowWidth, height());
            const QPoint corner = CornerPosition(PlacementArea(), size());
            move(corner.x(), y());
            move(x(), corner.y());
            CloseList1->setChecked(false);
            Timer1->SetEnabled(false);
        }
    });
}

void TTavrinthForm1::ListBox1Enter() {
    RunHandler(boxes_, [&] {
        msb->click();
        // The home switch runs as this handler's own step: its error ends this handler too.
        if (switchQueue_.LastSwitchFailed()) {
            return;
        }
        Timer1->SetEnabled(false);
    });
}

void TTavrinthForm1::ListBox1Exit() {
    Timer1->SetEnabled(true);
}

void TTavrinthForm1::ListBox1MouseDown() {
    Timer1->SetEnabled(false);
}

void TTavrinthForm1::ListBox1MouseMove() {
    ApplyButtonStates(CaptionsForScreen(5));
}

bool TTavrinthForm1::IsSelected(int index) const {
    const QListWidgetItem* item = ListBox1->item(index);
    return item != nullptr && item->isSelected();
}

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
            case QEvent::MouseButtonRelease:
                return rightButton();
            case QEvent::MouseMove:
                ListBox1MouseMove();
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
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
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
            case QEvent::Wheel:
                // Disabled buttons (the shown screen's) take the wheel too.
                ScreenButtonsWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
                return true;
            default:
                return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- moving windows ---

void TTavrinthForm1::MoveToScreen(int target) {
    switchQueue_.RunMove([&] { mover_->MoveTo(target, [this](int i) { return IsSelected(i); }); });
}

void TTavrinthForm1::ShowScreenKey(int screen) {
    if (screen < 1 || screen > 9) {
        return;
    }
    // A shown screen's button is disabled (home's excepted) and takes no click; nor does a
    // held key, which repeats.
    if (screen != 5 && screen == ShownScreen()) {
        return;
    }
    (this->*kScreenClicks[screen - 1])();
}

void TTavrinthForm1::SendWindowKey(WindowHandle window, int screen) {
    if (window == 0 || screen < 1 || screen > 9) {
        return;
    }
    for (const QWidget* own : QApplication::topLevelWidgets()) {
        if (own->internalWinId() != 0 &&
            static_cast<WindowHandle>(own->internalWinId()) == window) {
            return;
        }
    }
    // Where the window goes depends on the screen shown: after the switches under way.
    switchQueue_.RequestMove(
        [this, window, screen] { mover_->SendWindow(window, ShownScreen(), screen); });
}

void TTavrinthForm1::DropOnScreen(int target) {
    switchQueue_.RunMove(
        [&] { mover_->DropOnScreen(target, [this](int i) { return IsSelected(i); }); });
}

void TTavrinthForm1::Screen12Click() {
    MoveToScreen(1);
}
void TTavrinthForm1::Screen21Click() {
    MoveToScreen(2);
}
void TTavrinthForm1::Screen31Click() {
    MoveToScreen(3);
}
void TTavrinthForm1::Screen41Click() {
    MoveToScreen(4);
}
void TTavrinthForm1::Screen51Click() {
    MoveToScreen(5);
}
void TTavrinthForm1::Screen61Click() {
    MoveToScreen(6);
}
void TTavrinthForm1::Screen71Click() {
    MoveToScreen(7);
}
void TTavrinthForm1::Screen81Click() {
    MoveToScreen(8);
}
void TTavrinthForm1::Screen91Click() {
    MoveToScreen(9);
}

void TTavrinthForm1::tlsbDragOver(QObject* /*sender*/, QObject* source, int /*x*/, int /*y*/,
                                  bool& accept) {
    accept = AcceptsDrag(qobject_cast<QListWidget*>(source) != nullptr, listBox1Lines_.Count());
}

void TTavrinthForm1::tlsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(1);
}
void TTavrinthForm1::tsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(2);
}
void TTavrinthForm1::trsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(3);
}
void TTavrinthForm1::lsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(4);
}
void TTavrinthForm1::msbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(5);
}
void TTavrinthForm1::rsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(6);
}
void TTavrinthForm1::blsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(7);
}
void TTavrinthForm1::bsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(8);
}
void TTavrinthForm1::brsbDragDrop(QObject*, QObject*, int, int) {
    DropOnScreen(9);
}

}  // namespace tav
