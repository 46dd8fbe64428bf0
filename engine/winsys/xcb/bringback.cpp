// Checking that a window brought back shows, and bringing it back another way where not.
#include "engine/winsys/xcb/bringback.h"

#include <thread>

#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(5);
// How long each other way is given to show the window (managers that answer a map request or
// an activation did so within a few milliseconds).
constexpr auto kEachWayWithin = std::chrono::milliseconds(500);

}  // namespace

bool Viewable(XcbConnection& x, xcb_window_t window) {
    const auto a =
        x.Await(xcb_get_window_attributes_reply, xcb_get_window_attributes(x.Get(), window));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool WaitUntilViewable(XcbConnection& x, xcb_window_t window, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (Viewable(x, window)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
}

bool BringBack(XcbConnection& x, xcb_window_t window, bool canActivate) {
    xcb_map_window(x.Get(), window);
    x.Flush();
    if (WaitUntilViewable(x, window, kEachWayWithin)) {
        return true;
    }
    if (!canActivate) {
        return false;
    }
    // Source 2: a pager asks, as a taskbar's click does.
    x.SendRootMessage(window, x.Atoms().activeWindow, {2, XCB_CURRENT_TIME, 0});
    x.Flush();
    return WaitUntilViewable(x, window, kEachWayWithin);
}

}  // namespace tav
