// UTF-8 aware cutting of titles.
#include "engine/shortstring.h"

namespace tav {
namespace {

// Length of the UTF-8 sequence that starts at text[i]; 1 for a stray or invalid byte.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    // C0 and C1 could only begin overlong forms, so they stay at length 1, as do stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
    }
    // Must come before the loop below, which would otherwise read past the end of a cut-off
    // sequence.
    if (i + len > text.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        // For E2 82 41 the third byte fails here, so E2 counts alone and the 41 is kept as its own
        // character.
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return len;
}

}  // namespace

std::string Utf8Prefix(std::string_view text, std::size_t maxChars) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < maxChars && i < text.size(); ++n) {
        i += SequenceLength(text, i);
    }
    return std::string(text.substr(0, i));
}

std::string Utf8PrefixBytes(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = SequenceLength(text, i);
        // With maxBytes 2, the bytes 61 C3 A9 stop here at i = 1, since 1 + 2 > 2, and only 61 is
        // returned.
        if (i + len > maxBytes) {
            break;
        }
        i += len;
    }
    return std::string(text.substr(0, i));
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += SequenceLength(text, i)) {
        ++n;
    }
    return n;
}

}  // namespace tav
