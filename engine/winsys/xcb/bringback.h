// Whether a window brought back to the display really shows, and the other ways to bring back
// one that does not: some managers take a window back from another desktop in their properties
// but leave it unmapped (cwm: sent back to the shown desktop, it keeps WM_STATE Iconic).
#pragma once

#include <xcb/xcb.h>

#include <chrono>

namespace tav {

class XcbConnection;

// Whether `window` is mapped and all its ancestors too (false when it is gone).
bool Viewable(XcbConnection& x, xcb_window_t window);

// Waits until `window` is viewable, at most `within`; whether it became so.
bool WaitUntilViewable(XcbConnection& x, xcb_window_t window, std::chrono::milliseconds within);

// Brings back a window that a manager left unmapped on the shown desktop: a map request (the
// ICCCM way out of the iconic state), then, where the manager lists it, activation (which a
// manager honours by showing the window, as a taskbar's click does). Whether it shows.
bool BringBack(XcbConnection& x, xcb_window_t window, bool canActivate);

}  // namespace tav
