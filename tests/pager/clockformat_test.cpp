// The clock's long time format: what is taken from a locale's conventions, and the text it gives.
#include "pager/clockformat.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

// The four strings go to ParseLongTimeFormat in this order. An expected value reads: 12-hour
// clock, leading zero on the hour, separator, morning and afternoon designators. It is compared
// whole, so one wrong field fails the row.
struct ParseCase {
    const char* name;
    const char* timeFormat;
    const char* ampmFormat;
    const char* am;
    const char* pm;
    LongTimeFormat expected;
};

TEST(LongTimeFormat, TakesClockZeroSeparatorAndDesignatorsFromTheLocale) {
    // Empty designators fall back to am and pm, even on a 24-hour clock. A format without an hour
    // yields the default as a whole, so the x and y given with "%M minutes" are dropped. In
    // "%%%H:%M" the first two signs are one literal percent and the third opens %H.
    const ParseCase cases[] = {
        {"24-hour via %T", "%T", "", "", "", {false, true, ":", "am", "pm"}},
        {"12-hour via %r", "%r", "%I:%M:%S %p", "AM", "PM", {true, true, ":", "AM", "PM"}},
        {"%r without its own format", "%r", "", "", "", {true, true, ":", "am", "pm"}},
        {"dot separator", "%H.%M.%S", "", "", "", {false, true, ".", "am", "pm"}},
        {"blank-padded 24-hour", "%k:%M:%S", "", "", "", {false, false, ":", "am", "pm"}},
        {"unpadded 12-hour",
         "%-I:%M:%S %p",
         "",
         "vorm.",
         "nachm.",
         {true, false, ":", "vorm.", "nachm."}},
        {"blank-padded 12-hour", "%l:%M:%S %p", "", "", "", {true, false, ":", "am", "pm"}},
        {"designator first", "%p %I:%M:%S", "", "AM", "PM", {true, true, ":", "AM", "PM"}},
        {"E modifier", "%EH:%M:%S", "", "", "", {false, true, ":", "am", "pm"}},
        {"no hour at all", "%M minutes", "", "x", "y", {}},
        {"empty format", "", "", "", "", {}},
        {"literal percent first", "%%%H:%M", "", "", "", {false, true, ":", "am", "pm"}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseLongTimeFormat(c.timeFormat, c.ampmFormat, c.am, c.pm), c.expected)
            << c.name;
    }
}

TEST(LongTimeFormat, PlainLocalesKeepTheDefaultClock) {
    // The cast gives the braced list a single element type; a bare nullptr among string literals
    // would not compile.
    for (const char* plain :
         {static_cast<const char*>(nullptr), "C", "POSIX", "C.UTF-8", "C.utf8"}) {
        EXPECT_TRUE(IsPlainLocale(plain)) << (plain ? plain : "null");
    }
    // Ca_ES starts with a C, so a check of the first letter alone would fail here.
    for (const char* national : {"en_US.UTF-8", "de_DE", "nl_NL.utf8", "Ca_ES"}) {
        EXPECT_FALSE(IsPlainLocale(national)) << national;
    }
}

TEST(LongTimeFormat, WritesTheTimeOfDay) {
    const LongTimeFormat defaults;
    const LongTimeFormat h24{false, true, ":", "am", "pm"};
    const LongTimeFormat dotted{true, true, ".", "AM", "PM"};
    struct Case {
        const LongTimeFormat& format;
        int h, m, s;
        const char* text;
    };
    // On the 12-hour clock 0 and 12 both print as 12, and 14 becomes 14 - 12 = 2. Minutes and
    // seconds keep two digits in each format. h24 carries designators too, but its texts must not
    // show them.
    const Case cases[] = {
        {defaults, 14, 5, 9, "2:05:09 pm"},
        {defaults, 0, 0, 0, "12:00:00 am"},
        {defaults, 11, 59, 59, "11:59:59 am"},
        {defaults, 12, 0, 1, "12:00:01 pm"},
        {defaults, 23, 30, 0, "11:30:00 pm"},
        {h24, 14, 5, 9, "14:05:09"},
        {h24, 0, 7, 3, "00:07:03"},
        {dotted, 9, 8, 7, "09.08.07 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLongTime(c.format, c.h, c.m, c.s), c.text) << c.text;
    }
}

}  // namespace
}  // namespace tav
