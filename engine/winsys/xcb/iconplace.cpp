// The manager's icons as the hiding place: iconified and mapped again, tried once per manager.
#include "engine/winsys/xcb/iconplace.h"

#include <xcb/xcb_icccm.h>

#include <thread>

#include "engine/winsys/xcb/hiderwaits.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

bool IconPlace::WaitForState(xcb_window_t window, std::uint32_t state) {
    const XcbAtoms& a = context_.X().Atoms();
    return context_.WaitForValue(window, a.wmState, a.wmState, state);
}

void IconPlace::SendIconify(xcb_window_t window) {
    // ICCCM's request to iconify: the manager unmaps the window and shows its icon.
    context_.X().SendRootMessage(window, context_.X().Atoms().wmChangeState,
                                 {XCB_ICCCM_WM_STATE_ICONIC});
}

bool IconPlace::RoundTrip(xcb_window_t window) {
    XcbConnection& x = context_.X();
    const std::optional<Rect> before = context_.Locate(window);
    if (!before) {
        return false;
    }
    SendIconify(window);
    x.Flush();
    if (!WaitForState(window, XCB_ICCCM_WM_STATE_ICONIC)) {
        xcb_map_window(x.Get(), window);  // a late iconify is undone all the same
        x.Flush();
        return false;
    }
    // A map request brings an iconified window back (ICCCM).
    xcb_map_window(x.Get(), window);
    x.Flush();
    if (!WaitForState(window, XCB_ICCCM_WM_STATE_NORMAL)) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kMeasureFor;
    while (std::chrono::steady_clock::now() < until) {
        if (context_.Locate(window) == before) {
            return true;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return false;
}

bool IconPlace::Ensure(xcb_window_t window) {
    if (inUse_) {
        return true;
    }
    if (tried_) {
        return false;
    }
    tried_ = true;
    // Recorded before the first window is iconified, as a desktop is before it is asked for.
    context_.Record(HidingDesktopRecord{context_.X().Manager(), userDesktops_(), 0, false, true});
    if (!RoundTrip(window)) {
        context_.Record(std::nullopt);
        return false;
    }
    inUse_ = true;
    return true;
}

void IconPlace::Hide(xcb_window_t window, const HidingState&) {
    SendIconify(window);
}

void IconPlace::Show(xcb_window_t window, const HidingState&) {
    XcbConnection& x = context_.X();
    xcb_map_window(x.Get(), window);
    xcb_delete_property(x.Get(), window, x.Atoms().tavrinthPlace);
}

}  // namespace tav
