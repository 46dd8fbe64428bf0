// The pager window: placement, start, activation, close, dragging the pager and switching.
#include "pager/main1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "engine/census.h"
#include "engine/monitors.h"
#include "pager/main1_internal.h"
#include "pager/placement.h"
#include "settings/launcher.h"
#include "settings/settingsfile.h"
#include "settings/wallpaper.h"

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

void TTavrinthForm1::ProcessMessages() {
    QCoreApplication::processEvents();
}

Rect TTavrinthForm1::PlacementArea() {
    return FindPagerMonitor(ws_, monitorName_).area;
}

void TTavrinthForm1::SetCornerPosition() {
    placedIn_ = PlacementArea();
    move(CornerPosition(placedIn_, size()));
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
            const PagerMonitor on = FindPagerMonitor(ws_, monitorName_);
            placedIn_ = on.area;
            move(WidePosition(on, size()));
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
    RunHandler(boxes_, [&] {
        // The message loop already waits for the next message when idle; nothing to install.
        Panel2->setGeometry(Panel1->x(), Panel2->y(), Panel1->width(), Panel2->height());
        resize(width(), kHeight);
        SetCornerPosition();
        settingsPrefix_ = SettingsPrefix(ws_);
        RunStartup(ws_, settingsPrefix_, startlist_, backdropLines_, boxes_);
    });
}

void TTavrinthForm1::FormActivate() {
    RunHandler(boxes_, [&] {
        Panel1->setFocus();
        TakeCensus(ws_, listBox1Lines_, listBox2Lines_);
        msb->setText(QStringLiteral("X"));
        resize(kNarrowWidth, height());
        SetCornerPosition();
    });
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
    RunHandler(boxes_, [&] {
        SetScreenWallpaper(4);
        close();
    });
}

bool TTavrinthForm1::GatherOnClose() {
    return RunHandler(boxes_, [&] { switcher_->Close(); });
}

void TTavrinthForm1::FormClose() {
    GatherOnClose();
}

void TTavrinthForm1::closeEvent(QCloseEvent* event) {
    // During a switch or a move the close is held; the queue closes again when the step is done.
    if (!switchQueue_.RequestClose() || !GatherOnClose()) {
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
    manualMove_ = window == nullptr || !window->startSystemMove();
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
// --- switching ---

void TTavrinthForm1::ApplyButtonStates(const ButtonStates& states) {
    for (int screen = 1; screen <= 9; ++screen) {
        const ButtonState& state = states[static_cast<std::size_t>(screen - 1)];
        QPushButton* button = ScreenButton(screen);
        button->setText(QString::fromStdString(state.caption));
        button->setEnabled(state.enabled);
    }
}

void TTavrinthForm1::SetScreenWallpaper(int index) {
    tav::SetScreenWallpaper(
        ws_, backdropLines_, index, [this] { ProcessMessages(); }, boxes_);
}

void TTavrinthForm1::RunSwitch(int screen) {
    const SetWallpaperFn wallpaper = [this](int index) { SetScreenWallpaper(index); };
    ApplyButtonStates(screen == 5 ? switcher_->ReturnHome(wallpaper)
                                  : switcher_->SwitchToScreen(screen, wallpaper));
    if (inSight_ != nullptr && inSight_->Pending()) {
        QTimer::singleShot(InSightWatch::kLookDelayMs, this,
                           [this] { RunHandler(boxes_, [&] { inSight_->Look(); }); });
    }
}

void TTavrinthForm1::UseInSightWatch(InSightWatch* watch) {
    inSight_ = watch;
    switcher_->UseInSightWatch(watch);
}

int TTavrinthForm1::ShownScreen() const {
    // While a switch runs the buttons still show where it started; the last request is where
    // the pager is going.
    if (const int destination = switchQueue_.Destination(); destination != 0) {
        return destination;
    }
    for (int screen = 1; screen <= 9; ++screen) {
        if (ScreenButton(screen)->text() == QLatin1String("X")) {
            return screen;
        }
    }
    return 5;
}

void TTavrinthForm1::ScreenButtonsWheel(int delta) {
    wheelRest_ += delta;
    while (wheelRest_ >= kWheelNotch || wheelRest_ <= -kWheelNotch) {
        // Rolling away from the user (up) goes back in reading order, towards the user onward.
        const int step = wheelRest_ > 0 ? -1 : 1;
        wheelRest_ += step * kWheelNotch;
        const int next = ShownScreen() + step;
        if (next >= 1 && next <= 9) {
            (this->*kScreenClicks[next - 1])();
        }
    }
}

void TTavrinthForm1::TLSBClick() {
    switchQueue_.RequestSwitch(1);
}
void TTavrinthForm1::TSBClick() {
    switchQueue_.RequestSwitch(2);
}
void TTavrinthForm1::TRSBClick() {
    switchQueue_.RequestSwitch(3);
}
void TTavrinthForm1::LSBClick() {
    switchQueue_.RequestSwitch(4);
}
void TTavrinthForm1::MSBClick() {
    switchQueue_.RequestSwitch(5);
}
void TTavrinthForm1::RSBClick() {
    switchQueue_.RequestSwitch(6);
}
void TTavrinthForm1::BLSBClick() {
    switchQueue_.RequestSwitch(7);
}
void TTavrinthForm1::BSBClick() {
    switchQueue_.RequestSwitch(8);
}
void TTavrinthForm1::BRSBClick() {
    switchQueue_.RequestSwitch(9);
}

}  // namespace tav
