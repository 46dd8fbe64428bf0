// The monitors through the xcb backend on Xvfb with RandR monitors: the layouts read as the
// server describes them, a change heard while the program runs, and the wallpaper centred on
// every monitor of one root pixmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/x11/bmpfile.h"
#include "tests/xfixture/monitors.h"
#include "tests/xfixture/xserver.h"
#ifdef TAVRINTH_QT_IMAGE_READERS
#include "pager/x11loop.h"
#endif

namespace tav::test {
namespace {

struct Layout {
    const char* what;
    int width, height;
    std::vector<TestMonitor> monitors;
};

// Side by side of unequal height, stacked, three in a row, and a primary that is not first.
const Layout kLayouts[] = {
    {"side by side", 3200, 1080, {{"DP-1", {0, 0, 1920, 1080}}, {"HDMI-1", {1920, 0, 1280, 800}}}},
    {"stacked", 1920, 2280, {{"TOP", {0, 0, 1920, 1200}}, {"BOTTOM", {320, 1200, 1280, 1080}}}},
    {"three",
     5760,
     1080,
     {{"A", {0, 0, 1920, 1080}}, {"B", {1920, 0, 1920, 1080}, true}, {"C", {3840, 0, 1920, 1080}}}},
};

Rect RectOf(const Geometry& g) {
    return {g.x, g.y, g.x + g.width, g.y + g.height};
}

TEST(Monitors, EachLayoutReadsAsTheServerDescribesIt) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        XServer x(layout.width, layout.height);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        std::string problem;
        ASSERT_TRUE(SetMonitors(x, layout.monitors, &problem)) << problem;
        XcbWindowSystem ws(x.Display().c_str());
        ws.SetStrictErrors(true);
        const std::vector<Monitor> read = ws.Monitors();
        // The server lists the primary first, the others in the order they were made; without
        // a primary the first is.
        std::vector<TestMonitor> expected;
        for (const TestMonitor& m : layout.monitors) {
            if (m.primary) {
                expected.insert(expected.begin(), m);
            } else {
                expected.push_back(m);
            }
        }
        expected.front().primary = true;
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            const TestMonitor& m = expected[i];
            EXPECT_EQ(read[i].name, m.name);
            EXPECT_EQ(read[i].rect, RectOf(m.rect)) << m.name;
            EXPECT_EQ(read[i].primary, m.primary) << m.name;
        }
    }
}

TEST(Monitors, AChangeWhileRunningIsHeardAndReadAnew) {
    XServer x(3200, 1080);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    XcbWindowSystem ws(x.Display().c_str());
    ws.SetStrictErrors(true);
    // One monitor of the whole screen, as a plain Xvfb has.
    EXPECT_EQ(ws.Monitors(), (std::vector<Monitor>{{"screen", {0, 0, 3200, 1080}, true}}));

    const std::uint64_t before = ws.MonitorsRevision();
    ASSERT_TRUE(SetMonitors(x, kLayouts[0].monitors));
    EXPECT_TRUE(x.WaitFor([&] {
        ws.Sync();
        return ws.MonitorsRevision() != before;
    })) << "no RandR notification reached the backend";
    ASSERT_EQ(ws.Monitors().size(), 2u);
    EXPECT_EQ(ws.Monitors()[1].rect, (Rect{1920, 0, 3200, 800}));

    // The right one unplugged.
    const std::uint64_t two = ws.MonitorsRevision();
    ASSERT_TRUE(SetMonitors(x, {kLayouts[0].monitors[0]}));
    EXPECT_TRUE(x.WaitFor([&] {
        ws.Sync();
        return ws.MonitorsRevision() != two;
    }));
    EXPECT_EQ(ws.Monitors(), (std::vector<Monitor>{{"DP-1", {0, 0, 1920, 1080}, true}}));
}

// Each monitor shows the whole picture in its middle, teal around it, in one root pixmap; a
// monitor smaller than the picture shows its middle part, and nothing of it reaches the monitor
// beside it.
TEST(Monitors, TheWallpaperStandsWholeInTheMiddleOfEveryMonitor) {
#ifndef TAVRINTH_QT_IMAGE_READERS
    GTEST_SKIP() << "built without Qt's image readers";
#endif
    const struct {
        Layout layout;
        int pictureWidth, pictureHeight;
    } cases[] = {
        {{"side by side", 1600, 600, {{"L", {0, 0, 1000, 600}}, {"R", {1000, 0, 600, 400}}}},
         400,
         200},
        {{"stacked", 800, 1000, {{"T", {0, 0, 800, 600}}, {"B", {100, 600, 600, 400}}}}, 400, 200},
        {{"three",
          1800,
          400,
          {{"A", {0, 0, 600, 400}}, {"B", {600, 0, 600, 400}}, {"C", {1200, 0, 600, 400}}}},
         400,
         200},
        // Wider than the right monitor: cut there evenly, not spilling onto the left one.
        {{"narrow", 1400, 600, {{"L", {0, 0, 1000, 600}}, {"R", {1000, 0, 400, 400}}}}, 600, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.what);
        XServer x(c.layout.width, c.layout.height);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        ASSERT_TRUE(SetMonitors(x, c.layout.monitors));
        const std::string bmp = x.Folder() + "/picture.bmp";
        WriteBmp(bmp, c.pictureWidth, c.pictureHeight);
        XcbWindowSystem ws(x.Display().c_str());
        ws.SetStrictErrors(true);
#ifdef TAVRINTH_QT_IMAGE_READERS
        ws.SetImageDecoder(&ReadImageFile);
#endif
        ASSERT_EQ(ws.SystemParametersInfo(20, 0, bmp, 0), 1);
        x.Sync();
        for (const TestMonitor& m : c.layout.monitors) {
            SCOPED_TRACE(m.name);
            const Geometry& g = m.rect;
            const int w = std::min(c.pictureWidth, g.width);
            const int left = g.x + (g.width - w) / 2;
            const int right = left + w - 1;
            const int top = g.y + (g.height - c.pictureHeight) / 2;
            const int middle = g.x + g.width / 2;
            const int cy = top + c.pictureHeight / 2;
            EXPECT_EQ(x.RootPixel(g.x, g.y), kTeal);
            EXPECT_EQ(x.RootPixel(g.x, cy), g.width > c.pictureWidth ? kTeal : kRed);
            EXPECT_EQ(x.RootPixel(g.x + g.width - 1, cy), g.width > c.pictureWidth ? kTeal : kBlue);
            EXPECT_EQ(x.RootPixel(left, top), kRed);
            EXPECT_EQ(x.RootPixel(middle - 1, cy), kRed);
            EXPECT_EQ(x.RootPixel(middle, cy), kBlue);
            EXPECT_EQ(x.RootPixel(right, top + c.pictureHeight - 1), kBlue);
            EXPECT_EQ(x.RootPixel(middle, top - 1), kTeal);
            EXPECT_EQ(x.RootPixel(middle, top + c.pictureHeight), kTeal);
            if (g.width > c.pictureWidth) {
                EXPECT_EQ(x.RootPixel(left - 1, cy), kTeal);
                EXPECT_EQ(x.RootPixel(right + 1, cy), kTeal);
            }
        }
    }
}

}  // namespace
}  // namespace tav::test
