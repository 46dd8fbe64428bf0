// The pager's places, counted from the edges of the area it is given.
#include "pager/placement.h"

#include <algorithm>

namespace tav {

namespace {

constexpr int kCornerRightGap = 5;
constexpr int kCornerBottomGap = 56;
constexpr int kWideLeft = 100;

}  // namespace

QPoint CornerPosition(const Rect& area, QSize size) {
    return {area.right - size.width() - kCornerRightGap,
            area.bottom - size.height() - kCornerBottomGap};
}

int WideLeft(const PagerMonitor& on, int width) {
    return std::max(on.monitor.left, std::min(on.area.left + kWideLeft, on.monitor.right - width));
}

QPoint WidePosition(const PagerMonitor& on, QSize size) {
    return {WideLeft(on, size.width()), CornerPosition(on.area, size).y()};
}

QRect ToQRect(const Rect& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace tav
