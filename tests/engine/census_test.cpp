// The census: which windows count and the screen class of each.
#include <gtest/gtest.h>

#include "engine/census.h"
#include "engine/layout.h"
#include "engine/winsys/fakedesktop.h"

namespace tav {
namespace {

// The rectangle is given as left, top, right, bottom; the reason is printed when the row fails.
struct ClassCase {
    Rect rect;
    char expected;
    const char* why;
};

// The nine screens form a grid numbered row by row with the display, 5, in the middle, and
// neighbours lie one unit of 1000 pixels away. A window at 1100,-950 is therefore in the right
// column and the upper row: screen 3.
TEST(Census, ClassifiesByPlaceAt640x480) {
    // Parking moves a window four units left, so 100..500 becomes -3900..-3500. What decides is
    // the right edge: -3500 is beyond -3000 and gives x, while a wide window ending at -2900
    // counts as screen 4. A window that fits no test falls back to 5, and m needs both left and
    // top at 2900 or more.
    const ClassCase cases[] = {
        {{100, 50, 500, 400}, '5', "on the display"},
        {{-900, -950, -500, -600}, '1', "screen 1"},
        {{100, -950, 500, -600}, '2', "screen 2"},
        {{1100, -950, 1500, -600}, '3', "screen 3"},
        {{-900, 50, -500, 400}, '4', "screen 4"},
        {{1100, 50, 1500, 400}, '6', "screen 6"},
        {{-900, 1050, -500, 1400}, '7', "screen 7"},
        {{100, 1050, 500, 1400}, '8', "screen 8: later test beats the unbounded home test"},
        {{1100, 1050, 1500, 1400}, '9', "screen 9"},
        {{-4, -4, 644, 484}, '5', "sticking out 4 pixels on every side"},
        {{100, -20, 500, 400}, '5', "above the tolerance: no test holds"},
        {{-200, 50, 300, 400}, '5', "straddling the left edge: no test holds"},
        {{-3900, 50, -3500, 400}, 'x', "parked"},
        {{-3800, 50, -2900, 400}, '4', "a wide parked window whose right edge is above -3000"},
        {{-3800, -950, -2900, -600}, '1', "wide parked, above the display"},
        {{-3800, 1050, -2900, 1400}, '7', "wide parked, below the display"},
        {{3000, 3000, 3160, 3024}, 'm', "out of layout beats screen 9"},
        {{2900, 2900, 3000, 3000}, 'm', "out of layout starts at 2900"},
        {{2899, 2900, 3000, 3000}, '9', "one pixel short of the out-of-layout area"},
        {{640, 50, 900, 400}, '6', "left edge on the display's right edge: right column wins"},
        {{640, -400, 900, -100}, '3', "left edge on the right edge, above"},
        {{640, 480, 900, 700}, '9', "left edge on the right edge, below"},
        {{-10, -10, 100, 100}, '5', "tolerance bounds included"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyRect(c.rect, 640, 480, 1000), c.expected) << c.why;
    }
}

TEST(Census, EachBoundHoldsToThePixel) {
    // Each bound on both of its sides, in a place where the class it decides shows: the
    // 10-pixel tolerance left and above the display, and the parked right edge at three units.
    struct BoundCase {
        // Display size and unit vary by row, so that the parked bound is seen to follow the unit:
        // -3000 at 1000, -6000 at 2000.
        int width, height, unit;
        Rect rect;
        char expected;
        const char* why;
    };
    // Rows come in pairs, the same window moved by one pixel. A left edge of -10 above the display
    // still gives 2, while -11 fits no column and falls back to 5.
    const BoundCase cases[] = {
        {640, 480, 1000, {-10, -950, 390, -600}, '2', "left edge at the tolerance, above"},
        {640, 480, 1000, {-11, -950, 389, -600}, '5', "left edge past the tolerance, above"},
        {640, 480, 1000, {-10, 1050, 390, 1400}, '8', "left edge at the tolerance, below"},
        {640, 480, 1000, {-11, 1050, 389, 1400}, '5', "left edge past the tolerance, below"},
        {640, 480, 1000, {-900, -10, -500, 400}, '4', "top edge at the tolerance, left"},
        {640, 480, 1000, {-900, -11, -500, 400}, '5', "top edge past the tolerance, left"},
        {640, 480, 1000, {1100, -10, 1500, 400}, '6', "top edge at the tolerance, right"},
        {640, 480, 1000, {1100, -11, 1500, 400}, '5', "top edge past the tolerance, right"},
        {640, 480, 1000, {-3400, -10, -3000, 400}, 'x', "parked, top edge at the tolerance"},
        {640, 480, 1000, {-3400, -11, -3000, 400}, '5', "parked, top edge past the tolerance"},
        {640, 480, 1000, {-3400, 50, -3000, 400}, 'x', "right edge at three units: parked"},
        {640, 480, 1000, {-3399, 50, -2999, 400}, '4', "right edge one short of three units"},
        {1920, 1080, 2000, {-8000, 50, -6000, 1000}, 'x', "right edge at three units of 2000"},
        {1920, 1080, 2000, {-7999, 50, -5999, 1000}, '4', "one short of three units of 2000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyRect(c.rect, c.width, c.height, c.unit), c.expected)
            << c.why << " (" << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
            << c.rect.bottom << " at " << c.width << "x" << c.height << ")";
    }
}

TEST(Census, ScaledUnitHidesWindowsOnLargeDisplays) {
    // At 1920 by 1080 the unit is 2000: other screens lie 2000 pixels away, parking 8000.
    ASSERT_EQ(LayoutUnit(1920, 1080), 2000);
    // The bounds of the first table, scaled. The full-width window parked from home ends at 1920 -
    // 8000 = -6080, past three units (-6000), so it is x; one ending at -5900 is not. Out of
    // layout starts at 2.9 * 2000 = 5800 on both axes, so 5000,5800 is still screen 9.
    const ClassCase cases[] = {
        {{100, 50, 500, 400}, '5', "home"},
        {{2100, -1950, 2500, -1600}, '3', "screen 3 at one unit"},
        {{-1900, 2050, -1500, 2400}, '7', "screen 7"},
        {{-7900, 50, 1920 - 8000, 1000}, 'x', "a full-width home window parked"},
        {{-7900, 50, -5900, 1000}, '4', "right edge above -3 units"},
        {{5800, 5800, 6000, 6000}, 'm', "out of layout at 2.9 units"},
        {{5000, 5800, 6000, 6000}, '9', "short of 2.9 units on one axis"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyRect(c.rect, 1920, 1080, 2000), c.expected) << c.why;
    }
}

// The rows fit the longer side rounded up to a full thousand and never less than 1000: 1000 stays
// 1000, 1001 gives 2000, and a display turned upright keeps its unit. An empty display still gets
// 1000.
TEST(Census, LayoutUnit) {
    const struct {
        int w, h, unit;
    } cases[] = {{640, 480, 1000},   {1000, 800, 1000},  {1001, 600, 2000},  {1920, 1080, 2000},
                 {1080, 1920, 2000}, {2560, 1440, 3000}, {3840, 2160, 4000}, {0, 0, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutUnit(c.w, c.h), c.unit) << c.w << "x" << c.h;
    }
}

TEST(Census, GatherOffsetBringsEachScreenAndTheParkedHome) {
    using Offset = std::optional<std::pair<int, int>>;
    // The offset is what must be added to bring a window home. Screen 3 lies one unit right and
    // one up, so it needs -2000, +2000; a parked window lies four units left and needs +8000.
    // Class 0 is treated like x.
    const struct {
        char cls;
        Offset offset;
    } cases[] = {
        {'x', std::pair{8000, 0}},      {'0', std::pair{8000, 0}}, {'1', std::pair{2000, 2000}},
        {'3', std::pair{-2000, 2000}},  {'5', std::pair{0, 0}},    {'6', std::pair{-2000, 0}},
        {'9', std::pair{-2000, -2000}}, {'m', std::nullopt},
    };
    for (const auto& c : cases) {
        // No offset is a different answer from an offset of zero: 5 is already home, whereas m has
        // no place in the grid to be brought back from.
        EXPECT_EQ(GatherOffset(ClassValue(c.cls), 2000), c.offset) << c.cls;
    }
    // A recorded class outside the grid (an entry read from an edited line) stays put.
    for (int cls : {10, 12, -2}) {
        EXPECT_EQ(GatherOffset(cls, 1000), std::nullopt) << cls;
    }
}

TEST(Census, CountsOnlyVisibleTitledNonEmptyWindowsInEnumerationOrder) {
    FakeDesktop desk(640, 480);
    desk.AddWindow(1, "Editor", {100, 50, 500, 400});
    desk.AddWindow(2, "", {100, 50, 500, 400});               // no title
    desk.AddWindow(3, "Hidden", {100, 50, 500, 400}, false);  // not visible
    desk.AddWindow(4, "Flat", {100, 50, 500, 50});            // zero height
    desk.AddWindow(5, "Thin", {100, 50, 100, 400});           // zero width
    desk.AddWindow(6, "Far", {1100, 50, 1500, 400});
    // The title is longer than the 132 characters a list line keeps, so that the cut shows below.
    desk.AddWindow(7, std::string(200, 'T'), {-3900, 50, -3500, 400});
    // Added last but enumerated first, which puts it at the head of both lists.
    desk.AddWindowOnTop(8, "Top", {3000, 3000, 3160, 3024});
    TextList titles, entries;
    TakeCensus(desk, titles, entries);
    // An entry is the class, the window handle, then left, top, right and bottom, with a comma
    // after the last number too. Both lists get their lines in the same order, so line i of one
    // belongs to line i of the other.
    EXPECT_EQ(entries.ToVector(),
              (std::vector<std::string>{"m,8@3000,3000,3160,3024,", "5,1@100,50,500,400,",
                                        "6,6@1100,50,1500,400,", "x,7@-3900,50,-3500,400,"}));
    EXPECT_EQ(titles.ToVector(), (std::vector<std::string>{"m Top", "5 Editor", "6 Far",
                                                           "x " + std::string(132, 'T')}));
}

// TakeCensus appends, so a caller who wants only the current windows must clear both lists first.
// Two windows counted twice leave four lines, and entries 0 and 2 both describe window 1.
TEST(Census, NeverClearsTheLists) {
    FakeDesktop desk(640, 480);
    desk.AddWindow(1, "A", {100, 50, 500, 400});
    desk.AddWindow(2, "B", {-900, 50, -500, 400});
    TextList titles, entries;
    TakeCensus(desk, titles, entries);
    TakeCensus(desk, titles, entries);
    EXPECT_EQ(titles.ToVector(), (std::vector<std::string>{"5 A", "4 B", "5 A", "4 B"}));
    EXPECT_EQ(entries.Count(), 4);
    EXPECT_EQ(entries.Get(0), entries.Get(2));
}

TEST(Census, LongUtf8TitlesKeepWholeCharacters) {
    FakeDesktop desk(640, 480);
    std::string title;
    // 150 characters, so that the limit of 132 is passed as well as the byte limit.
    for (int i = 0; i < 150; ++i) {
        title += "\xE2\x82\xAC";  // the euro sign, three bytes
    }
    desk.AddWindow(1, title, {100, 50, 500, 400});
    TextList titles, entries;
    TakeCensus(desk, titles, entries);
    // Fatal, because Get on an empty list would throw.
    ASSERT_EQ(titles.Count(), 1);
    // 132 characters are 396 bytes: the line keeps as many whole characters as 255 bytes hold.
    const std::string line = titles.Get(0);
    // The class and the space take 2 of the 255 bytes. The other 253 hold 84 whole euro signs, 252
    // bytes, so the line ends at 254.
    EXPECT_EQ(line.substr(0, 2), "5 ");
    // A remainder here would mean that a character was cut in the middle.
    EXPECT_EQ((line.size() - 2) % 3, 0u);
    EXPECT_GT(line.size(), 250u);
    EXPECT_LE(line.size(), 255u);
}

}  // namespace
}  // namespace tav
