// A place of the window manager where the Hider keeps windows of other screens instead of
// moving them off the display (its desktop that is never shown, its icons), and what the Hider
// and every such place share. A new way of hiding is one class that implements HidingPlace.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/switchrecord.h"

namespace tav {

class XcbConnection;

// What hiding records on a window, read back by every census (a restart or the crash watcher
// too).
struct HidingState {
    bool hidden = false;  // on the hiding desktop; `place` is its place in the plane
    // Hidden as the manager's icon instead, where it has no desktop to spare (recorded with
    // the place: the way back is a map request, not a desktop).
    bool iconified = false;
    Rect place;
    unsigned maximized = 0;                // 1 vertically, 2 horizontally (the manager's state)
    unsigned recordedMaximized = 0;        // as taken off before a move away
    std::optional<std::uint32_t> desktop;  // the window's _NET_WM_DESKTOP, where it has one
};

// What the Hider and its places share: the connection, the running manager's name and what it
// lists in _NET_SUPPORTED, the backend's read of where a window is, and the record of the hiding
// place in use (kept in the switch record, so that a death leaves it known).
class HidingContext {
  public:
    HidingContext(XcbConnection& x, const std::string& managerName, SwitchRecord& record)
        : x_(x), managerName_(managerName), record_(record) {}

    XcbConnection& X() const { return x_; }
    const std::string& ManagerName() const { return managerName_; }

    // Read anew whenever another manager runs (nothing without one).
    void ReadSupported();
    // Whether the running manager lists `atom` in _NET_SUPPORTED.
    bool Supports(xcb_atom_t atom) const;

    // Where a window's outer rectangle really is now (nothing when it is gone, or no locator is
    // set): the backend's one-window read.
    void SetLocator(std::function<std::optional<Rect>(xcb_window_t)> locate) {
        locate_ = std::move(locate);
    }
    bool CanLocate() const { return static_cast<bool>(locate_); }
    std::optional<Rect> Locate(xcb_window_t window) const {
        return locate_ ? locate_(window) : std::nullopt;
    }

    // The record of the hiding place in use; nullopt removes it, but only one this program
    // kept (never the record of another program).
    void Record(const std::optional<HidingDesktopRecord>& desktop);

    // Waits until the first value of `window`'s property `atom` (of `type`) is `value`, asking
    // again every few milliseconds; false when it did not come in time, or the window went.
    bool WaitForValue(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type, std::uint32_t value);

  private:
    XcbConnection& x_;
    const std::string& managerName_;
    SwitchRecord& record_;
    bool recorded_ = false;
    std::vector<xcb_atom_t> supported_;
    std::function<std::optional<Rect>(xcb_window_t)> locate_;
};

// One way of keeping a window out of sight in a place of the manager. The Hider chooses the
// place, writes the window's place in the plane on it (_TAVRINTH_PLACE) before Hide, and keeps
// what it recorded; the place sends the window there and back.
class HidingPlace {
  public:
    virtual ~HidingPlace() = default;

    // Whether this place hides windows under the running manager: tried with `window` (which
    // must come back exactly as it was) the first time it is asked after the manager changed,
    // the answer kept from then on.
    virtual bool Ensure(xcb_window_t window) = 0;
    // Sends `window` there; its place is already recorded on it.
    virtual void Hide(xcb_window_t window, const HidingState& s) = 0;
    // Brings `window` (kept there, `s` as it was hidden) back to the shown desktop and deletes
    // the place recorded on it with the request that brings it.
    virtual void Show(xcb_window_t window, const HidingState& s) = 0;
    // Another manager runs (or the same one restarted): tried anew.
    virtual void ManagerChanged() = 0;
    // At the close, once every window kept there has been brought back: undoes what the place
    // changed of the manager and waits until it is undone; true once it is, false where there
    // was nothing to undo or it could not be.
    virtual bool Close() = 0;

  protected:
    HidingPlace() = default;
    HidingPlace(const HidingPlace&) = default;
    HidingPlace& operator=(const HidingPlace&) = default;
};

}  // namespace tav
