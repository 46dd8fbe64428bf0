// The clock line's long time format: hour, ":mm:ss" and, on the 12-hour clock, a designator.
#pragma once

#include <string>
#include <string_view>

namespace tav {

struct LongTimeFormat {
    bool twelveHour = true;    // 12-hour clock with a designator
    bool leadingZero = false;  // "02" rather than "2" for the hour
    std::string separator = ":";
    std::string am = "am";  // before noon
    std::string pm = "pm";  // from noon on
    friend bool operator==(const LongTimeFormat&, const LongTimeFormat&) = default;
};

// Builds the format from a locale's time conventions (what nl_langinfo gives for T_FMT,
// T_FMT_AMPM, AM_STR and PM_STR): the clock kind, zero padding and separator come from the
// first hour and minute conversions of timeFormat ("%T" and "%r" are expanded); empty
// designators keep "am" and "pm". A format without an hour keeps the defaults.
LongTimeFormat ParseLongTimeFormat(std::string_view timeFormat, std::string_view ampmFormat,
                                   std::string_view am, std::string_view pm);

// Whether a locale name is the C locale ("C", "POSIX", "C.UTF-8"...), whose clock is the default.
bool IsPlainLocale(const char* name);

// The format of the current LC_TIME locale; the defaults under the C locale.
LongTimeFormat LongTimeFormatFromLocale();

// "2:05:09 pm" for 14:05:09 with the defaults.
std::string FormatLongTime(const LongTimeFormat& format, int hour, int minute, int second);

}  // namespace tav
