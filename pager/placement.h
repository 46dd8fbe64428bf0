// Where the pager stands on the display: the one place that decides it, from the area that
// panels and docks leave free.
#pragma once

#include <QPoint>
#include <QSize>

#include "engine/winsys/windowsystem.h"

namespace tav {

// The pager's corner place in `area` for a pager of `size`: 5 pixels left of the area's right
// edge and 56 pixels above its bottom edge.
QPoint CornerPosition(const Rect& area, QSize size);

// The left edge of the pager widened into the window list: 100 pixels into `area`.
int WideLeft(const Rect& area);

}  // namespace tav
