// The bytes of one pixel for each pixel format a server may have: Xvfb offers 16 and 32 bits per
// pixel only, so packed 24-bit pixels and the byte orders are checked here without a display.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/winsys/xcb/pixels.h"

namespace tav::test {
namespace {

TEST(PixelPacker, BytesOfOnePixelInEachFormat) {
    const PixelFormat rgb888{{0xff0000, 0x00ff00, 0x0000ff}, true};
    const PixelFormat rgb565{{0xf800, 0x07e0, 0x001f}, true};
    const PixelFormat bgr888{{0x0000ff, 0x00ff00, 0xff0000}, true};
    struct Case {
        const char* name;
        PixelFormat format;
        int bitsPerPixel;
        bool msbFirst;
        std::uint32_t rgb;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"32 bits, LSB first", rgb888, 32, false, 0x123456, {0x56, 0x34, 0x12, 0x00}},
        {"32 bits, MSB first", rgb888, 32, true, 0x123456, {0x00, 0x12, 0x34, 0x56}},
        {"24 bits packed, LSB first", rgb888, 24, false, 0x123456, {0x56, 0x34, 0x12}},
        {"24 bits packed, MSB first", rgb888, 24, true, 0x123456, {0x12, 0x34, 0x56}},
        {"24 bits, blue in the high byte", bgr888, 24, false, 0x123456, {0x12, 0x34, 0x56}},
        {"16 bits 565, LSB first", rgb565, 16, false, 0xff8000, {0x00, 0xfc}},
        {"16 bits 565, MSB first", rgb565, 16, true, 0xff8000, {0xfc, 0x00}},
        {"16 bits 565, low bits dropped", rgb565, 16, false, 0x0303ff, {0x1f, 0x00}},
    };
    for (const Case& c : cases) {
        const PixelPacker packer(c.format, c.bitsPerPixel, c.msbFirst);
        ASSERT_EQ(packer.Bytes(), static_cast<int>(c.bytes.size())) << c.name;
        std::vector<std::uint8_t> out(8, 0xee);
        const std::uint8_t* end = packer.Put(c.rgb, out.data());
        EXPECT_EQ(end - out.data(), packer.Bytes()) << c.name;
        out.resize(c.bytes.size());
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace tav::test
