// The geometry of the nine screens. Every distance derives from one unit u, so that a display
// larger than 1000 pixels still has its other screens entirely off the display.
#pragma once

#include <optional>
#include <utility>

#include "engine/winsys/windowsystem.h"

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

// Screen class values as the entry reader returns them: 1..9 a screen, 0 parked ("x" or "0"),
// -1 out of layout ("m").
inline constexpr int kClassParked = 0;
inline constexpr int kClassOutOfLayout = -1;

// The screen class character of a rectangle on a display of W by H ("1".."9", "m", "x").
char ClassifyRect(const Rect& rect, int displayWidth, int displayHeight, int unit);
// The value of a class character, as the entry reader maps it ("x" 0, "m" -1, a digit itself).
int ClassValue(char screenClass);

// The offset that brings a window of class value screenClass onto the display when the pager
// gathers: a screen's windows come in by that screen's offset, parked ones come back from the
// parking distance. Nothing for any other class (out of layout): those windows stay where they are.
std::optional<std::pair<int, int>> GatherOffset(int screenClass, int unit);

}  // namespace tav
