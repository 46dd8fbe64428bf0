// The switch record on the root window.
#include "engine/winsys/xcb/switchrecord.h"

namespace tav {

namespace {

// A move takes six values: the window, four edges and its kind. With the keeper in front, n moves
// take 1 + 6n values, so two moves make 13. Keep and Read must agree on this layout.
constexpr std::uint32_t kValuesPerMove = 6;
// The last value of a move: what kind of record it is.
constexpr std::uint32_t kMoved = 0;
constexpr std::uint32_t kStays = 1;
constexpr std::uint32_t kDesktopValues = 5;
// More desktops than any manager offers a user.
constexpr std::uint32_t kMostDesktops = 1024;

}  // namespace

// The property is replaced as a whole, so the caller passes every move that should still be on
// record, not just the new ones.
void SwitchRecord::Keep(const std::vector<RecordedMove>& moves) {
    const xcb_atom_t atom = x_.Atoms().switchRecord;
    if (!x_.Connected() || atom == XCB_ATOM_NONE) {
        return;
    }
    if (moves.empty()) {
        Clear();
        return;
    }
    xcb_connection_t* c = x_.Get();
    std::vector<std::uint32_t> values;
    values.reserve(1 + kValuesPerMove * moves.size());
    values.push_back(Keeper());
    for (const RecordedMove& m : moves) {
        // Edges left of or above the root's origin are negative and travel as their unsigned bit
        // pattern: -1280 is stored as 4294966016, and the cast in Read turns it back into -1280.
        values.insert(
            values.end(),
            {m.window, static_cast<std::uint32_t>(m.home.left),
             static_cast<std::uint32_t>(m.home.top), static_cast<std::uint32_t>(m.home.right),
             static_cast<std::uint32_t>(m.home.bottom), m.stays ? kStays : kMoved});
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_.Root(), atom, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
}

// The id stays in keeper_ once made, so both records name the same window. The request that
// creates it is queued before the property that names it.
xcb_window_t SwitchRecord::Keeper() {
    if (keeper_ == 0) {
        // An unmapped input-only window: no census counts it, and the server destroys it the
        // moment this connection ends, which tells a watcher that the program is gone.
        xcb_connection_t* c = x_.Get();
        keeper_ = xcb_generate_id(c);
        const std::uint32_t overrideRedirect = 1;
        // The protocol demands depth 0 and border width 0 for an input-only window; other values
        // fail with BadMatch.
        xcb_create_window(c, 0, keeper_, x_.Root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    return keeper_;
}

// The value is remembered and told before the connection is looked at, so desktopKept_ and the
// listener are up to date even when nothing can be written.
void SwitchRecord::KeepHidingDesktop(const std::optional<HidingDesktopRecord>& desktop) {
    desktopKept_ = desktop;
    if (told_) {
        told_(desktop);
    }
    WriteHidingDesktop();
}

void SwitchRecord::WriteHidingDesktop() {
    const xcb_atom_t atom = x_.Atoms().hidingDesktop;
    if (!x_.Connected() || atom == XCB_ATOM_NONE) {
        return;
    }
    if (!desktopKept_) {
        xcb_delete_property(x_.Get(), x_.Root(), atom);
        return;
    }
    const HidingDesktopRecord& d = *desktopKept_;
    // With four user desktops, an added one is recorded as 4, 4, 1 after the two window ids, and
    // the user's last one as 4, 3, 0. When both flags are set, icons wins over added.
    const std::uint32_t values[kDesktopValues] = {Keeper(), d.manager, d.userDesktops, d.desktop,
                                                  d.icons   ? 2u
                                                  : d.added ? 1u
                                                            : 0u};
    xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, x_.Root(), atom, XCB_ATOM_CARDINAL, 32,
                        kDesktopValues, values);
}

void SwitchRecord::HoldHidingDesktop(DesktopTold told) {
    holding_ = true;
    told_ = std::move(told);
    if (told_) {
        told_(desktopKept_);
    }
}

// Compares before it writes: a rewrite changes the property again, and a call for that change
// finds the record equal and ends there instead of writing forever.
bool SwitchRecord::RootDesktopChanged() {
    const xcb_atom_t atom = x_.Atoms().hidingDesktop;
    if (!holding_ || !x_.Connected() || atom == XCB_ATOM_NONE) {
        return false;
    }
    // Read as it is now (a later write of ours included), one value more than a record holds.
    const auto r = x_.Await(
        xcb_get_property_reply,
        xcb_get_property(x_.Get(), 0, x_.Root(), atom, XCB_ATOM_ANY, 0, kDesktopValues + 1));
    if (!r) {
        return false;
    }
    bool same = false;
    if (!desktopKept_) {
        // With nothing kept, the root matches only when the property is absent; otherwise
        // WriteHidingDesktop deletes it.
        same = r->type == XCB_ATOM_NONE;
    } else if (r->type == XCB_ATOM_CARDINAL && r->format == 32 &&
               xcb_get_property_value_length(r.get()) == 4 * kDesktopValues) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        const HidingDesktopRecord& d = *desktopKept_;
        same = v[0] == Keeper() && v[1] == d.manager && v[2] == d.userDesktops &&
               v[3] == d.desktop &&
               v[4] == (d.icons   ? 2u
                        : d.added ? 1u
                                  : 0u);
    }
    if (same) {
        return false;
    }
    WriteHidingDesktop();
    return true;
}

// Clears and sets the same refusal_ as Read, so a caller that wants the reason must take it before
// the other read.
std::optional<SwitchRecord::KeptDesktop> SwitchRecord::ReadHidingDesktop() {
    refusal_.clear();
    const xcb_atom_t atom = x_.Atoms().hidingDesktop;
    if (!x_.Connected() || atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto r =
        x_.Await(xcb_get_property_reply,
                 xcb_get_property(x_.Get(), 0, x_.Root(), atom, XCB_ATOM_ANY, 0, kDesktopValues));
    if (!r || r->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    if (r->format != 32 || r->type != XCB_ATOM_CARDINAL || r->bytes_after != 0 ||
        xcb_get_property_value_length(r.get()) != 4 * kDesktopValues) {
        refusal_ = "a hiding desktop record of another shape";
        return std::nullopt;
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The three kinds this class writes: the desktop added past the user's, the user's last
    // one, or the manager's icons (no desktop).
    const bool added = v[4] == 1 && v[3] == v[2];
    // Desktops count from 0: of four, the last is 3 and an added one is 4. The test for at least
    // two comes first, so the subtraction cannot wrap and a user's only desktop is not accepted as
    // the hiding one.
    const bool last = v[4] == 0 && v[2] >= 2 && v[3] == v[2] - 1;
    const bool icons = v[4] == 2;
    // Zero desktops must be refused here, since 0, 0, 1 would pass as an added one.
    if (!(added || last || icons) || v[2] == 0 || v[2] > kMostDesktops) {
        refusal_ = "a hiding desktop record that names no desktop of ours";
        return std::nullopt;
    }
    return KeptDesktop{v[0], HidingDesktopRecord{v[1], v[2], v[3], v[4] == 1, v[4] == 2}};
}

// The keeper window is left alone, because the hiding desktop's record may still name it.
void SwitchRecord::Clear() {
    const xcb_atom_t atom = x_.Atoms().switchRecord;
    if (x_.Connected() && atom != XCB_ATOM_NONE) {
        xcb_delete_property(x_.Get(), x_.Root(), atom);
    }
}

std::optional<SwitchRecord::Kept> SwitchRecord::Read() {
    refusal_.clear();
    const xcb_atom_t atom = x_.Atoms().switchRecord;
    if (!x_.Connected() || atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // The request counts in 32-bit units: 1 + 6 * 8192 = 49153 values at most.
    constexpr std::uint32_t kMostValues = 1 + kValuesPerMove * kMostWindows;
    const auto r = x_.Await(xcb_get_property_reply, xcb_get_property(x_.Get(), 0, x_.Root(), atom,
                                                                     XCB_ATOM_ANY, 0, kMostValues));
    if (!r || r->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // The length is in bytes, so this count means something only for format 32, which is checked
    // before the count is used.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(r.get())) / 4;
    if (r->format != 32 || r->type != XCB_ATOM_CARDINAL) {
        refusal_ = "a switch record of another type";
        return std::nullopt;
    }
    // Bytes left over mean the property is longer than the limit; it is refused whole, not cut
    // short.
    if (r->bytes_after != 0) {
        refusal_ = "a switch record of more than " + std::to_string(kMostWindows) + " windows";
        return std::nullopt;
    }
    // 13 values pass as two moves, while 12 leave a remainder of 5 and are refused. A lone keeper
    // passes with no moves, though Keep clears the property instead of writing that.
    if (count == 0 || (count - 1) % kValuesPerMove != 0) {
        refusal_ = "a switch record of another shape";
        return std::nullopt;
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    Kept record;
    record.keeper = v[0];
    for (std::size_t i = 1; i + kValuesPerMove <= count; i += kValuesPerMove) {
        // One unknown kind refuses the whole record, including the moves already taken from it.
        if (v[i + 5] != kMoved && v[i + 5] != kStays) {
            refusal_ = "a switch record of another shape";
            return std::nullopt;
        }
        record.moves.push_back(
            {v[i],
             Rect{static_cast<std::int32_t>(v[i + 1]), static_cast<std::int32_t>(v[i + 2]),
                  static_cast<std::int32_t>(v[i + 3]), static_cast<std::int32_t>(v[i + 4])},
             v[i + 5] == kStays});
    }
    return record;
}

// False also comes back when the connection is down, so it does not prove by itself that the
// window is gone.
bool SwitchRecord::WindowExists(xcb_window_t window) {
    if (!x_.Connected()) {
        return false;
    }
    // A window that is gone answers BadWindow, which the connection's error handling ignores.
    return x_.Await(xcb_get_geometry_reply, xcb_get_geometry(x_.Get(), window)) != nullptr;
}

}  // namespace tav
