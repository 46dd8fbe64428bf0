// The desktop wallpaper on X11: a picture centred on the desktop colour on each monitor, one
// pixmap as the root window's background, published for other programs and kept after the
// program ends.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/pixels.h"

namespace tav {

class XcbConnection;

// Reads the picture file at path (the bytes of the file name as the settings hold them) into
// image; false when the file cannot be read or is no picture. The program hands the toolkit's
// image readers in, so this layer stays plain C++.
using ImageDecoder = std::function<bool(const std::string& path, DecodedImage& image)>;

class Wallpaper {
  public:
    // The desktop colour under a centred wallpaper and without one (0xRRGGBB).
    static constexpr unsigned kDesktopColour = 0x008080;

    explicit Wallpaper(XcbConnection& x) : x_(x) {}
    // The picture shown stays on the server after the program ends, as every root-setting
    // tool's does; the other prepared ones go.
    ~Wallpaper();
    Wallpaper(const Wallpaper&) = delete;
    Wallpaper& operator=(const Wallpaper&) = delete;

    void SetDecoder(ImageDecoder decoder) { decoder_ = std::move(decoder); }

    // "(None)" (any case, blanks around it) shows the plain desktop colour; any other path is
    // a picture, centred on that colour on each of `monitors` (none given: the whole root is
    // one). 1 on success, 0 when the picture cannot be read (the
    // desktop stays as it was), the screen is no TrueColor one of 16, 24 or 32 bits per pixel,
    // or there is no decoder.
    // Each picture is read, converted and sent to the server once, as a pixmap kept while the
    // program runs; showing it again only sets the root's background and the published pixmap.
    // "(None)" frees the picture shown, so nothing stays published that nobody shows.
    int Set(std::string_view path, const std::vector<Monitor>& monitors = {});

  private:
    // A picture centred on the desktop colour on each monitor, at the display's size, a
    // pixmap of the holder.
    struct Prepared {
        std::string path;
        int width = 0;
        int height = 0;
        std::vector<Monitor> monitors;
        xcb_pixmap_t pixmap = 0;
    };

    int SetNone(std::uint32_t desktopPixel);
    // The prepared picture of path at W x H on those monitors, made now if it is not yet;
    // nullptr when it cannot.
    const Prepared* Prepare(std::string_view path, int W, int H,
                            const std::vector<Monitor>& monitors, std::uint32_t desktopPixel);
    int Show(const Prepared& picture);
    // The connection that owns the prepared pixmaps, opened at the first picture (and again
    // when another program ended it, which took the pixmaps with it).
    bool OpenHolder();

    XcbConnection& x_;
    ImageDecoder decoder_;
    std::vector<Prepared> prepared_;
    xcb_connection_t* holder_ = nullptr;
    xcb_pixmap_t published_ = 0;  // the prepared pixmap on the root now, 0 when none
};

}  // namespace tav
