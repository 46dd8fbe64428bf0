// The pager window: placement, start, activation, close, dragging the pager and the buttons.
#include "pager/main1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "engine/monitors.h"
#include "pager/main1_internal.h"

namespace tav {

namespace {

bool IsPopupWindow(const QWindow* window) {
    const Qt::WindowType type = window->type();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::Drawer;
}

}  // namespace

void TTavrinthForm1::ErrorBoxWatch::ShowError(std::string_view message) {
    ++errorsShown_;
    try {
        boxes_.ShowError(message);
    } catch (...) {
        --errorsShown_;
        throw;
    }
    --errorsShown_;
}

void TTavrinthForm1::LookLater(int milliseconds) {
    QTimer::singleShot(milliseconds, this, [this] { model_.LookInSight(); });
}

void TTavrinthForm1::ProcessMessages() {
    QCoreApplication::processEvents();
}

Rect TTavrinthForm1::PlacementArea() {
    return model_.Monitor().area;
}

void TTavrinthForm1::SetCornerPosition() {
    placedIn_ = PlacementArea();
    move(ToQPoint(CornerPosition(placedIn_, width(), height())));
}

void TTavrinthForm1::WorkAreaChanged() {
    RunHandler(boxes_, [&] {
        if (width() < kListOpenThreshold && !manualMove_ && PlacementArea() != placedIn_) {
            SetCornerPosition();
        }
    });
}

void TTavrinthForm1::MonitorsChanged() {
    RunHandler(boxes_, [&] {
        if (manualMove_) {
            return;  // being dragged: the release leaves it where the user puts it
        }
        if (width() < kListOpenThreshold) {
            SetCornerPosition();
        } else {
            const PagerMonitor on = model_.Monitor();
            placedIn_ = on.area;
            move(ToQPoint(WidePosition(on, width(), height())));
        }
    });
}

void TTavrinthForm1::SetNativeTitleClearer(std::function<void(QWindow*)> clearer) {
    nativeTitleClearer_ = std::move(clearer);
    ClearNativeTitle();
}

void TTavrinthForm1::ClearNativeTitle() {
    if (nativeTitleClearer_ && windowHandle() != nullptr && testAttribute(Qt::WA_WState_Created)) {
        nativeTitleClearer_(windowHandle());
    }
}

// --- start, activation, close ---

void TTavrinthForm1::FormCreate() {
    // The message loop already waits for the next message when idle; nothing to install.
    Panel2->setGeometry(Panel1->x(), Panel2->y(), Panel1->width(), Panel2->height());
    resize(width(), kHeight);
    SetCornerPosition();
    model_.Create();
}

void TTavrinthForm1::FormActivate() {
    model_.Activate();
}

void TTavrinthForm1::FocusButtons() {
    Panel1->setFocus();
}

void TTavrinthForm1::ShowNarrow() {
    resize(kNarrowWidth, height());
    SetCornerPosition();
}

void TTavrinthForm1::RunFormActivate() {
    activatedOnce_ = true;
    FormActivate();
    emit Activated();
}

void TTavrinthForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ClearNativeTitle();
    if (!activatedOnce_) {
        // The first showing activates the pager even where no window manager hands it the
        // focus; a later focus-in from the same showing then finds it done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!activatedOnce_ && isVisible()) {
                    RunFormActivate();
                }
            },
            Qt::QueuedConnection);
    }
}

// Activation counts when it comes from another window of this program (a dialog, the about
// box), not when the user comes back from another program or closes one of the pager's menus.
void TTavrinthForm1::OnFocusWindowChanged(QWindow* window) {
    // A focus change that arrives only once its window is gone again says nothing either.
    if (window == nullptr || IsPopupWindow(window) || !window->isVisible() || boxes_.ErrorShown()) {
        return;
    }
    QWindow* const own = windowHandle();
    const bool fromOtherForm = lastActiveWindow_ != nullptr && lastActiveWindow_ != own;
    lastActiveWindow_ = window;
    if (window == own && fromOtherForm && activatedOnce_) {
        RunFormActivate();
    }
}

bool TTavrinthForm1::event(QEvent* event) {
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WinIdChange) {
        ClearNativeTitle();
        if (Panel3 != nullptr) {
            Panel3->Redraw();
        }
    }
    return result;
}

void TTavrinthForm1::QuitbuttonClick() {
    model_.Quit();
}

void TTavrinthForm1::FormClose() {
    model_.Gather();
}

void TTavrinthForm1::closeEvent(QCloseEvent* event) {
    if (!model_.CloseRequested()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

// --- the bare surface drags the pager ---

void TTavrinthForm1::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow* window = windowHandle();
    // A window the manager does not manage is moved by the program itself.
    manualMove_ = window == nullptr || (window->flags() & Qt::BypassWindowManagerHint) != 0 ||
                  !window->startSystemMove();
    moveOffset_ = event->globalPosition().toPoint() - pos();
}

void TTavrinthForm1::mouseMoveEvent(QMouseEvent* event) {
    if (manualMove_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - moveOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TTavrinthForm1::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        manualMove_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}
// --- the screen buttons ---

void TTavrinthForm1::ShowButton(int screen, const std::string& caption, bool enabled) {
    QPushButton* button = ScreenButton(screen);
    button->setText(QString::fromStdString(caption));
    button->setEnabled(enabled);
}

void TTavrinthForm1::SetScreenWallpaper(int index) {
    model_.SetScreenWallpaper(index);
}

void TTavrinthForm1::TLSBClick() {
    model_.ClickScreen(1);
}
void TTavrinthForm1::TSBClick() {
    model_.ClickScreen(2);
}
void TTavrinthForm1::TRSBClick() {
    model_.ClickScreen(3);
}
void TTavrinthForm1::LSBClick() {
    model_.ClickScreen(4);
}
void TTavrinthForm1::MSBClick() {
    model_.ClickScreen(5);
}
void TTavrinthForm1::RSBClick() {
    model_.ClickScreen(6);
}
void TTavrinthForm1::BLSBClick() {
    model_.ClickScreen(7);
}
void TTavrinthForm1::BSBClick() {
    model_.ClickScreen(8);
}
void TTavrinthForm1::BRSBClick() {
    model_.ClickScreen(9);
}

}  // namespace tav
