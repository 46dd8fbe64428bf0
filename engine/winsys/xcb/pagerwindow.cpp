// The pager window's hints to the window manager.
#include "engine/winsys/xcb/pagerwindow.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status; flag 2 says the
// decorations field holds, and 0 there asks for none.
constexpr std::uint32_t kMotifDecorationsFlag = 2;

// Managers measured to frame or tile the pager whatever its hints ask, by the name they publish.
// Without an EWMH manager the pager is left alone too: managers that publish nothing (twm, 9wm)
// frame it, and with no manager at all the difference is none.
constexpr std::string_view kFramingManagers[] = {"FVWM",      "awesome", "xmonad",   "notion",
                                                 "ratpoison", "bspwm",   "spectrwm", "dwm"};

}  // namespace

PagerManaging ChoosePagerManaging(std::string_view manager, const char* forced) {
    if (forced != nullptr && forced[0] != '\0') {
        const std::string_view f(forced);
        if (f == "managed" || f == "unmanaged") {
            return {f == "unmanaged", true};
        }
        return {false, false};
    }
    if (manager.empty()) {
        return {true, true};
    }
    const bool framing = std::find(std::begin(kFramingManagers), std::end(kFramingManagers),
                                   manager) != std::end(kFramingManagers);
    return {framing, true};
}

void SetPagerWindowHints(xcb_connection_t* connection, const XcbAtoms& atoms, std::uint32_t root,
                         std::uint32_t window) {
    if (connection == nullptr || window == 0) {
        return;
    }
    if (atoms.motifWmHints != XCB_ATOM_NONE) {
        const std::uint32_t motif[5] = {kMotifDecorationsFlag, 0, 0, 0, 0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.motifWmHints,
                            atoms.motifWmHints, 32, 5, motif);
    }
    if (atoms.windowType != XCB_ATOM_NONE && atoms.typeDialog != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.windowType,
                            XCB_ATOM_ATOM, 32, 1, &atoms.typeDialog);
    }
    if (atoms.wmDesktop != XCB_ATOM_NONE && atoms.numberOfDesktops != XCB_ATOM_NONE) {
        // On every desktop: a manager that shows the desktop where windows of other screens are
        // hidden (to activate one of them) shows the pager there too, and the user's desktops
        // all show it: written, and asked of the manager for a window already shown. Not where
        // the manager has one desktop (it hides windows as icons): ctwm, asked, left the pager
        // at its design width.
        xcb_generic_error_t* error = nullptr;
        const auto desktops =
            xcb_get_property(connection, 0, root, atoms.numberOfDesktops, XCB_ATOM_CARDINAL, 0, 1);
        xcb_get_property_reply_t* count = xcb_get_property_reply(connection, desktops, &error);
        std::free(error);
        const bool several = count != nullptr && xcb_get_property_value_length(count) == 4 &&
                             *static_cast<const std::uint32_t*>(xcb_get_property_value(count)) > 1;
        std::free(count);
        if (several) {
            const std::uint32_t allDesktops = 0xFFFFFFFFu;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.wmDesktop,
                                XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = atoms.wmDesktop;
            event.data.data32[0] = allDesktops;
            event.data.data32[1] = 2;  // source: a pager
            xcb_send_event(
                connection, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&event));
        }
    }
    if (atoms.netWmState == XCB_ATOM_NONE) {
        xcb_flush(connection);
        return;
    }
    // The toolkit writes the states it manages itself ("above" among them) when it maps the
    // window and keeps the others; these two are added to what is there.
    const xcb_atom_t skips[] = {atoms.stateSkipTaskbar, atoms.stateSkipPager};
    std::vector<xcb_atom_t> states;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atoms.netWmState, XCB_ATOM_ATOM, 0, 32),
        &error);
    std::free(error);
    if (reply != nullptr && reply->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (xcb_atom_t s : skips) {
        if (std::find(states.begin(), states.end(), s) == states.end()) {
            states.push_back(s);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.netWmState, XCB_ATOM_ATOM,
                        32, static_cast<std::uint32_t>(states.size()), states.data());
    // A shown window's states are the manager's: it is asked (source 2, a pager).
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms.netWmState;
    event.data.data32[0] = 1;  // add
    event.data.data32[1] = atoms.stateSkipTaskbar;
    event.data.data32[2] = atoms.stateSkipPager;
    event.data.data32[3] = 2;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

void FlushToolkitRequests(xcb_connection_t* connection) {
    if (connection != nullptr) {
        xcb_flush(connection);
    }
}

}  // namespace tav
