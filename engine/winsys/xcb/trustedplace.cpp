// The bounds of the places that records may name.
#include "engine/winsys/xcb/trustedplace.h"

#include <cstdio>

#include "engine/layout.h"

namespace tav {

namespace {

// The widest frame a manager puts around a client, each side (titles of large fonts included).
constexpr int kMostFrame = 64;

}  // namespace

bool InsideThePlane(const Rect& r, int width, int height) {
    const long unit = LayoutUnit(width, height);
    const long reach = ParkingDistance(static_cast<int>(unit)) + unit;
    return r.left < r.right && r.top < r.bottom && r.left >= -reach && r.right <= width + reach &&
           r.top >= -reach && r.bottom <= height + reach;
}

bool FitsTheWindow(const Rect& place, const Rect& outer, const Rect& client) {
    const long width = static_cast<long>(place.right) - place.left;
    const long height = static_cast<long>(place.bottom) - place.top;
    if (width == outer.right - outer.left && height == outer.bottom - outer.top) {
        return true;
    }
    const long clientWidth = client.right - client.left;
    const long clientHeight = client.bottom - client.top;
    return width >= clientWidth && height >= clientHeight &&
           width - clientWidth <= 2L * kMostFrame && height - clientHeight <= 2L * kMostFrame;
}

void Refusals::Say(const std::string& what, const char* where) {
    if (!what.empty() && said_.insert(what).second) {
        std::fprintf(stderr, "tavrinth: ignored %s%s%s\n", what.c_str(),
                     where[0] != '\0' ? " " : "", where);
    }
}

}  // namespace tav
