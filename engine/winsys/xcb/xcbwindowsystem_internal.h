// File-local helpers shared by XcbWindowSystem's definitions, which are split over several files.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The windows a WINDOW-list property holds (none for a missing property).
inline std::vector<xcb_window_t> WindowsIn(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* v = static_cast<const xcb_window_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
    return {v, v + xcb_get_property_value_length(reply) / 4};
}

inline std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace tav
