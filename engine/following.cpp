// Following the window manager's activations.
#include "engine/following.h"

#include "engine/census.h"
#include "engine/layout.h"

namespace tav {

int ScreenOfActivated(const Rect& place, int shown, int displayWidth, int displayHeight) {
    if (IsEmptyRect(place)) {
        return 0;
    }
    const int unit = LayoutUnit(displayWidth, displayHeight);
    const int cls = ClassValue(ClassifyRect(place, displayWidth, displayHeight, unit));
    if (cls == kClassParked) {
        // A parked window leads home, unless home is already the screen shown.
        return shown == 5 ? 0 : 5;
    }
    // On the display the window belongs to the screen shown, whichever it is.
    if (cls < 1 || cls > 9 || cls == 5 || cls == shown) {
        return 0;
    }
    return cls;
}

void ActivationFollower::Follow(const ManagerActivation& report) {
    if (report.hidingDesktopShown) {
        ws_.ShowUsersDesktop();
    }
    if (report.window == 0 || queue_.Busy()) {
        return;
    }
    const int screen =
        ScreenOfActivated(report.place, shownScreen_(), ws_.DisplayWidth(), ws_.DisplayHeight());
    if (screen == 0) {
        return;
    }
    // A later activation replaces one still waiting.
    waiting_ = Wait{report.window, report.place, screen, 0};
    Rect now;
    if (!ws_.GetWindowRect(report.window, now)) {
        waiting_.reset();
        return;
    }
    if (!(now == report.place)) {
        const Rect& p = report.place;
        ws_.MoveWindow(report.window, p.left, p.top, p.right - p.left, p.bottom - p.top, true);
    }
    // A window already at its place gets its switch requested within this call. Otherwise this
    // look counts as the first try, and later calls of Continue do the rest.
    Continue();
}

void ActivationFollower::Continue() {
    if (!waiting_) {
        return;
    }
    Rect now;
    // Busy is asked anew on each call, because a switch or move may have started since Follow
    // checked it.
    if (queue_.Busy() || !ws_.GetWindowRect(waiting_->window, now)) {
        waiting_.reset();
        return;
    }
    if (!(now == waiting_->place)) {
        // The count rises only on a look that finds the window elsewhere; the 50th such look drops
        // the wait without a switch.
        if (++waiting_->tries >= kWaitTries) {
            waiting_.reset();
        }
        return;
    }
    // The screen is copied out first because reset destroys the Wait; by the time the switch is
    // requested, Waiting() is already false.
    const int screen = waiting_->screen;
    waiting_.reset();
    queue_.RequestSwitch(screen);
}

}  // namespace tav
