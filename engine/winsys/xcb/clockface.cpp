// The clock line drawn by the X server (see clockface.h).
#include "engine/winsys/xcb/clockface.h"

#include <algorithm>
#include <cstdlib>

#include "engine/winsys/xcb/pixels.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// Release leaves its last requests in the connection's buffer, so they are flushed here; the
// connection is held by reference and must outlive this object.
XcbClockFace::~XcbClockFace() {
    Release();
    if (x_.Connected()) {
        x_.Flush();
    }
}

// The ids and the size go back to 0 even without a connection, so a second call frees nothing
// twice and the next Show makes everything anew.
void XcbClockFace::Release() {
    xcb_connection_t* c = x_.Get();
    if (c != nullptr && x_.Connected()) {
        // The window went already when the toolkit destroyed its parent; that error says
        // nothing worth knowing.
        if (window_ != 0) {
            // The checked form waits for the server's answer and takes the error here; unchecked,
            // it would turn up among the events.
            std::free(xcb_request_check(c, xcb_destroy_window_checked(c, window_)));
        }
        if (pixmap_ != 0) {
            xcb_free_pixmap(c, pixmap_);
        }
        if (gc_ != 0) {
            xcb_free_gc(c, gc_);
        }
    }
    window_ = 0;
    pixmap_ = 0;
    gc_ = 0;
    width_ = height_ = 0;
}

// A toolkit window of another depth than the root's (a translucent one) cannot take a pixmap
// of the root's depth as its child's background; the caller paints there itself.
bool XcbClockFace::Attach(xcb_window_t parent) {
    Release();
    // Kept even when the parent proves unusable: Show then refuses the same window at once,
    // without asking the server again.
    parent_ = parent;
    const auto geometry = x_.Await(xcb_get_geometry_reply, xcb_get_geometry(x_.Get(), parent));
    parentUsable_ = geometry && geometry->depth == x_.RootDepth();
    return parentUsable_;
}

// False means that nothing was drawn and the caller has to paint; true also covers a picture equal
// to the last one. `rgb` holds width * height pixels, row after row.
bool XcbClockFace::Show(std::uint32_t window, int x, int y, int width, int height,
                        const std::uint32_t* rgb) {
    if (!x_.Connected() || window == 0 || width <= 0 || height <= 0 || width > 0x7fff ||
        height > 0x7fff) {
        return false;
    }
    xcb_connection_t* c = x_.Get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t depth = x_.RootDepth();
    if (!packer_) {
        const PixelFormat format = FormatOf(setup, x_.RootVisual());
        const int bpp = BitsPerPixel(setup, depth);
        if (!format.trueColour || (bpp != 16 && bpp != 24 && bpp != 32)) {
            return false;
        }
        packer_ = std::make_unique<PixelPacker>(
            format, bpp, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
    }
    if (window != parent_ && !Attach(window)) {
        return false;
    }
    if (!parentUsable_) {
        return false;
    }
    const auto w16 = static_cast<std::uint16_t>(width);
    const auto h16 = static_cast<std::uint16_t>(height);
    // width_ and height_ keep the previous size until the new one is stored below; every size
    // comparison before that relies on it. After Release they are 0, so a pixmap is always made.
    if (width != width_ || height != height_) {
        if (pixmap_ != 0) {
            xcb_free_pixmap(c, pixmap_);
        }
        pixmap_ = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap_, parent_, w16, h16);
        // One graphics context serves every later pixmap, since all have the same root and depth.
        if (gc_ == 0) {
            gc_ = xcb_generate_id(c);
            xcb_create_gc(c, gc_, pixmap_, 0, nullptr);
        }
    }
    const bool fresh = window_ == 0;
    if (window_ == 0) {
        // No event mask: a press on the clock reaches the pager's window as if on its own.
        window_ = xcb_generate_id(c);
        const std::uint32_t background = pixmap_;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, parent_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), w16, h16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, &background);
        xcb_map_window(c, window_);
    } else if (width != width_ || height != height_ || x != x_pos_ || y != y_pos_) {
        // The values must stand in the order of the mask's bits: x, y, width, height.
        const std::uint32_t place[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                       w16, h16};
        xcb_configure_window(c, window_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             place);
        if (width != width_ || height != height_) {
            // The window still paints from the old pixmap, which the server keeps while it is a
            // background, until it is given the new one.
            const std::uint32_t background = pixmap_;
            xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXMAP, &background);
        }
    }
    // A new pixmap's contents are undefined and picture_ does not describe them, so everything is
    // sent.
    const bool whole = fresh || width != width_ || height != height_;
    x_pos_ = x;
    y_pos_ = y;
    width_ = width;
    height_ = height;

    // Only the part that changed goes to the server: a new second changes a digit or two.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    int x0 = 0;
    int y0 = 0;
    int x1 = width;
    int y1 = height;
    if (!whole) {
        // The box starts inside out and grows around each differing pixel, right and bottom
        // exclusive: changes in columns 150 to 157 and rows 4 to 15 give x 150..158, y 4..16, thus
        // 8 by 12 pixels.
        x0 = width;
        y0 = height;
        x1 = y1 = 0;
        for (int row = 0; row < height; ++row) {
            const std::uint32_t* now = rgb + static_cast<std::size_t>(row) * width;
            const std::uint32_t* was =
                picture_.pixels.data() + static_cast<std::size_t>(row) * width;
            for (int col = 0; col < width; ++col) {
                if (now[col] != was[col]) {
                    x0 = std::min(x0, col);
                    x1 = std::max(x1, col + 1);
                    y0 = std::min(y0, row);
                    y1 = row + 1;
                }
            }
        }
        // No pixel differed: x1 is still 0.
        if (x1 <= x0) {
            return true;
        }
    }
    picture_.width = width;
    picture_.height = height;
    picture_.pixels.assign(rgb, rgb + count);
    PutRows(c, pixmap_, gc_, depth, *packer_, ScanlinePad(setup, depth), picture_, 0, 0, x0, y0, x1,
            y1);
    // Drawing into the pixmap does not repaint the window, so the clear must follow it. The box is
    // never empty here, which matters because a zero width or height would mean up to the window's
    // edge.
    xcb_clear_area(c, 0, window_, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                   static_cast<std::uint16_t>(x1 - x0), static_cast<std::uint16_t>(y1 - y0));
    x_.Flush();
    return true;
}

}  // namespace tav
