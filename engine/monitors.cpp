// The pager's monitor and the rectangles on it.
#include "engine/monitors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace tav {

namespace {

// Turns the window system's monitors into the pager's monitor and the rectangles that follow from
// it. FindPagerMonitor runs the chain: UsableMonitors cuts the monitors to the display and leaves
// at least one, ChooseMonitor picks an index from the wanted text, and MonitorWorkArea narrows
// that monitor to the work area. Nothing is kept between calls, so a result holds only for the
// monitors reported at that moment.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
        s.remove_suffix(1);
    }
    return s;
}

bool SameInAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

Rect Intersection(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Without an overlap the right edge falls left of the left edge; pulling it back makes the
    // width zero instead of negative. Spans 0..100 and 150..200 give left 150 and right 100, which
    // becomes 150.
    if (r.right < r.left) {
        r.right = r.left;
    }
    if (r.bottom < r.top) {
        r.bottom = r.top;
    }
    return r;
}

bool IsEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

std::vector<Monitor> UsableMonitors(std::vector<Monitor> monitors, int width, int height) {
    const Rect display{0, 0, width, height};
    for (Monitor& m : monitors) {
        m.rect = Intersection(m.rect, display);
    }
    // This has to follow the cut, since a monitor wholly off the display only becomes empty
    // through it.
    std::erase_if(monitors, [](const Monitor& m) { return IsEmpty(m.rect); });
    if (monitors.empty()) {
        return {Monitor{"", display, true}};
    }
    // Checked after the dropping, because the monitor marked primary may have been one of those
    // removed.
    if (std::none_of(monitors.begin(), monitors.end(),
                     [](const Monitor& m) { return m.primary; })) {
        monitors.front().primary = true;
    }
    return monitors;
}

std::size_t PrimaryMonitor(const std::vector<Monitor>& monitors) {
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    return primary != monitors.end() ? static_cast<std::size_t>(primary - monitors.begin()) : 0;
}

std::size_t ChooseMonitor(const std::vector<Monitor>& monitors, std::string_view wanted) {
    wanted = Trim(wanted);
    if (wanted.empty()) {
        return PrimaryMonitor(monitors);
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].name == wanted) {
            return i;
        }
    }
    // A second pass rather than a looser first one, so that an exact name later in the list wins
    // over an earlier one differing in case.
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (SameInAnyCase(monitors[i].name, wanted)) {
            return i;
        }
    }
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
    // The number must use up the whole text: with two monitors "1" gives index 1, while "1x" stops
    // early and "2" is past the end, and both fall back to the primary monitor.
    if (error == std::errc() && end == wanted.data() + wanted.size() && index < monitors.size()) {
        return index;
    }
    return PrimaryMonitor(monitors);
}

Rect MonitorWorkArea(const Rect& monitor, const Rect& workArea) {
    const Rect part = Intersection(monitor, workArea);
    return IsEmpty(part) ? monitor : part;
}

std::vector<Rect> CentredOnEach(const std::vector<Monitor>& monitors, int width, int height) {
    std::vector<Rect> places;
    places.reserve(monitors.size());
    for (const Monitor& m : monitors) {
        // The spare width is split in two and turns negative for a larger picture: width 1200 on a
        // monitor from 0 to 1000 gives left -100 and right 1100.
        const int left = m.rect.left + (m.rect.right - m.rect.left - width) / 2;
        const int top = m.rect.top + (m.rect.bottom - m.rect.top - height) / 2;
        places.push_back({left, top, left + width, top + height});
    }
    return places;
}

PagerMonitor FindPagerMonitor(WindowSystem& ws, std::string_view wanted) {
    const std::vector<Monitor> monitors =
        UsableMonitors(ws.Monitors(), ws.DisplayWidth(), ws.DisplayHeight());
    // The index is in range because UsableMonitors never returns an empty list.
    const Rect monitor = monitors[ChooseMonitor(monitors, wanted)].rect;
    return {monitor, MonitorWorkArea(monitor, ws.WorkArea())};
}

}  // namespace tav
