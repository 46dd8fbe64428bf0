// The pager's places, counted from the edges of the area it is given.
#include "pager/core/placement.h"

#include <algorithm>

namespace tav {

namespace {

constexpr int kCornerRightGap = 5;
constexpr int kCornerBottomGap = 56;
constexpr int kWideLeft = 100;

}  // namespace

PagerPlace CornerPosition(const Rect& area, int width, int height) {
    return {area.right - width - kCornerRightGap, area.bottom - height - kCornerBottomGap};
}

int WideLeft(const PagerMonitor& on, int width) {
    return std::max(on.monitor.left, std::min(on.area.left + kWideLeft, on.monitor.right - width));
}

PagerPlace WidePosition(const PagerMonitor& on, int width, int height) {
    return {WideLeft(on, width), CornerPosition(on.area, width, height).y};
}

}  // namespace tav
