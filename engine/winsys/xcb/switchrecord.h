// The switch record: what the switch in progress has moved and where each window belongs, kept
// on the X server (a property of the root window) so that it outlives the program that wrote it.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// A desktop of the manager that hides windows of other screens, as recorded for whoever puts
// things right after a death: the manager it belongs to (its check window), how many desktops
// the user had, which one hides, and whether it was added past the user's (and is to be removed
// again) or is the user's last one; or, where the manager has no desktop to spare, that its
// icons hide the windows instead.
struct HidingDesktopRecord {
    xcb_window_t manager = 0;
    std::uint32_t userDesktops = 0;
    std::uint32_t desktop = 0;
    bool added = false;
    bool icons = false;
    friend bool operator==(const HidingDesktopRecord&, const HidingDesktopRecord&) = default;
};

// The record is the root's _TAVRINTH_RECORD (CARDINAL/32): the keeper, a window of the writing
// connection that the server destroys when that connection ends, then window, left, top, right,
// bottom and 0 for each recorded move (1 instead of 0 for a window that stays where it lies). The
// hiding desktop in use lives beside it, as long as the desktop does (a switch home clears the
// moves, not the desktop), in _TAVRINTH_HIDING_DESKTOP (CARDINAL/32): the keeper, the manager, the
// user's desktops, the hiding desktop, and 1 when added, 2 when the manager's icons hide, 0
// otherwise. Every request is only queued, so a record kept before a step's moves (or before the
// request for one more desktop) reaches the server before any of them.
class SwitchRecord {
  public:
    explicit SwitchRecord(XcbConnection& x) : x_(x) {}
    SwitchRecord(const SwitchRecord&) = delete;
    SwitchRecord& operator=(const SwitchRecord&) = delete;

    // Replaces the record with these moves; an empty list clears it.
    void Keep(const std::vector<RecordedMove>& moves);
    // Removes the record from the display.
    void Clear();

    // Any client may write the root's properties: a record is read only when it has the type,
    // format and shape that this class writes, and no more than this many windows, so that
    // reading one never holds up a start or a signal.
    static constexpr std::size_t kMostWindows = 8192;

    // The record on this display, as this or another program kept it; nullopt when there is
    // none, or when it is not one of ours (then `Refusal()` says why).
    struct Kept {
        xcb_window_t keeper = 0;  // gone once the program that kept it has ended
        std::vector<RecordedMove> moves;
    };
    std::optional<Kept> Read();
    // Why the last read found a record it did not take; empty when it took it or found none.
    const std::string& Refusal() const { return refusal_; }
    // The keeper window (made now if it was not), for the watcher to know which record is its
    // program's.
    xcb_window_t KeeperWindow() { return Keeper(); }

    // Replaces the hiding desktop's record; nullopt removes it.
    void KeepHidingDesktop(const std::optional<HidingDesktopRecord>& desktop);
    struct KeptDesktop {
        xcb_window_t keeper = 0;
        HidingDesktopRecord desktop;
    };
    std::optional<KeptDesktop> ReadHidingDesktop();
    // From now on this record's hiding desktop is held to what this program last kept: another
    // client that overwrites or removes it on the root finds it written anew (RootDesktopChanged),
    // and `told` hears each record kept (at once of the one kept now), for a watcher to know it
    // whatever the root says after a death.
    using DesktopTold = std::function<void(const std::optional<HidingDesktopRecord>&)>;
    void HoldHidingDesktop(DesktopTold told);
    // The root's record of the hiding desktop has changed: written anew when it is no longer the
    // one this program kept (once HoldHidingDesktop was called); true when it was.
    bool RootDesktopChanged();

    // Whether the window exists on the server now (a round trip).
    bool WindowExists(xcb_window_t window);

  private:
    // The keeper window, made with the first record.
    xcb_window_t Keeper();

    void WriteHidingDesktop();

    XcbConnection& x_;
    xcb_window_t keeper_ = 0;
    std::string refusal_;
    std::optional<HidingDesktopRecord> desktopKept_;
    bool holding_ = false;
    DesktopTold told_;
};

}  // namespace tav
