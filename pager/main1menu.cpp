// The pager's menu commands, dialogs, the tray icon, the clock and staying on top.
#include "pager/main1.h"

#include <QAction>
#include <QMenu>
#include <QTime>

#include "pager/about1.h"
#include "pager/main1_internal.h"
#include "settings/config.h"

namespace tav {

// --- the menu commands ---

void TTavrinthForm1::ShowWindow1Click() {
    model_.ToggleShown();
}

void TTavrinthForm1::ShowPager(bool shown) {
    if (shown) {
        show();
        // show() alone does not bring a window that is already visible above the others or give it
        // the focus.
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void TTavrinthForm1::ShowChecked(MenuEntry entry, bool checked) {
    // Indexed by the value of MenuEntry, so the order here must match the enumerators. setChecked
    // emits toggled but not triggered.
    QAction* const actions[] = {ShowWindow1, CloseList1, Clock1, AlwaysonTop1};
    actions[static_cast<int>(entry)]->setChecked(checked);
}

void TTavrinthForm1::BringForward() {
    model_.BringForward();
}

void TTavrinthForm1::ComeForward() {
    // Raising does not restore a minimized window, so that comes first.
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

namespace {

MouseButton FromQt(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return MouseButton::Other;
    }
}

}  // namespace

void TTavrinthForm1::TrayIcon1Click(QObject* /*sender*/, Qt::MouseButton button,
                                    Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
    model_.TrayClick(FromQt(button));
}

void TTavrinthForm1::PopUpMenu(int x, int y) {
    // popup() takes screen coordinates and returns at once, without waiting for a choice.
    PopupMenu1->popup(QPoint(x, y));
}

void TTavrinthForm1::TrayIcon1DblClick(QObject* /*sender*/, Qt::MouseButton button,
                                       Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
    model_.TrayDoubleClick(FromQt(button));
}

void TTavrinthForm1::Clock1Click() {
    model_.ToggleClock();
}

// Call this only when the clock line really changes, since each call shifts the window again. With
// a Panel2 20 high and the top at 500, showing moves the top to 480 and hiding brings it back to
// 500. Hiding sets the fixed height instead of subtracting, so the extra pixel added on showing
// goes too.
void TTavrinthForm1::ShowClockLine(bool shown) {
    if (shown) {
        resize(width(), height() + Panel2->height() + 1);
        move(x(), y() - Panel2->height());
    } else {
        resize(width(), kHeightWithoutClock);
        move(x(), y() + Panel2->height());
    }
}

void TTavrinthForm1::clocktimerTimer() {
    RunHandler(boxes_, [&] {
        // The time is read once so that its parts agree; separate readings around 10:59:59 could
        // show 10:00:00.
        const QTime now = QTime::currentTime();
        Panel3->SetClockText(QString::fromStdString(
            FormatLongTime(timeFormat_, now.hour(), now.minute(), now.second())));
    });
}

void TTavrinthForm1::toptimerTimer() {
    model_.TopTick();
}

bool TTavrinthForm1::RaiseIfCovered() {
    return model_.RaiseIfCovered();
}

void TTavrinthForm1::StackingChanged() {
    model_.StackingChanged();
}

void TTavrinthForm1::SetStayOnTop(bool on) {
    // Must be read before the flag changes, as the window is hidden afterwards. A pager that was
    // hidden stays hidden.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window; the pager stays shown.
    if (wasVisible) {
        show();
    }
}

void TTavrinthForm1::AlwaysonTop1Click() {
    model_.ToggleTop();
}

// Null until Configure1Click has made the dialog; the pager keeps ownership.
QWidget* TTavrinthForm1::ConfigDialog() const {
    return configDialog_.get();
}

void TTavrinthForm1::Configure1Click() {
    RunHandler(boxes_, [&] {
        // The dialog is made on first use and presented again later. The default QtConfigDialogs
        // is made only if no other was set; ownConfigDialogs_ keeps it alive behind the plain
        // pointer.
        if (!configDialog_) {
            if (configDialogs_ == nullptr) {
                ownConfigDialogs_ = std::make_shared<QtConfigDialogs>();
                configDialogs_ = ownConfigDialogs_.get();
            }
            // No parent: like the about box it belongs to the program, not to the pager.
            configDialog_ = std::make_unique<TConfigDialog>(nullptr, ws_, *configDialogs_);
        }
        configDialog_->Present();
    });
}

void TTavrinthForm1::About1Click() {
    RunHandler(boxes_, [&] {
        if (!aboutdlg_) {
            aboutdlg_ = std::make_unique<TAboutdlg>();
        }
        // exec() runs its own event loop, so this handler returns only once the box is closed,
        // while timers and other events go on.
        aboutdlg_->exec();
    });
}

void TTavrinthForm1::ScreenSaver1Click() {
    model_.RunScreenSaver();
}

}  // namespace tav
