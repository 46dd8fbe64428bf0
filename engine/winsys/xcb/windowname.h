// Clearing the title that a toolkit publishes on one of its own windows, so that a window meant
// to be untitled (the pager) never shows up in a census of titled windows.
#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace tav {

struct XcbAtoms;

// Sets WM_NAME and _NET_WM_NAME of `window` to the empty text on `connection` (the toolkit's
// own, which made the window) and flushes; the window manager and every census then read no
// title. The atoms are the program's table. Does nothing for a null connection or window.
void ClearWindowName(xcb_connection_t* connection, const XcbAtoms& atoms, std::uint32_t window);

}  // namespace tav
