// Reading the locale's time conventions and writing the time of day in them.
#include "pager/clockformat.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstring>

namespace tav {

namespace {

// Replaces the composite conversions by their parts, once (they do not nest further).
std::string Expand(std::string_view format, std::string_view ampmFormat) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[i + 1];
        if (c == 'T') {
            out += "%H:%M:%S";
        } else if (c == 'R') {
            out += "%H:%M";
        } else if (c == 'r') {
            out += ampmFormat.empty() ? std::string_view("%I:%M:%S %p") : ampmFormat;
        } else {
            out += format.substr(i, 2);
        }
        ++i;
    }
    return out;
}

// One conversion: its flags (glibc's "-", "_", "0", "^", "#") and its letter.
struct Conversion {
    std::size_t begin = 0;  // the "%"
    std::size_t end = 0;    // one past the letter
    std::string flags;
    char letter = 0;
};

bool NextConversion(const std::string& format, std::size_t from, Conversion& conv) {
    for (std::size_t i = format.find('%', from); i != std::string::npos;
         i = format.find('%', i + 1)) {
        std::size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::strchr("-_0^#", format[j]) != nullptr) {
            flags += format[j++];
        }
        // Optional field width and the E/O modifiers.
        while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) ||
                                     format[j] == 'E' || format[j] == 'O')) {
            ++j;
        }
        if (j >= format.size()) {
            return false;
        }
        if (format[j] == '%') {  // a literal percent sign
            i = j;
            continue;
        }
        conv = {i, j + 1, flags, format[j]};
        return true;
    }
    return false;
}

}  // namespace

LongTimeFormat ParseLongTimeFormat(std::string_view timeFormat, std::string_view ampmFormat,
                                   std::string_view am, std::string_view pm) {
    LongTimeFormat result;
    const std::string format = Expand(timeFormat, ampmFormat);
    Conversion hour;
    std::size_t from = 0;
    bool found = false;
    while (NextConversion(format, from, hour)) {
        if (std::strchr("HIkl", hour.letter) != nullptr) {
            found = true;
            break;
        }
        from = hour.end;
    }
    if (!found) {
        return result;
    }
    result.twelveHour = hour.letter == 'I' || hour.letter == 'l';
    // %H and %I pad with zeros unless a flag says otherwise; %k and %l pad with blanks.
    const bool zeroPadded = hour.letter == 'H' || hour.letter == 'I';
    const bool noPadFlag = hour.flags.find_first_of("-_") != std::string::npos;
    result.leadingZero = (zeroPadded && !noPadFlag) || hour.flags.find('0') != std::string::npos;
    Conversion minute;
    if (NextConversion(format, hour.end, minute) && minute.letter == 'M' &&
        minute.begin > hour.end) {
        result.separator = format.substr(hour.end, minute.begin - hour.end);
    }
    if (!am.empty()) {
        result.am = std::string(am);
    }
    if (!pm.empty()) {
        result.pm = std::string(pm);
    }
    return result;
}

bool IsPlainLocale(const char* name) {
    // C.UTF-8 (Debian's default in containers and minimal installs) is the C locale with UTF-8
    // characters: it sets no clock conventions of a country either.
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

LongTimeFormat LongTimeFormatFromLocale() {
    if (IsPlainLocale(std::setlocale(LC_TIME, nullptr))) {
        return {};
    }
    return ParseLongTimeFormat(nl_langinfo(T_FMT), nl_langinfo(T_FMT_AMPM), nl_langinfo(AM_STR),
                               nl_langinfo(PM_STR));
}

std::string FormatLongTime(const LongTimeFormat& format, int hour, int minute, int second) {
    auto twoDigits = [](int n) {
        return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    };
    int shownHour = hour;
    if (format.twelveHour) {
        shownHour = hour % 12 == 0 ? 12 : hour % 12;
    }
    std::string out = format.leadingZero ? twoDigits(shownHour) : std::to_string(shownHour);
    out += format.separator + twoDigits(minute) + format.separator + twoDigits(second);
    if (format.twelveHour) {
        out += ' ';
        out += hour < 12 ? format.am : format.pm;
    }
    return out;
}

}  // namespace tav
