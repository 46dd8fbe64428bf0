// The Hider's records on windows: the place of a hidden window and the maximized state taken off
// a window moved away, read by every census and taken only when this program can have written
// them.
#include <cstdint>

#include "engine/winsys/xcb/hider.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

namespace {

// What a hiding place holds (x, y, width, height, icon), and one more to tell a longer record.
constexpr uint32_t kPlaceValues = 6;

bool OutOfSight(const Rect& r, int width, int height) {
    return r.right <= 0 || r.bottom <= 0 || r.left >= width || r.top >= height;
}

}  // namespace

Hider::Cookies Hider::Ask(xcb_window_t w) {
    xcb_connection_t* c = x_.Get();
    const XcbAtoms& a = x_.Atoms();
    // One value more than a record holds: a longer one reads as longer (bytes_after).
    return Cookies{xcb_get_property(c, 0, w, a.tavrinthPlace, XCB_ATOM_CARDINAL, 0, kPlaceValues),
                   xcb_get_property(c, 0, w, a.netWmState, XCB_ATOM_ATOM, 0, 32),
                   xcb_get_property(c, 0, w, a.tavrinthMaximized, XCB_ATOM_CARDINAL, 0, 1),
                   xcb_get_property(c, 0, w, a.wmDesktop, XCB_ATOM_CARDINAL, 0, 1)};
}

HidingState Hider::Read(const Cookies& cookies) {
    const XcbAtoms& a = x_.Atoms();
    const auto place = x_.Await(xcb_get_property_reply, cookies.place);
    const auto state = x_.Await(xcb_get_property_reply, cookies.state);
    const auto recorded = x_.Await(xcb_get_property_reply, cookies.recorded);
    const auto desktop = x_.Await(xcb_get_property_reply, cookies.desktop);
    HidingState s;
    if (state && state->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        for (int k = 0; k < xcb_get_property_value_length(state.get()) / 4; ++k) {
            s.maximized |= v[k] == a.stateMaximizedVert   ? 1u
                           : v[k] == a.stateMaximizedHorz ? 2u
                                                          : 0u;
        }
    }
    if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) == 4) {
        s.desktop = *static_cast<const uint32_t*>(xcb_get_property_value(desktop.get()));
    }
    // One value: the manager's maximized state as it was (1 vertically, 2 horizontally).
    if (recorded && recorded->type != XCB_ATOM_NONE) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(recorded.get()));
        if (recorded->format == 32 && recorded->bytes_after == 0 &&
            xcb_get_property_value_length(recorded.get()) == 4 && v[0] >= 1 && v[0] <= 3) {
            s.recordedMaximized = v[0];
        } else {
            refusals_.Say("a maximized state of another shape on a window", "");
        }
    }
    // x, y, width, height, and a fifth value 1 for a window hidden as an icon (0 otherwise).
    if (place && place->type != XCB_ATOM_NONE) {
        const int bytes = xcb_get_property_value_length(place.get());
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(place.get()));
        const bool shaped = place->format == 32 && place->bytes_after == 0 &&
                            (bytes == 16 || (bytes == 20 && v[4] <= 1));
        // Corners and sizes as the census holds them: no value past what an int holds.
        const std::int64_t px = shaped ? static_cast<int32_t>(v[0]) : 0;
        const std::int64_t py = shaped ? static_cast<int32_t>(v[1]) : 0;
        const std::int64_t right = shaped ? px + v[2] : 0;
        const std::int64_t bottom = shaped ? py + v[3] : 0;
        if (shaped && right <= INT32_MAX && bottom <= INT32_MAX) {
            s.hidden = true;
            s.iconified = bytes == 20 && v[4] == 1;
            s.place = Rect{static_cast<int>(px), static_cast<int>(py), static_cast<int>(right),
                           static_cast<int>(bottom)};
        } else {
            refusals_.Say("a hiding place of another shape on a window", "");
        }
    }
    return s;
}

void Hider::Vet(xcb_window_t window, HidingState& s, const Rect& outer, const Rect& client,
                bool viewable, int displayWidth, int displayHeight) {
    // This run's own records count as it wrote them: whatever another client has written over
    // them since, or taken away.
    if (const auto mine = placed_.find(window); mine != placed_.end()) {
        s.hidden = true;
        s.place = mine->second.place;
        s.iconified = mine->second.icon;
    } else if (s.hidden && lastAsked_.count(window) != 0) {
        // Moved by this run, which wrote no place on it since: it lies where it was sent.
        refusals_.Say("a hiding place on a window that this pager has moved since", "");
        s.hidden = false;
        s.iconified = false;
        s.place = Rect{};
    } else if (s.hidden) {
        const std::optional<std::uint32_t> hiding = HidingDesktop();
        bool hiddenSo = false;
        if (s.iconified) {
            hiddenSo = !viewable;  // an icon of the manager is unmapped
        } else if (hiding) {
            // Taken over from a program that died, whose last requests the manager may not have
            // carried out yet: a window it was sending away still lies shown, its place off the
            // display already.
            hiddenSo = s.desktop == hiding ||
                       (desktops_.Adopted() && OutOfSight(s.place, displayWidth, displayHeight));
        } else if (s.desktop && *s.desktop != 0xFFFFFFFFu) {
            // No desktop known to hide (the record of it went): any desktop but the one shown.
            hiddenSo = *s.desktop != x_.RootCardinal(x_.Atoms().currentDesktop);
        }
        if (!InsideThePlane(s.place, displayWidth, displayHeight) ||
            !FitsTheWindow(s.place, outer, client)) {
            refusals_.Say("a hiding place outside the screens or of another size than its window",
                          "");
            s.hidden = false;
        } else if (!hiddenSo) {
            refusals_.Say("a hiding place on a window that lies where it is shown", "");
            s.hidden = false;
        }
        if (!s.hidden) {
            s.iconified = false;
            s.place = Rect{};
        }
    }
    if (const auto mine = unmaximized_.find(window); mine != unmaximized_.end()) {
        s.recordedMaximized = mine->second;
    } else if (s.recordedMaximized != 0 &&
               (s.maximized != 0 || lastAsked_.count(window) != 0 ||
                !(s.hidden || OutOfSight(outer, displayWidth, displayHeight)))) {
        // Taken off only on the way out of sight, and given back on the way in; on a window
        // this run has moved, only by this run.
        refusals_.Say("a maximized state on a window that was not moved away", "");
        s.recordedMaximized = 0;
    }
}

}  // namespace tav
