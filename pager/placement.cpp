// The pager's places, counted from the edges of the area it is given.
#include "pager/placement.h"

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

int WideLeft(const Rect& area) {
    return area.left + kWideLeft;
}

}  // namespace tav
