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

}  // namespace tav
