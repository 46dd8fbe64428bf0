// What the Hider and its hiding places share: the manager's supported atoms, the record of the
// place in use, and the wait for a window's property.
#include "engine/winsys/xcb/hidingplace.h"

#include <algorithm>
#include <thread>

#include "engine/winsys/xcb/hiderwaits.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

void HidingContext::ReadSupported() {
    // Emptied before the read, so that with no manager, a lost connection or a failed reply
    // Supports says no to each atom instead of answering from the former manager's list.
    supported_.clear();
    if (x_.Connected() && x_.Manager() != 0) {
        const auto r = x_.Await(
            xcb_get_property_reply,
            xcb_get_property(x_.Get(), 0, x_.Root(), x_.Atoms().supported, XCB_ATOM_ATOM, 0, 4096));
        if (r && r->format == 32) {
            const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
            // The length comes in bytes and an atom takes four: 40 bytes give 10 atoms.
            supported_.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
        }
    }
}

bool HidingContext::Supports(xcb_atom_t atom) const {
    return std::find(supported_.begin(), supported_.end(), atom) != supported_.end();
}

void HidingContext::Record(const std::optional<HidingDesktopRecord>& desktop) {
    if (!desktop && !recorded_) {
        return;  // never the record of another program
    }
    // Follows what was last kept, so a second removal in a row returns above without touching the
    // record.
    recorded_ = desktop.has_value();
    record_.KeepHidingDesktop(desktop);
}

bool HidingContext::WaitForValue(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                                 std::uint32_t value) {
    // Counted on the steady clock, so a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto until = std::chrono::steady_clock::now() + kDesktopChangedWithin;
    while (std::chrono::steady_clock::now() < until) {
        const auto r = x_.Await(xcb_get_property_reply,
                                xcb_get_property(x_.Get(), 0, window, atom, type, 0, 1));
        if (!r) {
            return false;  // gone
        }
        // A property that is not set yet, or has another type, comes back with length 0 and is
        // simply asked for again.
        if (xcb_get_property_value_length(r.get()) == 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(r.get())) == value) {
            return true;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return false;
}

}  // namespace tav
