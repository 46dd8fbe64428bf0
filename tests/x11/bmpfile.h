// The picture the wallpaper tests put up: a 24-bit BMP file, its left half red and its right half
// blue, and teal, the colour the backend fills the rest of the root with.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tav::test {

constexpr unsigned kTeal = 0x008080;
constexpr unsigned kRed = 0xff0000;
constexpr unsigned kBlue = 0x0000ff;

// A 24-bit BMP of width x height, left half red, right half blue.
inline void WriteBmp(const std::string& path, int width, int height) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> b = {'B', 'M'};
    const auto put = [&b](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    put(static_cast<unsigned>(54 + rowBytes * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<unsigned>(width), 4);
    put(static_cast<unsigned>(height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) {
        put(0, 4);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            put(x < width / 2 ? kRed : kBlue, 3);
        }
        put(0, rowBytes - width * 3);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace tav::test
