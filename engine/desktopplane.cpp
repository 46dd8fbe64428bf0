// The plane of the nine screens laid over nine desktops.
#include "engine/desktopplane.h"

#include "engine/layout.h"

namespace tav {

namespace {

Rect Shifted(const Rect& r, int dx, int dy) {
    return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

Rect PlaneRectOnDesktop(int desktop, const Rect& place, int shown, int W, int H) {
    const int unit = LayoutUnit(W, H);
    // Tested before home: with screen 5 shown, desktop 4 must stay on the display and not be
    // parked. A desktop number outside 0..8 also leaves the place as it is.
    if (desktop == shown - 1 || desktop < 0 || desktop > 8) {
        return place;
    }
    if (desktop == kHomeDesktop) {
        return Shifted(place, -ParkingDistance(unit), 0);
    }
    const auto [dx, dy] = BringInOffset(desktop + 1, unit);
    return Shifted(place, -dx, -dy);
}

// Undoes PlaneRectOnDesktop by adding the shifts that it subtracts.
std::optional<DesktopPlace> DesktopPlaceOf(const Rect& plane, int shown, int W, int H) {
    const int unit = LayoutUnit(W, H);
    const int cls = ClassValue(ClassifyRect(plane, W, H, unit));
    // Class 5 means on the display, whichever screen is shown: with shown = 3 the window goes to
    // desktop 2, place unchanged.
    if (cls == 5) {
        return DesktopPlace{shown - 1, plane};
    }
    if (cls == kClassParked) {
        return DesktopPlace{kHomeDesktop, Shifted(plane, ParkingDistance(unit), 0)};
    }
    if (cls < 1 || cls > 9) {
        return std::nullopt;
    }
    const auto [dx, dy] = BringInOffset(cls, unit);
    return DesktopPlace{cls - 1, Shifted(plane, dx, dy)};
}

}  // namespace tav
