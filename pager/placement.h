// Where the pager stands on the display: the one place that decides it, from the area that
// panels and docks leave free on the pager's monitor (engine/monitors.h).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "engine/monitors.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The pager's corner place in `area` for a pager of `size`: 5 pixels left of the area's right
// edge and 56 pixels above its bottom edge.
QPoint CornerPosition(const Rect& area, QSize size);

// The left edge of the pager widened into the window list, `width` wide: 100 pixels into the
// part of the work area on the pager's monitor, or further left as far as the monitor needs to
// hold it whole (never left of the monitor): the list opens towards the inside of its monitor.
int WideLeft(const PagerMonitor& on, int width);

// The widened pager's place: its left edge by WideLeft, its top edge as in the corner.
QPoint WidePosition(const PagerMonitor& on, QSize size);

QRect ToQRect(const Rect& r);

}  // namespace tav
