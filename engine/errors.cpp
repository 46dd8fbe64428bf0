// Integer conversion with the class library's error text.
#include "engine/errors.h"

#include <charconv>

namespace tav {

long long StrToInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        throw ConvertError::NotAnInteger(text);
    }
    unsigned long long value = 0;
    const auto* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // Reject out-of-range values too: a number that does not fit is not a valid integer.
    if (ec != std::errc() || ptr != end || value > 0x7fffffffULL + (negative ? 1 : 0)) {
        throw ConvertError::NotAnInteger(text);
    }
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

}  // namespace tav
