// Clearing a window's published title.
#include "engine/winsys/xcb/windowname.h"

#include <xcb/xcb.h>

#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// Replaces each title with a value of zero length, so the property stays but holds no text. The
// UTF-8 title is skipped unless both of its atoms are known, since a request naming atom None
// would only raise an error.
void ClearWindowName(xcb_connection_t* connection, const XcbAtoms& atoms, std::uint32_t window) {
    if (connection == nullptr || window == 0) {
        return;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, nullptr);
    if (atoms.netWmName != XCB_ATOM_NONE && atoms.utf8String != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.netWmName,
                            atoms.utf8String, 8, 0, nullptr);
    }
    xcb_flush(connection);
}

}  // namespace tav
