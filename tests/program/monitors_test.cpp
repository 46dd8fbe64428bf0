// The real program on a screen of several RandR monitors (Xvfb, no manager, so nothing but the
// program decides where its windows go): the pager inside its monitor and clickable there, the
// list and the dialogs opening on the same monitor, and the pager following its monitor when
// the monitors change while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"
#include "tests/xfixture/monitors.h"

namespace tav::test {
namespace {

using namespace std::chrono_literals;

bool Inside(const Geometry& g, const Geometry& monitor) {
    return g.x >= monitor.x && g.y >= monitor.y && g.x + g.width <= monitor.x + monitor.width &&
           g.y + g.height <= monitor.y + monitor.height;
}

std::string Show(const std::optional<Geometry>& g) {
    return g ? std::to_string(g->width) + "x" + std::to_string(g->height) + "+" +
                   std::to_string(g->x) + "+" + std::to_string(g->y)
             : std::string("none");
}

// 1920x1080 and, to its right, 1280x800 with the tops aligned: the pager at the corner of the
// whole root would stand below the short monitor, on none.
const Geometry kLeft{0, 0, 1920, 1080};
const Geometry kRight{1920, 0, 1280, 800};

class MonitorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(desk_.Ready()) << desk_.Problem();
        std::string problem;
        ASSERT_TRUE(SetMonitors(desk_.X(), {{"DP-1", kLeft}, {"HDMI-1", kRight}}, &problem))
            << problem;
        config_ = desk_.Folder() + "/config";
        settings_ = config_ + "/tavrinth";
        SeedSettings(settings_);
    }

    void Configure(const std::string& conf) {
        std::ofstream(settings_ + "/tavrinth.conf", std::ios::binary) << conf;
    }

    pid_t StartPager() {
        return desk_.Spawn({TAVRINTH_BINARY},
                           {"XDG_CONFIG_HOME=" + config_, "QT_QPA_PLATFORM=xcb"});
    }

    // The program's window of the given width (112: the pager; 464: widened into the list).
    std::optional<Geometry> WindowOfWidth(pid_t pid, int width) {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            const auto g = desk_.GeometryOf(id);
            if (g && g->width == width) {
                return g;
            }
        }
        return std::nullopt;
    }

    // Waits for the pager inside `monitor` and for its first census to settle.
    Geometry PagerOn(pid_t pid, const Geometry& monitor) {
        std::optional<Geometry> pager;
        EXPECT_TRUE(desk_.WaitFor(
            [&] { return (pager = WindowOfWidth(pid, 112)) && Inside(*pager, monitor); }, 15s))
            << "the pager is at " << Show(pager) << ", not inside " << Show(monitor);
        std::this_thread::sleep_for(1000ms);
        return pager.value_or(Geometry{});
    }

    // An xlogo on the left monitor, parked 4000 to the left by a click on button 3: the pager
    // takes clicks where it stands.
    void ClickSwitches(const Geometry& pager) {
        desk_.Spawn({"xlogo", "-title", "Home", "-geometry", "150x120+200+200"});
        ASSERT_TRUE(desk_.WaitFor([&] { return desk_.GeometryNamed("Home").has_value(); }));
        std::this_thread::sleep_for(1200ms);  // a census finds it
        ClickOnPager(desk_, pager, kButton3);
        // Parked: to the left of the display by the parking distance (four layout units).
        EXPECT_TRUE(desk_.WaitFor([&] {
            const auto g = desk_.GeometryNamed("Home");
            return g && g->x + g->width < -3000;
        })) << "the click on button 3 parked nothing: Home at "
            << Show(desk_.GeometryNamed("Home"));
    }

    Desktop desk_{3200, 1080, WindowManager::None};
    std::string config_;
    std::string settings_;
};

// On the primary (the first, without one marked) by default, and on the monitor tavrinth.conf
// names, by output name or by index; in the corner of that monitor, and a click there switches.
struct PlaceCase {
    const char* name;
    const char* conf;
    Geometry monitor;
};

class MonitorPlaceTest : public MonitorsTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(MonitorPlaceTest, ThePagerStandsInTheCornerOfItsMonitorAndTakesClicksThere) {
    const PlaceCase& c = GetParam();
    Configure(c.conf);
    const pid_t pid = StartPager();
    const Geometry pager = PagerOn(pid, c.monitor);
    EXPECT_EQ(pager.x, c.monitor.x + c.monitor.width - 112 - 5);
    EXPECT_EQ(pager.y, c.monitor.y + c.monitor.height - 132 - 56);
    ClickSwitches(pager);
}

INSTANTIATE_TEST_SUITE_P(
    Conf, MonitorPlaceTest,
    ::testing::Values(PlaceCase{"Primary", "", kLeft},
                      PlaceCase{"ByName", "[pager]\nmonitor = HDMI-1\n", kRight},
                      PlaceCase{"ByIndex", "[pager]\nmonitor=1\n", kRight},
                      // No such monitor: the primary.
                      PlaceCase{"NoSuchMonitor", "[pager]\nmonitor=VGA-9\n", kLeft}),
    [](const auto& test) { return std::string(test.param.name); });

// The list widens on the pager's monitor, and the about box and the configuration dialog open
// there.
TEST_F(MonitorsTest, TheListAndTheDialogsOpenOnThePagersMonitor) {
    Configure("[pager]\nmonitor=HDMI-1\n");
    const pid_t pid = StartPager();
    const Geometry pager = PagerOn(pid, kRight);

    ASSERT_TRUE(OpenPagerMenu(desk_, pid, pager));
    desk_.Key("l");
    std::optional<Geometry> wide;
    EXPECT_TRUE(desk_.WaitFor([&] { return (wide = WindowOfWidth(pid, 464)).has_value(); }))
        << "the list did not open";
    EXPECT_TRUE(wide && Inside(*wide, kRight)) << "the list at " << Show(wide);
    EXPECT_EQ(wide.value_or(Geometry{}).x, kRight.x + 100);
    ASSERT_TRUE(OpenPagerMenu(desk_, pid, *wide));
    desk_.Key("l");  // narrow again
    ASSERT_TRUE(desk_.WaitFor([&] { return WindowOfWidth(pid, 112).has_value(); }));

    // "About", the second item from the bottom.
    ASSERT_TRUE(OpenPagerMenu(desk_, pid, pager));
    desk_.Key("Up");
    desk_.Key("Up");
    desk_.Key("Return");
    std::optional<Geometry> about;
    EXPECT_TRUE(desk_.WaitFor([&] {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            const auto g = desk_.GeometryOf(id);
            if (g && g->width == 309 && desk_.X().Viewable(static_cast<xcb_window_t>(id))) {
                about = g;
                return true;
            }
        }
        return false;
    })) << "no about box";
    EXPECT_TRUE(about && Inside(*about, kRight)) << "the about box at " << Show(about);
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            if (desk_.X().Viewable(static_cast<xcb_window_t>(id)) &&
                desk_.GeometryOf(id).value_or(Geometry{}).width == 309) {
                return false;
            }
        }
        return true;
    }));

    // "Co&nfigure...": without a screen saver set up it first says so in a message box, which
    // opens on the pager's monitor too; then the dialog.
    ASSERT_TRUE(OpenPagerMenu(desk_, pid, pager));
    desk_.Key("n");
    const auto shownOfWidth = [&](int width) -> std::optional<Geometry> {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            const auto g = desk_.GeometryOf(id);
            if (g && g->width == width && desk_.X().Viewable(static_cast<xcb_window_t>(id))) {
                return g;
            }
        }
        return std::nullopt;
    };
    std::optional<Geometry> box;
    EXPECT_TRUE(desk_.WaitFor([&] {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            const auto g = desk_.GeometryOf(id);
            if (g && g->width != 112 && g->width != 427 &&
                desk_.X().Viewable(static_cast<xcb_window_t>(id))) {
                box = g;
                return true;
            }
        }
        return false;
    })) << "no message box";
    EXPECT_TRUE(box && Inside(*box, kRight)) << "the message box at " << Show(box);
    desk_.Key("Return");
    std::optional<Geometry> config;
    EXPECT_TRUE(desk_.WaitFor([&] { return (config = shownOfWidth(427)).has_value(); }))
        << "no configuration dialog";
    EXPECT_TRUE(config && Inside(*config, kRight)) << "the dialog at " << Show(config);
    EXPECT_EQ(config.value_or(Geometry{}).x, kRight.x + 300);
}

// Monitors change while the pager runs: its own goes away and the pager follows to the
// primary, back to its own once it returns, and to it again in three in a row and stacked;
// clicks reach it at the end.
TEST_F(MonitorsTest, ThePagerFollowsItsMonitorWhenTheMonitorsChange) {
    Configure("[pager]\nmonitor=HDMI-1\n");
    const pid_t pid = StartPager();
    PagerOn(pid, kRight);

    // HDMI-1 unplugged: the pager goes to the primary.
    ASSERT_TRUE(SetMonitors(desk_.X(), {{"DP-1", kLeft}, {"DP-2", kRight, true}}));
    Geometry pager = PagerOn(pid, kRight);
    // DP-2 is primary and stands where HDMI-1 stood; now make the left one primary only.
    ASSERT_TRUE(SetMonitors(desk_.X(), {{"DP-1", kLeft, true}}));
    pager = PagerOn(pid, kLeft);
    EXPECT_EQ(pager.x, 1920 - 112 - 5);
    // HDMI-1 back, shorter than before: the pager returns to it.
    const Geometry shorter{1920, 0, 1280, 720};
    ASSERT_TRUE(SetMonitors(desk_.X(), {{"DP-1", kLeft}, {"HDMI-1", shorter}}));
    pager = PagerOn(pid, shorter);
    EXPECT_EQ(pager.y, 720 - 132 - 56);
    const Geometry middle{1200, 0, 1000, 900};
    ASSERT_TRUE(SetMonitors(
        desk_.X(),
        {{"DP-1", {0, 0, 1200, 1080}}, {"HDMI-1", middle}, {"DP-3", {2200, 0, 1000, 1080}}}));
    pager = PagerOn(pid, middle);
    EXPECT_EQ(pager.x, 2200 - 112 - 5);
    const Geometry lower{0, 540, 1600, 540};
    ASSERT_TRUE(SetMonitors(desk_.X(), {{"DP-1", {0, 0, 1600, 540}}, {"HDMI-1", lower}}));
    pager = PagerOn(pid, lower);
    EXPECT_EQ(pager.y, 1080 - 132 - 56);
    ClickSwitches(pager);
}

}  // namespace
}  // namespace tav::test
