// Which monitor the pager lives on, and the rectangles that follow from it: the part of the
// work area on that monitor, and where a picture stands on each monitor.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/winsys/windowsystem.h"

namespace tav {

// The overlap of a and b; an empty rectangle (left == right or top == bottom) when none.
Rect Intersection(const Rect& a, const Rect& b);
bool IsEmpty(const Rect& r);

// The monitors as the pager may use them: each cut to a display of width x height, the empty
// ones dropped. None left (no monitors, or none on the display): one monitor of the whole
// display. With no monitor marked primary, the first one is.
std::vector<Monitor> UsableMonitors(std::vector<Monitor> monitors, int width, int height);

// The index of the primary monitor: the first marked primary, else the first one.
std::size_t PrimaryMonitor(const std::vector<Monitor>& monitors);

// The monitor named by `wanted` (blanks around it ignored): an output name (exactly, else in
// any case), or a number counting from 0 in the monitors' order, as `xrandr --listmonitors`
// numbers them. Empty, or naming no monitor of the list: the primary one. `monitors` must not
// be empty.
std::size_t ChooseMonitor(const std::vector<Monitor>& monitors, std::string_view wanted);

// The part of the work area on `monitor`, which the pager's distances count from; the whole
// monitor when the work area leaves nothing of it (a manager that knows one monitor only).
Rect MonitorWorkArea(const Rect& monitor, const Rect& workArea);

// Where a picture of width x height stands centred on each monitor, in the monitors' order;
// a picture larger than a monitor reaches past it evenly on both sides (what lies outside the
// monitor is not shown there).
std::vector<Rect> CentredOnEach(const std::vector<Monitor>& monitors, int width, int height);

// The pager's monitor as `ws` describes it now, chosen by `wanted` (ChooseMonitor), and the part
// of the work area on it (MonitorWorkArea).
struct PagerMonitor {
    Rect monitor;
    Rect area;
};
PagerMonitor FindPagerMonitor(WindowSystem& ws, std::string_view wanted);

}  // namespace tav
