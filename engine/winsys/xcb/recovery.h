// Putting windows back after a death: the switch record that a program left on the display.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "engine/winsys/xcb/switchrecord.h"

namespace tav {

class XcbWindowSystem;

// What a recovery did.
struct Recovery {
    bool found = false;           // a dead program's record was there (and is gone now)
    int putBack = 0;              // windows of its last switch put back
    bool gathered = false;        // every window brought onto the display, as a close does
    bool removedDesktop = false;  // the desktop it had added to hide windows is gone again
};

// Puts every window of the display's switch record back as going home does, skipping windows
// that have closed, and clears the record. Where the program had added a desktop to hide the
// windows of other screens, or hid them as the manager's icons, every window comes onto the
// display instead, as a close gathers them (nothing may stay on a desktop that goes, nor
// iconified), and the added desktop is removed, leaving the user's desktops as they were; a
// hiding desktop of the user's own is taken over. With `wait`, only once the program that kept
// the records has ended: its keeper window is gone (waited for up to `wait`), so every request
// it sent before its death has been carried out and none can undo ours. Without, the caller
// knows the writer has gone (it holds the display's one-copy claim, which only the writer held).
// With `ownKeeper` (the watcher's
// program's keeper window), only that program's records count. Records of another shape,
// keepers that are no pager's, and places outside the plane or of another size than the window
// are ignored, each said once on stderr.
// With `told` (what the watcher's program told it of its hiding desktop, nullopt inside for none),
// that desktop is the one put right, whatever the root's record of it says: any client can
// overwrite that.
Recovery RecoverSwitchRecord(
    XcbWindowSystem& ws, std::optional<std::chrono::milliseconds> wait, xcb_window_t ownKeeper = 0,
    const std::optional<std::optional<HidingDesktopRecord>>& told = std::nullopt);

// The watcher's work once the program has died (engine/posix/watcher): connects to `display`
// and puts back the windows of the record that `keeper`'s program left, waiting until that
// program's connection has closed, and says on stderr what it did. Returns the watcher's exit
// status: 1 when the display is gone as well, since nothing is left to put back then.
// `told` as for RecoverSwitchRecord.
int RecoverAfterDeath(const std::string& display, xcb_window_t keeper,
                      const std::optional<std::optional<HidingDesktopRecord>>& told);

// What was done, for the line on stderr ("2 window(s) of its last switch put back, ..."); empty
// when nothing was.
std::string DescribeRecovery(const Recovery& recovery);

}  // namespace tav
