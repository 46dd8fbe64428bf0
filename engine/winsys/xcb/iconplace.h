// The manager's icons as the hiding place, where it has no desktop to spare and holds moves off
// the display back: a window hidden is iconified (ICCCM), and a map request brings it back.
#pragma once

#include <functional>

#include "engine/winsys/xcb/hidingplace.h"

namespace tav {

class IconPlace : public HidingPlace {
  public:
    // userDesktops: the user's number of desktops as last read, for the record.
    IconPlace(HidingContext& context, std::function<std::uint32_t()> userDesktops)
        : context_(context), userDesktops_(std::move(userDesktops)) {}

    // Tried once per manager: recorded before the first window is iconified (as a desktop is
    // before it is asked for), then `window` iconified and mapped again, which must bring it
    // back exactly where it was.
    bool Ensure(xcb_window_t window) override;
    void Hide(xcb_window_t window, const HidingState& s) override;
    void Show(xcb_window_t window, const HidingState& s) override;
    void ManagerChanged() override {
        tried_ = false;
        inUse_ = false;
    }
    // Nothing of the manager to undo: the windows came back by their map requests.
    bool Close() override { return false; }

    // Whether the manager's icons are the hiding place.
    bool InUse() const { return inUse_; }

  private:
    // Iconifies `window` and maps it again; true when it came back exactly where it was.
    bool RoundTrip(xcb_window_t window);
    bool WaitForState(xcb_window_t window, std::uint32_t state);
    void SendIconify(xcb_window_t window);

    HidingContext& context_;
    std::function<std::uint32_t()> userDesktops_;
    bool tried_ = false;
    bool inUse_ = false;
};

}  // namespace tav
