// The screen grid's distances.
#include "engine/layout.h"

#include <algorithm>

namespace tav {

int LayoutUnit(int displayWidth, int displayHeight) {
    const int side = std::max(displayWidth, displayHeight);
    const int steps = std::max(1, (side + 999) / 1000);
    return 1000 * steps;
}

std::pair<int, int> BringInOffset(int screen, int unit) {
    return {unit * (1 - ScreenColumn(screen)), unit * (1 - ScreenRow(screen))};
}

std::pair<int, int> MoveToOffset(int from, int to, int unit) {
    return {unit * (ScreenColumn(to) - ScreenColumn(from)),
            unit * (ScreenRow(to) - ScreenRow(from))};
}

char ClassifyRect(const Rect& r, int W, int H, int unit) {
    const int L = r.left;
    const int T = r.top;
    const int R = r.right;
    const int B = r.bottom;
    const bool leftInRange = -10 <= L && L <= W;
    const bool topInRange = -10 <= T && T <= H;
    // The last test that holds decides, so the order of these lines matters.
    char cls = 0;
    if (R <= 0 && B <= 0)
        cls = '1';
    if (R <= 0 && topInRange)
        cls = '4';
    if (R <= 0 && T >= H)
        cls = '7';
    if (B <= 0 && leftInRange)
        cls = '2';
    if (leftInRange && T >= -10)
        cls = '5';
    if (leftInRange && T >= H)
        cls = '8';
    if (L >= W && B <= 0)
        cls = '3';
    if (L >= W && topInRange)
        cls = '6';
    if (L >= W && T >= H)
        cls = '9';
    // Out-of-layout area: beyond 2.9 screen steps on both axes.
    if (10 * L >= 29 * unit && 10 * T >= 29 * unit)
        cls = 'm';
    // Parked home windows: right edge at three screen steps or more to the left.
    if (R <= -3 * unit && topInRange)
        cls = 'x';
    return cls == 0 ? '5' : cls;
}

int ClassValue(char screenClass) {
    switch (screenClass) {
        case 'x':
            return kClassParked;
        case 'm':
            return kClassOutOfLayout;
        default:
            return screenClass - '0';
    }
}

std::optional<std::pair<int, int>> GatherOffset(int screenClass, int unit) {
    if (screenClass == kClassParked) {
        return std::pair{ParkingDistance(unit), 0};
    }
    if (screenClass < 1 || screenClass > 9) {
        return std::nullopt;
    }
    return BringInOffset(screenClass, unit);
}

}  // namespace tav
