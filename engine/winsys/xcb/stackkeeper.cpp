// Putting windows back in the stacking order they left the display in.
#include "engine/winsys/xcb/stackkeeper.h"

#include <algorithm>

#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

void StackKeeper::Leaves(xcb_window_t window, std::uint64_t census, int fromTop) {
    left_[window] = Rank{census, fromTop};
    std::erase(back_, window);
}

void StackKeeper::Arrives(xcb_window_t window, bool disturbing) {
    if (left_.count(window) == 0) {
        return;  // never seen leaving: nothing to put it back to
    }
    if (std::find(back_.begin(), back_.end(), window) == back_.end()) {
        back_.push_back(window);
    }
    pending_ = true;
    disturbed_ = disturbed_ || disturbing;
}

void StackKeeper::CensusTaken() {
    back_.clear();
    pending_ = false;
    disturbed_ = false;
}

void StackKeeper::Forget(xcb_window_t window) {
    left_.erase(window);
    std::erase(back_, window);
}

void StackKeeper::Restack(Way way) {
    if (!pending_) {
        return;
    }
    pending_ = false;
    if (!disturbed_ || back_.size() < 2 || !x_.Connected() || way == Way::None) {
        return;  // moves alone leave the stacking as it was
    }
    std::vector<xcb_window_t> order = back_;
    std::stable_sort(order.begin(), order.end(),
                     [this](xcb_window_t a, xcb_window_t b) { return left_.at(a) < left_.at(b); });
    xcb_connection_t* c = x_.Get();
    // A dialog goes with the window it belongs to: managers keep it right above that one and
    // restack it with it, so a restack of its own would tear it from there.
    std::vector<xcb_get_property_cookie_t> owners;
    owners.reserve(order.size());
    for (const xcb_window_t w : order) {
        owners.push_back(
            xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1));
    }
    std::vector<xcb_window_t> own;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto r = x_.Await(xcb_get_property_reply, owners[i]);
        const bool belongs =
            r && r->format == 32 && xcb_get_property_value_length(r.get()) == 4 &&
            std::find(order.begin(), order.end(),
                      *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()))) !=
                order.end();
        if (!belongs) {
            own.push_back(order[i]);
        }
    }
    order = std::move(own);
    if (order.size() < 2) {
        return;
    }
    auto send = [&](xcb_window_t window, xcb_atom_t type, std::uint32_t d1, std::uint32_t d2) {
        x_.SendRootMessage(window, type, {2 /* a pager asks */, d1, d2});
    };
    switch (way) {
        case Way::RestackMessage:
            // From the top down, each right below the one above it: the topmost stays where
            // the manager put it. Below rather than Above: fluxbox stacks the window below the
            // sibling whatever the detail says.
            for (std::size_t i = order.size() - 1; i-- > 0;) {
                send(order[i], x_.Atoms().restackWindow, order[i + 1], XCB_STACK_MODE_BELOW);
            }
            return;
        case Way::RestackAbove:
            // From the bottom up, each right above the one below it: the bottom one stays.
            for (std::size_t i = 1; i < order.size(); ++i) {
                send(order[i], x_.Atoms().restackWindow, order[i - 1], XCB_STACK_MODE_ABOVE);
            }
            return;
        case Way::Activate:
            // Marco takes no restack message and ignores a window's own stacking requests
            // while another application is active (the pager, just clicked), but raises a
            // window a pager activates: from the bottom up, the topmost is active at the end.
            for (const xcb_window_t w : order) {
                send(w, x_.Atoms().activeWindow, XCB_CURRENT_TIME, 0);
            }
            return;
        case Way::None:
            // A window's own stacking request is no way here: evilwm applies such a request
            // as a move too (a pixel off, and the maximized window no longer hidden).
            return;
    }
}

}  // namespace tav
