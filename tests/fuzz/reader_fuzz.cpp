// libFuzzer target: the windowed settings reader must never crash and must agree with the
// whole-file reference. The first byte picks the read sizes and, with its top bit, a small list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/settings/referencereader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned control = data[0];
    const std::size_t capacity = (control & 0x80) != 0 ? 1 + (control & 0x0f) : 16380;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto expected = tav::testing::ReferenceLoad(bytes, capacity);
    const auto got = tav::testing::WindowedLoad(bytes, capacity, control);
    if (!(got == expected)) {
        std::fprintf(stderr, "reader and reference differ: %zu vs %zu lines, error %s vs %s\n",
                     got.lines.size(), expected.lines.size(), got.error.value_or("none").c_str(),
                     expected.error.value_or("none").c_str());
        std::abort();
    }
    return 0;
}
