// The Hider's choice of hiding place where a move off the display does not hide: the manager's
// desktop that is never shown where its desktops can be used, else its icons.
#include "engine/winsys/xcb/hider.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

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
    return icons_.InUse() || TryIcons(window);
}

bool Hider::TryIcons(xcb_window_t window) {
    // Not where the manager leaves a window that it is asked to move off the display where it
    // was: such a manager lays windows out itself (tiling), and one (herbstluftwm) brought
    // iconified windows back into other tiles, some not at all.
    if (!movesHeldBack_ && setting_ != HideMethod::Desktop) {
        return false;
    }
    return icons_.Ensure(window);
}

}  // namespace tav
