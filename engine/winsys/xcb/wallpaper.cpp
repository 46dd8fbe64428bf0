// The desktop wallpaper on X11: the root window's background, published for other programs.
#include "engine/winsys/xcb/wallpaper.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/monitors.h"
#include "engine/winsys/xcb/pixels.h"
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

}  // namespace

Wallpaper::~Wallpaper() {
    if (holder_ == nullptr) {
        return;
    }
    if (xcb_connection_has_error(holder_) == 0) {
        for (const Prepared& p : prepared_) {
            if (p.pixmap != published_) {
                xcb_free_pixmap(holder_, p.pixmap);
            }
        }
        if (published_ != 0) {
            // Left on the server when the connection closes; the next program that sets a
            // wallpaper ends this client and so frees the picture.
            xcb_set_close_down_mode(holder_, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
        }
        AwaitReply(holder_, xcb_get_input_focus_reply, xcb_get_input_focus(holder_),
                   [](const xcb_generic_error_t*) {});
    }
    xcb_disconnect(holder_);
}

int Wallpaper::Set(std::string_view path, const std::vector<Monitor>& monitors) {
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
    const int bpp = BitsPerPixel(xcb_get_setup(x_.Get()), x_.RootDepth());
    if (bpp != 16 && bpp != 24 && bpp != 32) {
        return 0;
    }
    const auto size = x_.Await(xcb_get_geometry_reply, xcb_get_geometry(x_.Get(), x_.Root()));
    if (!size || !OpenHolder()) {
        return 0;
    }
    const Prepared* picture = Prepare(path, size->width, size->height,
                                      UsableMonitors(monitors, size->width, size->height), desktop);
    return picture != nullptr ? Show(*picture) : 0;
}

int Wallpaper::SetNone(std::uint32_t desktop) {
    xcb_connection_t* c = x_.Get();
    const xcb_window_t root = x_.Root();
    const XcbAtoms& atoms = x_.Atoms();
    if (published_ == 0) {
        ReleasePreviousHolder(c, root, atoms.rootPmapId, atoms.esetrootPmapId);
    }
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &desktop);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_delete_property(c, root, atoms.rootPmapId);
    xcb_delete_property(c, root, atoms.esetrootPmapId);
    x_.RoundTrip();
    if (published_ != 0 && holder_ != nullptr) {
        // No picture stays published that nobody shows; it is made again when asked for.
        xcb_free_pixmap(holder_, published_);
        std::erase_if(prepared_, [this](const Prepared& p) { return p.pixmap == published_; });
        AwaitReply(holder_, xcb_get_input_focus_reply, xcb_get_input_focus(holder_),
                   [](const xcb_generic_error_t*) {});
    }
    published_ = 0;
    return x_.Connected() ? 1 : 0;
}

const Wallpaper::Prepared* Wallpaper::Prepare(std::string_view path, int W, int H,
                                              const std::vector<Monitor>& monitors,
                                              std::uint32_t desktop) {
    for (const Prepared& p : prepared_) {
        if (p.path == path && p.width == W && p.height == H && p.monitors == monitors) {
            return &p;
        }
    }
    DecodedImage image;
    if (!decoder_ || !decoder_(std::string(path), image) || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return nullptr;
    }
    xcb_connection_t* c = holder_;
    const std::uint8_t depth = x_.RootDepth();
    const PixelFormat format = FormatOf(xcb_get_setup(c), x_.RootVisual());
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, x_.Root(), static_cast<uint16_t>(W),
                      static_cast<uint16_t>(H));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &desktop);
    const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(W), static_cast<uint16_t>(H)};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);

    const xcb_setup_t* setup = xcb_get_setup(c);
    const PixelPacker packer(format, BitsPerPixel(setup, depth),
                             setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
    // Centred on each monitor; a picture larger than a monitor loses its edges evenly, and
    // never reaches onto the monitor beside it.
    const std::vector<Rect> places = CentredOnEach(monitors, image.width, image.height);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& place = places[i];
        const Rect shown = Intersection(place, monitors[i].rect);
        if (!IsEmpty(shown)) {
            PutRows(c, pixmap, gc, depth, packer, ScanlinePad(setup, depth), image, place.left,
                    place.top, shown.left, shown.top, shown.right, shown.bottom);
        }
    }
    xcb_free_gc(c, gc);
    prepared_.push_back(Prepared{std::string(path), W, H, monitors, pixmap});
    return &prepared_.back();
}

bool Wallpaper::OpenHolder() {
    if (holder_ != nullptr && xcb_connection_has_error(holder_) == 0) {
        return true;
    }
    // Another program that set a wallpaper may have ended the holder, and its pixmaps with it.
    if (holder_ != nullptr) {
        xcb_disconnect(holder_);
    }
    prepared_.clear();
    published_ = 0;
    holder_ = xcb_connect(x_.DisplayName().c_str(), nullptr);
    if (xcb_connection_has_error(holder_)) {
        xcb_disconnect(holder_);
        holder_ = nullptr;
        return false;
    }
    return true;
}

int Wallpaper::Show(const Prepared& picture) {
    xcb_connection_t* c = holder_;
    const xcb_window_t root = x_.Root();
    const XcbAtoms& atoms = x_.Atoms();
    if (published_ == 0) {
        // A picture left by an earlier program (or a root-setting tool).
        ReleasePreviousHolder(c, root, atoms.rootPmapId, atoms.esetrootPmapId);
    }
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &picture.pixmap);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    for (const xcb_atom_t name : {atoms.rootPmapId, atoms.esetrootPmapId}) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, name, XCB_ATOM_PIXMAP, 32, 1,
                            &picture.pixmap);
    }
    published_ = picture.pixmap;
    // Wait until the server has done it all, so the desktop shows it before windows move.
    AwaitReply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c),
               [](const xcb_generic_error_t*) {});
    return xcb_connection_has_error(c) == 0 ? 1 : 0;
}

}  // namespace tav
