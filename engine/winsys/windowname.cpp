// Clearing a window's published title.
#include "engine/winsys/windowname.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace tav {

// Empties the title in both its forms, WM_NAME and _NET_WM_NAME, waiting on the server once for
// the atoms.
void ClearWindowName(xcb_connection_t* connection, std::uint32_t window) {
    if (connection == nullptr || window == 0) {
        return;
    }
    static const char kNetWmName[] = "_NET_WM_NAME";
    static const char kUtf8String[] = "UTF8_STRING";
    // Both lookups are sent before either reply is awaited, so they share one round trip; sizeof -
    // 1 drops the terminating NUL (13 - 1 = 12).
    const auto nameCookie = xcb_intern_atom(connection, 0, sizeof kNetWmName - 1, kNetWmName);
    const auto utf8Cookie = xcb_intern_atom(connection, 0, sizeof kUtf8String - 1, kUtf8String);
    xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(connection, nameCookie, nullptr);
    xcb_intern_atom_reply_t* utf8 = xcb_intern_atom_reply(connection, utf8Cookie, nullptr);

    // Replacing with zero elements leaves the property present but empty, not deleted.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, nullptr);
    // A failed lookup gives null; then only WM_NAME is emptied.
    if (name != nullptr && utf8 != nullptr) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name->atom, utf8->atom, 8, 0,
                            nullptr);
    }
    std::free(name);
    std::free(utf8);
    // Without this the changes could stay in xcb's output buffer.
    xcb_flush(connection);
}

}  // namespace tav
