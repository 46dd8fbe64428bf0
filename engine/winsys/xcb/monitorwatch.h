// The monitors of the display on X11: RandR 1.5's monitors, or the heads of Xinerama where the
// server's RandR sees fewer (a server of several screens joined by Xinerama knows only its
// first in RandR), with RandR's notifications of a change.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/winsys/windowsystem.h"

namespace tav {

class XcbConnection;

class MonitorWatch {
  public:
    explicit MonitorWatch(XcbConnection& x) : x_(x) {}

    // Asks for RandR's notifications on the root; from then on a change of the outputs, of
    // their modes or of the monitors defined on them (xrandr --setmonitor) is heard of.
    void Watch();
    // Whether `event` is one of RandR's; if so, what Monitors() gives is read anew next time
    // and Revision() moves on.
    bool Note(const xcb_generic_event_t* event);

    // The monitors as the server describes them, in its order, each cut to a display of
    // width x height (UsableMonitors): never empty. Read once and kept until a change is heard.
    std::vector<Monitor> Monitors(int width, int height);
    std::uint64_t Revision() const { return revision_; }

  private:
    std::vector<Monitor> ReadRandr();
    std::vector<Monitor> ReadXinerama();

    XcbConnection& x_;
    bool asked_ = false;  // the extensions' presence and versions are known
    bool randr15_ = false;
    std::uint8_t randrEvents_ = 0;  // RandR's first event code; 0 without RandR
    bool xinerama_ = false;
    std::optional<std::vector<Monitor>> known_;
    std::uint64_t revision_ = 0;
};

}  // namespace tav
