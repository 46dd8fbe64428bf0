// The nine screens as nine desktops of the window manager: screen k is desktop k-1, and a window
// on a desktop is seen in the plane where moving windows would have put it, so that everything
// above the window system works the same either way.
#pragma once

#include <optional>

#include "engine/winsys/windowsystem.h"

namespace tav {

// The desktop of home (screen 5), the middle one of the 3x3 layout.
inline constexpr int kHomeDesktop = 4;

// Where a window that lies at `place` on the desktop of screen desktop + 1 is in the plane
// while screen `shown` is shown: on the display for the shown screen's desktop, parked to the
// left for home's while another screen is shown, in its screen's area for the others.
Rect PlaneRectOnDesktop(int desktop, const Rect& place, int shown, int displayWidth,
                        int displayHeight);

// The other way: the desktop and the place on it of a window that is to lie at `plane` while
// screen `shown` is shown. Nothing for a place out of the layout (nobody moves a window there).
struct DesktopPlace {
    int desktop = kHomeDesktop;
    Rect place;
    friend bool operator==(const DesktopPlace&, const DesktopPlace&) = default;
};
std::optional<DesktopPlace> DesktopPlaceOf(const Rect& plane, int shown, int displayWidth,
                                           int displayHeight);

}  // namespace tav
