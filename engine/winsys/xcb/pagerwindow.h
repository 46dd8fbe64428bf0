// What the pager's own window tells the window manager so that it is served alike under every
// manager: no frame, kept off taskbars and pagers, shown on every desktop, and a utility window,
// which tiling managers float and stacking managers keep with its "above" state.
#pragma once

#include <cstdint>
#include <string_view>

struct xcb_connection_t;

namespace tav {

struct XcbAtoms;

// Sets the hints on `window` (a top-level window of the screen whose root is `root`) on
// `connection` (the toolkit's own, which made the window) and flushes: the Motif hints without
// decorations, _NET_WM_WINDOW_TYPE utility, _NET_WM_DESKTOP all desktops (read by the manager
// when it takes the window on), and the skip-taskbar and skip-pager states, written into
// _NET_WM_STATE for a window not yet mapped and asked of the manager for one already shown.
// Does nothing for a null connection or window.
void SetPagerWindowHints(xcb_connection_t* connection, const XcbAtoms& atoms, std::uint32_t root,
                         std::uint32_t window);

// Whether the pager's window is best kept away from the window manager (override-redirect:
// never framed or tiled, placed by the program, raised by it when covered) under the manager
// named `manager` ("" when no EWMH manager runs), as measured: managers that frame or tile it
// whatever its hints say. `forced` (TAVRINTH_PAGER: "managed" or "unmanaged"; null or "" for
// the measured choice) wins; anything else is refused with a false `valid`.
struct PagerManaging {
    bool bypass = false;
    bool valid = true;
};
PagerManaging ChoosePagerManaging(std::string_view manager, const char* forced);

// Sends what the toolkit's connection still holds. The toolkit flushes its requests when it
// paints or reads events; an idle pager does neither (the clock is drawn on the program's own
// connection), so a raise would wait in the buffer until something else happened. Costs no
// system call when nothing waits. Does nothing for a null connection.
void FlushToolkitRequests(xcb_connection_t* connection);

}  // namespace tav
