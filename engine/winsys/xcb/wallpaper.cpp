// The desktop wallpaper on X11: the root window's background, published for other programs.
#include "engine/winsys/xcb/wallpaper.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/winsys/xcb/xcbconnection.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

namespace {

bool IsNone(std::string_view path) {
    while (!path.empty() && path.front() == ' ') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == ' ') {
        path.remove_suffix(1);
    }
    constexpr std::string_view none = "(none)";
    if (path.size() != none.size()) {
        return false;
    }
    for (std::size_t i = 0; i < none.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(path[i])) != none[i]) {
            return false;
        }
    }
    return true;
}

// Turns 0xRRGGBB into a pixel of a TrueColor visual by its channel masks.
struct PixelFormat {
    uint32_t masks[3] = {0, 0, 0};
    bool trueColour = false;

    static uint32_t Channel(uint32_t value8, uint32_t mask) {
        if (mask == 0) {
            return 0;
        }
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) {
            ++shift;
        }
        int bits = 0;
        while (((mask >> (shift + bits)) & 1u) != 0) {
            ++bits;
        }
        const uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
        return (v << shift) & mask;
    }
    uint32_t Pixel(unsigned rgb) const {
        return Channel((rgb >> 16) & 0xff, masks[0]) | Channel((rgb >> 8) & 0xff, masks[1]) |
               Channel(rgb & 0xff, masks[2]);
    }
};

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
            return it.data->bits_per_pixel;
        }
    }
    return 0;
}

uint32_t ReadPixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    // The root always exists; no error of this request is worth more than the missing value.
    const auto r = AwaitReply(c, xcb_get_property_reply,
                              xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1),
                              [](const xcb_generic_error_t*) {});
    if (!r || xcb_get_property_value_length(r.get()) != 4) {
        return 0;
    }
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
}

// The previous wallpaper's pixmap was kept alive by a client that stayed on the server
// (RetainPermanent) after it ended; ending that client frees it. Only a pixmap published under
// both names is one of those, as the root-setting tools agree.
void ReleasePreviousHolder(xcb_connection_t* c, xcb_window_t root, xcb_atom_t rootPmap,
                           xcb_atom_t esetroot) {
    const uint32_t held = ReadPixmapProperty(c, root, esetroot);
    const uint32_t shown = ReadPixmapProperty(c, root, rootPmap);
    if (held != 0 && held == shown) {
        // A stale id fails with BadValue; that holder is gone already.
        std::free(xcb_request_check(c, xcb_kill_client_checked(c, held)));
    }
}

// Packs rows y0..y1 of the visible part of the picture into Z-pixmap requests that each fit the
// server's request limit.
void PutRows(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, std::uint8_t depth,
             const PixelFormat& format, const DecodedImage& image, int ox, int oy, int x0, int y0,
             int x1, int y1) {
    const int w = x1 - x0;
    const bool msb = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u;
    const int rowsPerRequest =
        std::max(1, static_cast<int>((maxBytes - 64) / (static_cast<uint32_t>(w) * 4u)));
    std::vector<uint8_t> buffer;
    for (int y = y0; y < y1; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, y1 - y);
        buffer.resize(static_cast<std::size_t>(w) * 4u * static_cast<std::size_t>(rows));
        uint8_t* out = buffer.data();
        for (int r = 0; r < rows; ++r) {
            const std::uint32_t* line =
                image.pixels.data() +
                static_cast<std::size_t>(y + r - oy) * static_cast<std::size_t>(image.width);
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = format.Pixel(line[x - ox] & 0xffffffu);
                const int shifts[4] = {24, 16, 8, 0};
                for (int k = 0; k < 4; ++k) {
                    *out++ = static_cast<uint8_t>(p >> (msb ? shifts[k] : shifts[3 - k]));
                }
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(rows), static_cast<int16_t>(x0),
                      static_cast<int16_t>(y), 0, depth, static_cast<uint32_t>(buffer.size()),
                      buffer.data());
    }
}

}  // namespace

int Wallpaper::Set(std::string_view path) {
    if (!x_.Connected()) {
        return 0;
    }
    const PixelFormat format = FormatOf(xcb_get_setup(x_.Get()), x_.RootVisual());
    if (!format.trueColour) {
        return 0;
    }
    const uint32_t desktop = format.Pixel(kDesktopColour);
    if (IsNone(path)) {
        return SetNone(desktop);
    }
    DecodedImage image;
    if (!decoder_ || !decoder_(std::string(path), image) || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return 0;
    }
    return SetPicture(image, desktop);
}

int Wallpaper::SetNone(std::uint32_t desktop) {
    xcb_connection_t* c = x_.Get();
    const xcb_window_t root = x_.Root();
    const XcbAtoms& atoms = x_.Atoms();
    ReleasePreviousHolder(c, root, atoms.rootPmapId, atoms.esetrootPmapId);
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &desktop);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_delete_property(c, root, atoms.rootPmapId);
    xcb_delete_property(c, root, atoms.esetrootPmapId);
    x_.RoundTrip();
    return x_.Connected() ? 1 : 0;
}

int Wallpaper::SetPicture(const DecodedImage& image, std::uint32_t desktop) {
    const std::uint8_t depth = x_.RootDepth();
    if (BitsPerPixel(xcb_get_setup(x_.Get()), depth) != 32) {
        return 0;
    }
    const xcb_window_t root = x_.Root();
    const auto size = x_.Await(xcb_get_geometry_reply, xcb_get_geometry(x_.Get(), root));
    if (!size) {
        return 0;
    }
    const int W = size->width;
    const int H = size->height;
    const PixelFormat format = FormatOf(xcb_get_setup(x_.Get()), x_.RootVisual());

    // A connection of its own, left on the server when it closes, so that the picture outlives
    // the program as every root-setting tool's does.
    xcb_connection_t* c = xcb_connect(x_.DisplayName().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, root, static_cast<uint16_t>(W), static_cast<uint16_t>(H));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &desktop);
    const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(W), static_cast<uint16_t>(H)};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);

    // Centred; a picture larger than the display loses its edges evenly.
    const int ox = (W - image.width) / 2;
    const int oy = (H - image.height) / 2;
    const int x0 = std::max(0, ox);
    const int y0 = std::max(0, oy);
    const int x1 = std::min(W, ox + image.width);
    const int y1 = std::min(H, oy + image.height);
    if (x1 > x0 && y1 > y0) {
        PutRows(c, pixmap, gc, depth, format, image, ox, oy, x0, y0, x1, y1);
    }
    xcb_free_gc(c, gc);

    const XcbAtoms& atoms = x_.Atoms();
    ReleasePreviousHolder(c, root, atoms.rootPmapId, atoms.esetrootPmapId);
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    for (const xcb_atom_t name : {atoms.rootPmapId, atoms.esetrootPmapId}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, name, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // Wait until the server has done it all before the connection goes.
    AwaitReply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c),
               [](const xcb_generic_error_t*) {});
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok ? 1 : 0;
}

}  // namespace tav
