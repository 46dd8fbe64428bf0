// Keeping the stacking order of windows that leave the display and come back. A manager may
// raise a window that changes desktop, is mapped from an icon or is maximized again (openbox
// raises each window sent to another desktop, marco the one it maximizes), so windows brought
// back that way would come back in another order than the one they left in. The keeper
// remembers where each window stood when it left and, once the windows of one switch are back,
// asks the manager to stack them in that order again.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tav {

class XcbConnection;

class StackKeeper {
  public:
    explicit StackKeeper(XcbConnection& x) : x_(x) {}

    // `window` leaves the display; it stood `fromTop` places below the topmost window of census
    // number `census`. A window that left with a later census counts as above one that left
    // earlier.
    void Leaves(xcb_window_t window, std::uint64_t census, int fromTop);
    // `window` comes back onto the display. `disturbing`: by a way on which the manager may
    // restack it (from its hiding desktop or icon, maximized again or not).
    void Arrives(xcb_window_t window, bool disturbing);
    // Once the requests that bring the windows back have been sent: restacks the windows that
    // came back since the last census, bottom first, each right above the one that left just
    // below it, when one of them came back by a disturbing way, in the way the manager takes.
    enum class Way {
        RestackMessage,  // the manager lists _NET_RESTACK_WINDOW
        // The same message for a manager that stacks the window right above the sibling
        // whatever the detail says (compiz)
        RestackAbove,
        Activate,  // else it lists _NET_ACTIVE_WINDOW
        None,      // else none is sent
    };
    void Restack(Way way);
    // A census starts: the windows brought back before it are settled, and whatever the user
    // does to their stacking from now on is the user's.
    void CensusTaken();
    // The window has ended.
    void Forget(xcb_window_t window);

  private:
    struct Rank {
        std::uint64_t census = 0;
        int fromTop = 0;
        bool operator<(const Rank& o) const {
            return census != o.census ? census < o.census : fromTop > o.fromTop;
        }
    };
    XcbConnection& x_;
    // Where each window stood when it last left the display.
    std::unordered_map<xcb_window_t, Rank> left_;
    // The windows back since the last census, in the order they came.
    std::vector<xcb_window_t> back_;
    bool pending_ = false;    // a window came back since the last restack
    bool disturbed_ = false;  // one of back_ came back by a disturbing way
};

}  // namespace tav
