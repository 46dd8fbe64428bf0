// Where the pager stands on the display: the one place that decides it, from the area that
// panels and docks leave free on the pager's monitor (engine/monitors.h).
#pragma once

#include "engine/monitors.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// A top-left corner on the display.
struct PagerPlace {
    int x = 0;
    int y = 0;
    friend bool operator==(const PagerPlace&, const PagerPlace&) = default;
};

// The pager's corner place in `area` for a pager of width by height: 5 pixels left of the
// area's right edge and 56 pixels above its bottom edge.
PagerPlace CornerPosition(const Rect& area, int width, int height);

// The left edge of the pager widened into the window list, `width` wide: 100 pixels into the
// part of the work area on the pager's monitor, or further left as far as the monitor needs to
// hold it whole (never left of the monitor): the list opens towards the inside of its monitor.
int WideLeft(const PagerMonitor& on, int width);

// The widened pager's place: its left edge by WideLeft, its top edge as in the corner.
PagerPlace WidePosition(const PagerMonitor& on, int width, int height);

}  // namespace tav
