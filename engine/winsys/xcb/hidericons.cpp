// The Hider's fallback where the manager has no desktop to spare: its icons, tried once.
#include "engine/winsys/xcb/hider.h"

#include <xcb/xcb_icccm.h>

#include <thread>

#include "engine/winsys/xcb/hiderwaits.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

bool Hider::WaitForState(xcb_window_t window, std::uint32_t state) {
    return WaitForValue(window, x_.Atoms().wmState, x_.Atoms().wmState, state);
}

void Hider::SendIconify(xcb_window_t window) {
    // ICCCM's request to iconify: the manager unmaps the window and shows its icon.
    SendRootMessage(window, x_.Atoms().wmChangeState, {XCB_ICCCM_WM_STATE_ICONIC});
}

bool Hider::IconRoundTrip(xcb_window_t window) {
    const std::optional<Rect> before = locate_ ? locate_(window) : std::nullopt;
    if (!before) {
        return false;
    }
    SendIconify(window);
    x_.Flush();
    if (!WaitForState(window, XCB_ICCCM_WM_STATE_ICONIC)) {
        xcb_map_window(x_.Get(), window);  // a late iconify is undone all the same
        x_.Flush();
        return false;
    }
    // A map request brings an iconified window back (ICCCM).
    xcb_map_window(x_.Get(), window);
    x_.Flush();
    if (!WaitForState(window, XCB_ICCCM_WM_STATE_NORMAL)) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kMeasureFor;
    while (std::chrono::steady_clock::now() < until) {
        if (locate_(window) == before) {
            return true;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return false;
}

bool Hider::EnsureHiding(xcb_window_t window) {
    if (DesktopsUsable()) {
        return EnsureHidingDesktop(window);
    }
    // A manager without desktops to use may still iconify windows, which ICCCM asks of every
    // manager: compiz lists no _NET_WM_DESKTOP, puts a window moved off the display back on it
    // whole at x = 0, and iconifies and maps a window back where it was. Only such a manager:
    // matchbox, which keeps windows full-screen and moved a dialog a few pixels, left an
    // iconified dialog unmapped.
    if (x_.Manager() == 0 || setting_ == HideMethod::Move ||
        (!movesClampedToEdge_ && setting_ != HideMethod::Desktop)) {
        return false;
    }
    return useIcons_ || TryIcons(window);
}

bool Hider::TryIcons(xcb_window_t window) {
    // Not where the manager leaves a window that it is asked to move off the display where it
    // was: such a manager lays windows out itself (tiling), and one (herbstluftwm) brought
    // iconified windows back into other tiles, some not at all.
    if ((!movesHeldBack_ && setting_ != HideMethod::Desktop) || iconsTried_) {
        return false;
    }
    iconsTried_ = true;
    // Recorded before the first window is iconified, as a desktop is before it is asked for.
    Record(HidingDesktopRecord{x_.Manager(), userDesktops_, 0, false, true});
    if (!IconRoundTrip(window)) {
        Record(std::nullopt);
        return false;
    }
    useIcons_ = true;
    haveHidingDesktop_ = true;
    return true;
}

}  // namespace tav
