// The switch record: what the switch in progress has moved and where each window belongs, kept
// on the X server (a property of the root window) so that it outlives the program that wrote it.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// The record is the root's _TAVRINTH_RECORD (CARDINAL/32): the keeper, a window of the writing
// connection that the server destroys when that connection ends, then window, left, top, right,
// bottom for each recorded move. Every request is only queued, so a record kept before a step's
// moves reaches the server before any of them.
class SwitchRecord {
  public:
    explicit SwitchRecord(XcbConnection& x) : x_(x) {}
    SwitchRecord(const SwitchRecord&) = delete;
    SwitchRecord& operator=(const SwitchRecord&) = delete;

    // Replaces the record with these moves; an empty list clears it.
    void Keep(const std::vector<RecordedMove>& moves);
    // Removes the record from the display.
    void Clear();

    // The record on this display, as this or another program kept it; nullopt when there is
    // none (or it cannot be read).
    struct Kept {
        xcb_window_t keeper = 0;  // gone once the program that kept it has ended
        std::vector<RecordedMove> moves;
    };
    std::optional<Kept> Read();

    // Whether the window exists on the server now (a round trip).
    bool WindowExists(xcb_window_t window);

  private:
    XcbConnection& x_;
    xcb_window_t keeper_ = 0;
};

}  // namespace tav
