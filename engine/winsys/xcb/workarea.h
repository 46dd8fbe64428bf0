// The part of the display that panels and docks leave to other windows: the window manager's
// _NET_WORKAREA for the current desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// The work area of `desktop` out of _NET_WORKAREA's values (x, y, width, height per desktop),
// cut to a display of width by height. The first desktop's stands in when the current desktop
// is unknown or has no entry; the whole display when there are no values or what they give is
// empty on the display.
Rect WorkAreaOf(const std::vector<std::uint32_t>& values, std::optional<std::uint32_t> desktop,
                int width, int height);

// Reads _NET_WORKAREA and _NET_CURRENT_DESKTOP of the root in one round trip.
Rect ReadWorkArea(XcbConnection& x, int width, int height);

}  // namespace tav
