// Closing every dialog and menu of the program, now and as they show.
#include "pager/dialogcloser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace tav {

namespace {

// Ends a dialog's showing: a modal one returns from its exec() with Rejected.
void EndDialog(QDialog* dialog) {
    dialog->done(QDialog::Rejected);
}

}  // namespace

void DialogCloser::CloseAll() {
    if (!closing_) {
        closing_ = true;
        qApp->installEventFilter(this);
    }
    // Menus first: a popup holds the input grab and would outlive the dialogs under it.
    for (int guard = 0; guard < 16 && QApplication::activePopupWidget() != nullptr; ++guard) {
        QApplication::activePopupWidget()->close();
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            EndDialog(dialog);
        }
    }
}

bool DialogCloser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && dialog->isWindow()) {
            // Once it has shown and its exec() waits; ending it inside its own show would leave
            // exec() to start a loop that nothing ends.
            // The dialog is the call's context: a dialog gone by then takes no call.
            QTimer::singleShot(0, dialog, [dialog] {
                if (dialog->isVisible()) {
                    EndDialog(dialog);
                }
            });
        } else if (auto* menu = qobject_cast<QMenu*>(watched)) {
            QTimer::singleShot(0, menu, [menu] { menu->close(); });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tav
