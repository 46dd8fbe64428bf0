// The desktop wallpaper on X11: a picture centred on the desktop colour as the root window's
// background, published for other programs and kept after the program ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

class XcbConnection;

// A decoded picture: width x height pixels 0xRRGGBB, row by row from the top.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Reads the picture file at path (the bytes of the file name as the settings hold them) into
// image; false when the file cannot be read or is no picture. The program hands the toolkit's
// image readers in, so this layer stays plain C++.
using ImageDecoder = std::function<bool(const std::string& path, DecodedImage& image)>;

class Wallpaper {
  public:
    // The desktop colour under a centred wallpaper and without one (0xRRGGBB).
    static constexpr unsigned kDesktopColour = 0x008080;

    explicit Wallpaper(XcbConnection& x) : x_(x) {}
    Wallpaper(const Wallpaper&) = delete;
    Wallpaper& operator=(const Wallpaper&) = delete;

    void SetDecoder(ImageDecoder decoder) { decoder_ = std::move(decoder); }

    // "(None)" (any case, blanks around it) shows the plain desktop colour; any other path is
    // a picture, centred on that colour. 1 on success, 0 when the picture cannot be read (the
    // desktop stays as it was), the screen is no 32-bit TrueColor one, or there is no decoder.
    int Set(std::string_view path);

  private:
    int SetNone(std::uint32_t desktopPixel);
    int SetPicture(const DecodedImage& image, std::uint32_t desktopPixel);

    XcbConnection& x_;
    ImageDecoder decoder_;
};

}  // namespace tav
