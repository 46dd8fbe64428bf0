// The geometry of the nine screens. Every distance derives from one unit u, so that a display
// larger than 1000 pixels still has its other screens entirely off the display.
#pragma once

#include <utility>

namespace tav {

// u = 1000 x max(1, ceil(max(W, H) / 1000)); 1000 for displays up to 1000 pixels.
int LayoutUnit(int displayWidth, int displayHeight);

// The largest display side whose layout stays inside X11's signed 16-bit coordinates.
inline constexpr int kLargestDisplaySide = 8000;

inline int ScreenRow(int screen) {
    return (screen - 1) / 3;
}
inline int ScreenColumn(int screen) {
    return (screen - 1) % 3;
}

// The offset that brings the windows of screen k onto the display: u per row and column towards
// the middle. (0, 0) for screen 5.
std::pair<int, int> BringInOffset(int screen, int unit);

// The offset that sends a window of screen `from` to screen `to` (both 1..9).
std::pair<int, int> MoveToOffset(int from, int to, int unit);

// Home windows are parked this far to the left.
inline int ParkingDistance(int unit) {
    return 4 * unit;
}

}  // namespace tav
