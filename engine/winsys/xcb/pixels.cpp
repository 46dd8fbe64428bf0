// Pixels for the X server, in the format of a visual.
#include "engine/winsys/xcb/pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tav {

// Looks up pixel layouts in the server's setup data and sends image rows in them. FormatOf() and
// BitsPerPixel() give what a PixelPacker is built from, and ScanlinePad() the row unit that
// PutRows() takes beside that packer. The lookups walk data xcb already holds, without asking the
// server. A visual that is not found leaves the masks zero and trueColour false.
PixelFormat FormatOf(const xcb_setup_t* setup, xcb_visualid_t visual) {
    PixelFormat f;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    f.masks[0] = v.data->red_mask;
                    f.masks[1] = v.data->green_mask;
                    f.masks[2] = v.data->blue_mask;
                    f.trueColour = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                   v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
                }
            }
        }
    }
    return f;
}

int BitsPerPixel(const xcb_setup_t* setup, uint8_t depth) {
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            // Can be larger than the depth: depth 24 is commonly stored in 32 bits.
            return it.data->bits_per_pixel;
        }
    }
    return 0;
}

int ScanlinePad(const xcb_setup_t* setup, uint8_t depth) {
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            // In bits; PutRows() turns it into bytes.
            return it.data->scanline_pad;
        }
    }
    return 32;
}

// Nothing is clipped here: the rectangle must lie inside the image as placed at (ox, oy), and x1
// must be greater than x0, because rowBytes is a divisor below.
void PutRows(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth,
             const PixelPacker& packer, int scanlinePad, const DecodedImage& image, int ox, int oy,
             int x0, int y0, int x1, int y1) {
    const int w = x1 - x0;
    const int padBytes = std::max(1, scanlinePad / 8);
    // Rounds the row up to the padding unit: 5 pixels of 3 bytes with a 32-bit pad are 15 bytes,
    // sent as 16.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(w) * static_cast<std::size_t>(packer.Bytes()) + padBytes - 1) /
        padBytes * padBytes;
    // The limit is counted in units of 4 bytes. 64 bytes are held back for the request's header:
    // 65535 units are 262140 bytes, which leaves room for 34 rows of 7680 bytes.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u;
    const int rowsPerRequest =
        std::max(1, static_cast<int>((maxBytes - 64) / static_cast<uint32_t>(rowBytes)));
    std::vector<uint8_t> buffer;
    for (int y = y0; y < y1; y += rowsPerRequest) {
        // The last request takes what remains: 100 rows at 34 each go as 34, 34 and 32.
        const int rows = std::min(rowsPerRequest, y1 - y);
        // Zeroes the padding as well, which the loops below do not write.
        buffer.assign(rowBytes * static_cast<std::size_t>(rows), 0);
        for (int r = 0; r < rows; ++r) {
            // From drawable to image rows: with oy 100, drawable row 120 is image row 20.
            const std::uint32_t* line =
                image.pixels.data() +
                static_cast<std::size_t>(y + r - oy) * static_cast<std::size_t>(image.width);
            uint8_t* out = buffer.data() + rowBytes * static_cast<std::size_t>(r);
            // Identity() describes a least-significant-first pixel, so memory matches it only on a
            // little-endian host; elsewhere Put() orders the bytes.
            if (packer.Identity() && std::endian::native == std::endian::little) {
                std::memcpy(out, line + (x0 - ox), static_cast<std::size_t>(w) * 4u);
                continue;
            }
            for (int x = x0; x < x1; ++x) {
                out = packer.Put(line[x - ox], out);
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(rows), static_cast<int16_t>(x0),
                      static_cast<int16_t>(y), 0, depth, static_cast<uint32_t>(buffer.size()),
                      buffer.data());
    }
}

}  // namespace tav
