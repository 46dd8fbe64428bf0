// The clock line drawn by the X server: a child window of the pager's own window whose
// background is a pixmap of the finished picture. A new picture is one image request and a
// clear of the window, sent with the event loop's next flush; the server repaints it from that
// background whenever it is exposed, so no event reaches the program for it.
#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "engine/winsys/clockface.h"
#include "engine/winsys/xcb/pixels.h"

namespace tav {

class XcbConnection;

class XcbClockFace : public ClockFace {
  public:
    explicit XcbClockFace(XcbConnection& x) : x_(x) {}
    ~XcbClockFace() override;
    XcbClockFace(const XcbClockFace&) = delete;
    XcbClockFace& operator=(const XcbClockFace&) = delete;

    bool Show(std::uint32_t window, int x, int y, int width, int height,
              const std::uint32_t* rgb) override;

    // The child window that shows the picture (0 before the first picture).
    xcb_window_t Window() const { return window_; }

  private:
    bool Attach(xcb_window_t parent);
    void Release();

    XcbConnection& x_;
    std::unique_ptr<PixelPacker> packer_;  // made at the first picture
    xcb_window_t parent_ = 0;
    bool parentUsable_ = false;
    xcb_window_t window_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    xcb_gcontext_t gc_ = 0;
    int x_pos_ = 0;
    int y_pos_ = 0;
    int width_ = 0;
    int height_ = 0;
    DecodedImage picture_;  // what the pixmap holds
};

}  // namespace tav
