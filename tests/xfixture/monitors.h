// Monitors on the fixture's Xvfb, as `xrandr --setmonitor` makes them: RandR 1.5 monitors that
// divide the one screen, the first taking the server's one output (so the automatic monitor of
// the whole screen goes), the others none. Xvfb tells no client of monitors set so; a real
// server's monitors change with its outputs, and it announces those. So the fixture then has
// the server announce a change of its output (the primary output unset and set again), which
// sends the output and screen notifications that plugging a display in sends.
#pragma once

#include <string>
#include <vector>

#include "tests/xfixture/xserver.h"

namespace tav::test {

struct TestMonitor {
    std::string name;
    Geometry rect;
    bool primary = false;
};

// Replaces every monitor a client defined with `monitors` (none: the automatic one of the whole
// screen again). False, with the reason in `problem`, when the server refused.
bool SetMonitors(XServer& x, const std::vector<TestMonitor>& monitors,
                 std::string* problem = nullptr);

}  // namespace tav::test
