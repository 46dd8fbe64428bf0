// A small picture drawn straight onto one of the program's own windows, beside the toolkit's
// painting. The clock line changes every second; the toolkit's repaint of it (text layout, the
// backing store, a round trip to the server) costs several times what the idle pager spends on
// everything else, so the clock hands the window system a finished picture instead.
#pragma once

#include <cstdint>

namespace tav {

class ClockFace {
  public:
    virtual ~ClockFace() = default;
    // Shows a picture of width x height pixels 0xRRGGBB, row by row from the top, at (x, y) of
    // the native window `window` (in that window's coordinates), over what the toolkit painted
    // there, until the next call; pointer events pass through to the window. False when it cannot
    // (no display, a window of another depth): the caller then paints the picture itself.
    virtual bool Show(std::uint32_t window, int x, int y, int width, int height,
                      const std::uint32_t* rgb) = 0;
};

}  // namespace tav
