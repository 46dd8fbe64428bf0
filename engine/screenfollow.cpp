// The pager following the desktop the window system shows.
#include "engine/screenfollow.h"

namespace tav {

void ScreenFollower::Poll() {
    const int shown = ws_.DesktopShownScreen();
    if (shown == 0 || shown == seen_) {
        return;
    }
    seen_ = shown;
    if (shown != shownByPager_()) {
        requestSwitch_(shown);
    }
}

}  // namespace tav
