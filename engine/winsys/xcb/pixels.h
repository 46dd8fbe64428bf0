// Pixels for the X server: 0xRRGGBB turned into the bytes of a TrueColor visual's format and sent
// as Z-pixmap requests that fit the server's request limit. The wallpaper and the clock line use
// them.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace tav {

// A decoded picture: width x height pixels 0xRRGGBB, row by row from the top.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Turns 0xRRGGBB into a pixel of a TrueColor visual by its channel masks.
struct PixelFormat {
    std::uint32_t masks[3] = {0, 0, 0};
    bool trueColour = false;

    static std::uint32_t Channel(std::uint32_t value8, std::uint32_t mask) {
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
        const std::uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
        return (v << shift) & mask;
    }
    std::uint32_t Pixel(unsigned rgb) const {
        return Channel((rgb >> 16) & 0xff, masks[0]) | Channel((rgb >> 8) & 0xff, masks[1]) |
               Channel(rgb & 0xff, masks[2]);
    }
};

// The channel masks of a visual of the server.
PixelFormat FormatOf(const xcb_setup_t* setup, xcb_visualid_t visual);
// Bits per pixel and the row padding of a depth's pixmap format (0 and 32 when the server has
// no such depth).
int BitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth);
int ScanlinePad(const xcb_setup_t* setup, std::uint8_t depth);

// Turns 0xRRGGBB into the bytes of one pixel of the root's format: a table per channel, filled
// once per picture, instead of finding each mask's shift for every pixel.
class PixelPacker {
  public:
    PixelPacker(const PixelFormat& format, int bitsPerPixel, bool msbFirst)
        : bytes_(bitsPerPixel / 8),
          msb_(msbFirst),
          identity_(bytes_ == 4 && !msbFirst && format.masks[0] == 0xff0000u &&
                    format.masks[1] == 0x00ff00u && format.masks[2] == 0x0000ffu) {
        for (unsigned v = 0; v < 256; ++v) {
            red_[v] = PixelFormat::Channel(v, format.masks[0]);
            green_[v] = PixelFormat::Channel(v, format.masks[1]);
            blue_[v] = PixelFormat::Channel(v, format.masks[2]);
        }
    }
    int Bytes() const { return bytes_; }
    // Whether a pixel's bytes are those of 0xRRGGBB as it lies in memory here (32 bits, least
    // significant byte first, the usual TrueColor masks): rows can then be copied whole.
    bool Identity() const { return identity_; }
    std::uint8_t* Put(std::uint32_t rgb, std::uint8_t* out) const {
        const std::uint32_t p =
            red_[(rgb >> 16) & 0xff] | green_[(rgb >> 8) & 0xff] | blue_[rgb & 0xff];
        for (int k = 0; k < bytes_; ++k) {
            const int shift = 8 * (msb_ ? bytes_ - 1 - k : k);
            *out++ = static_cast<std::uint8_t>(p >> shift);
        }
        return out;
    }

  private:
    std::uint32_t red_[256];
    std::uint32_t green_[256];
    std::uint32_t blue_[256];
    int bytes_;
    bool msb_;
    bool identity_;
};

// Sends rows y0..y1, columns x0..x1 of a drawable, taken from image placed at (ox, oy), as Z-pixmap
// requests that each fit the server's request limit; rows are padded to the server's scanline unit.
void PutRows(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth,
             const PixelPacker& packer, int scanlinePad, const DecodedImage& image, int ox, int oy,
             int x0, int y0, int x1, int y1);

}  // namespace tav
