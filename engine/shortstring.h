// Short strings: every text value the program keeps holds at most 255 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav {

inline constexpr std::size_t kShortStringMax = 255;

// Cuts a value to the 255 characters a short string holds. Settings lines, command lines and
// paths pass through byte for byte, so the cut counts bytes, as the settings files do.
inline std::string ShortString(std::string_view text) {
    return std::string(text.substr(0, kShortStringMax));
}

// The first maxChars characters of a UTF-8 text; never ends inside a multi-byte sequence.
// Bytes that are not valid UTF-8 count as one character each.
std::string Utf8Prefix(std::string_view text, std::size_t maxChars);

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 sequence; for
// texts such as window titles that must fit a short string and stay valid UTF-8.
std::string Utf8PrefixBytes(std::string_view text, std::size_t maxBytes);

// Number of characters in a UTF-8 text, counted as Utf8Prefix counts them.
std::size_t Utf8Length(std::string_view text);

}  // namespace tav
