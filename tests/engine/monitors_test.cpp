// Which monitor the pager lives on, the part of the work area it counts from, and where a
// picture stands on each monitor.
#include "engine/monitors.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

// 1920x1080 on the left, 1280x800 to its right (tops aligned), and a third below the first.
const std::vector<Monitor> kThree = {
    {"DP-1", {0, 0, 1920, 1080}, false},
    {"HDMI-1", {1920, 0, 3200, 800}, true},
    {"eDP-1", {0, 1080, 1366, 1848}, false},
};

TEST(ChooseMonitor, ByNameIndexOrThePrimary) {
    const struct {
        const char* wanted;
        std::size_t chosen;
    } cases[] = {
        {"", 1},                   // the primary
        {"  ", 1},                 // blanks only: the primary
        {"DP-1", 0},               // by name
        {" eDP-1 ", 2},            // blanks around it
        {"hdmi-1", 1},             // any case
        {"0", 0},                  // by index, from 0 as xrandr numbers them
        {"2", 2},       {"3", 1},  // no such index: the primary
        {"-1", 1},                 // nor this
        {"1x", 1},                 // nor a number with more after it
        {"VGA-1", 1},              // a monitor that is not there (gone): the primary
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseMonitor(kThree, c.wanted), c.chosen) << "wanted \"" << c.wanted << '"';
    }
    // A monitor named like an index wins over the index.
    const std::vector<Monitor> numbered = {{"1", {0, 0, 10, 10}, true}, {"0", {10, 0, 20, 10}}};
    EXPECT_EQ(ChooseMonitor(numbered, "0"), 1u);
}

TEST(UsableMonitors, CutToTheDisplayWithAPrimaryAndNeverNone) {
    // Without a primary the first is; one reaching past the display is cut; one off it dropped.
    const auto usable = UsableMonitors(
        {{"A", {-100, 0, 1000, 800}}, {"B", {1000, 0, 2500, 800}}, {"C", {2400, 0, 3000, 800}}},
        2400, 800);
    ASSERT_EQ(usable.size(), 2u);
    EXPECT_EQ(usable[0], (Monitor{"A", {0, 0, 1000, 800}, true}));
    EXPECT_EQ(usable[1], (Monitor{"B", {1000, 0, 2400, 800}, false}));
    EXPECT_EQ(PrimaryMonitor(usable), 0u);
    // A primary kept as it is.
    EXPECT_EQ(PrimaryMonitor(UsableMonitors(kThree, 3200, 1848)), 1u);
    // Nothing on the display: the whole display.
    for (const auto& monitors :
         {std::vector<Monitor>{}, std::vector<Monitor>{{"X", {5000, 0, 6000, 100}, true}}}) {
        EXPECT_EQ(UsableMonitors(monitors, 640, 480),
                  (std::vector<Monitor>{{"", {0, 0, 640, 480}, true}}));
    }
}

TEST(MonitorWorkArea, TheWorkAreaOnTheMonitorElseTheMonitor) {
    const Rect right = kThree[1].rect;
    // A panel along the bottom of the whole root leaves the short monitor whole.
    EXPECT_EQ(MonitorWorkArea(right, {0, 0, 3200, 1040}), right);
    // A panel on the short monitor itself (the area a manager works out for each monitor's
    // struts is still one rectangle: the tallest strip cut from every monitor).
    EXPECT_EQ(MonitorWorkArea(right, {0, 24, 3200, 776}), (Rect{1920, 24, 3200, 776}));
    // A work area that misses the monitor altogether (a manager that knows only the first).
    EXPECT_EQ(MonitorWorkArea(right, {0, 0, 1920, 1080}), right);
}

TEST(CentredOnEach, OnePictureStandsInTheMiddleOfEveryMonitor) {
    const auto places = CentredOnEach(kThree, 1920, 1080);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], (Rect{0, 0, 1920, 1080}));
    // Larger than the monitor: its edges go evenly.
    EXPECT_EQ(places[1], (Rect{1920 - 320, -140, 3200 + 320, 940}));
    EXPECT_EQ(places[2], (Rect{-277, 1080 - 156, 1643, 2004}));
}

TEST(Intersection, EmptyWhereTheyDoNotMeet) {
    EXPECT_EQ(Intersection({0, 0, 10, 10}, {5, 5, 20, 20}), (Rect{5, 5, 10, 10}));
    EXPECT_TRUE(IsEmpty(Intersection({0, 0, 10, 10}, {10, 0, 20, 10})));
    EXPECT_TRUE(IsEmpty(Intersection({0, 0, 10, 10}, {30, 30, 40, 40})));
}

}  // namespace
}  // namespace tav
