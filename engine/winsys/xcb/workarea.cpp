// _NET_WORKAREA as the pager places itself by it.
#include "engine/winsys/xcb/workarea.h"

#include <algorithm>

namespace tav {

Rect WorkAreaOf(const std::vector<std::uint32_t>& values, std::optional<std::uint32_t> desktop,
                int width, int height) {
    const Rect display{0, 0, width, height};
    const std::size_t desktops = values.size() / 4;
    if (desktops == 0) {
        return display;
    }
    const std::size_t index = desktop && *desktop < desktops ? *desktop : 0;
    // The values are CARDINALs; a manager that wrote nonsense (an area far off the display, or
    // wider than any display) gets the whole display rather than a pager out of sight.
    const auto at = [&](std::size_t i) { return static_cast<long long>(values[index * 4 + i]); };
    const long long left = std::max<long long>(at(0), 0);
    const long long top = std::max<long long>(at(1), 0);
    const long long right = std::min<long long>(at(0) + at(2), width);
    const long long bottom = std::min<long long>(at(1) + at(3), height);
    if (left >= right || top >= bottom) {
        return display;
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
            static_cast<int>(bottom)};
}

Rect ReadWorkArea(XcbConnection& x, int width, int height) {
    if (!x.Connected() || x.Atoms().workArea == XCB_ATOM_NONE) {
        return {0, 0, width, height};
    }
    xcb_connection_t* c = x.Get();
    const XcbAtoms& atoms = x.Atoms();
    // 4 values for each of up to 64 desktops is more than any manager offers.
    const auto areaCookie =
        xcb_get_property(c, 0, x.Root(), atoms.workArea, XCB_ATOM_CARDINAL, 0, 4 * 64);
    const auto desktopCookie =
        xcb_get_property(c, 0, x.Root(), atoms.currentDesktop, XCB_ATOM_CARDINAL, 0, 1);
    const auto area = x.Await(xcb_get_property_reply, areaCookie);
    const auto current = x.Await(xcb_get_property_reply, desktopCookie);
    std::vector<std::uint32_t> values;
    if (area && area->format == 32 && area->type == XCB_ATOM_CARDINAL) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(area.get()));
        values.assign(v, v + xcb_get_property_value_length(area.get()) / 4);
    }
    std::optional<std::uint32_t> desktop;
    if (current && current->format == 32 && xcb_get_property_value_length(current.get()) == 4) {
        desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(current.get()));
    }
    return WorkAreaOf(values, desktop, width, height);
}

}  // namespace tav
