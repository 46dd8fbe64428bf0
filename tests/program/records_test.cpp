// Records on the root that are no dead pager's: any client can write the root's properties, and
// a stale record of another session can remain. The program and its watcher act on none of them
// and are not held up by them.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

class RecordsTest : public ProgramTest {
  protected:
    void Put(const std::string& property, const std::vector<std::uint32_t>& values,
             xcb_atom_t type = XCB_ATOM_CARDINAL) {
        XServer& x = desk_.X();
        xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, x.Root(), x.Atom(property), type,
                            32, static_cast<std::uint32_t>(values.size()), values.data());
        x.Sync();
    }
    // A window id that no longer exists: a keeper whose program has ended.
    std::uint32_t GoneWindow() {
        XServer& x = desk_.X();
        const xcb_window_t w = x.CreateOverrideRedirect({-10, -10, 1, 1}, "");
        x.Destroy(w);
        x.Sync();
        return w;
    }
    std::uint32_t Id(const std::string& title) {
        const auto ids = desk_.WindowsNamed(title);
        return ids.empty() ? 0 : static_cast<std::uint32_t>(ids.front());
    }
    bool StillAt(const Client& c, const Geometry& size) {
        const auto g = desk_.GeometryNamed(c.title);
        return At(g, c.x, c.y) && g->width == size.width && g->height == size.height;
    }
};

std::uint32_t U(int v) {
    return static_cast<std::uint32_t>(v);
}

TEST_F(RecordsTest, AStartActsOnNoRecordThatIsNoDeadPagersAndIsNotHeldUp) {
    const Client home = Open("Home", 100, 50);
    const Geometry size = *desk_.GeometryNamed("Home");
    const std::uint32_t w = Id("Home");
    const std::uint32_t root = desk_.X().Root();
    const struct {
        const char* name;
        std::vector<std::uint32_t> record;
    } cases[] = {
        {"far outside the screens",
         {GoneWindow(), w, U(-20000), U(-20000), U(-19850), U(-19880), 0}},
        {"the largest rectangle",
         {GoneWindow(), w, 0x80000000u, 0x80000000u, 0x7fffffffu, 0x7fffffffu, 0}},
        {"another size", {GoneWindow(), w, 300, 200, 310, 210, 0}},
        {"kept by the root", {root, w, 200, 100, U(200 + size.width), U(100 + size.height), 0}},
        {"junk after a good move",
         {GoneWindow(), w, 200, 100, U(200 + size.width), U(100 + size.height), 0, 7, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("_TAVRINTH_RECORD", c.record);
        const pid_t pid = StartPager();
        WaitForPager(pid);
        EXPECT_TRUE(StillAt(home, size));
        kill(pid, SIGTERM);
        EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
        EXPECT_TRUE(StillAt(home, size));
    }
}

TEST_F(RecordsTest, AHugeRecordDoesNotHoldUpTheStart) {
    const Client home = Open("Home", 100, 50);
    const Geometry size = *desk_.GeometryNamed("Home");
    std::vector<std::uint32_t> huge{GoneWindow()};
    const std::uint32_t w = Id("Home");
    for (int i = 0; i < 250000; ++i) {
        huge.insert(huge.end(), {w, 200, 100, U(200 + size.width), U(100 + size.height), 0});
    }
    Put("_TAVRINTH_RECORD", huge);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = StartPager();
    std::optional<Geometry> pager;
    EXPECT_TRUE(desk_.WaitFor([&] { return (pager = PagerOf(pid)).has_value(); }, 15s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(StillAt(home, size));
}

TEST_F(RecordsTest, TheWatcherTakesOnlyItsOwnProgramsRecord) {
    const Client home = Open("Home", 100, 50);
    const Geometry size = *desk_.GeometryNamed("Home");
    const pid_t pid = StartPager();
    WaitForPager(pid);
    // Planted while the pager runs at home (it keeps no record there): a record that a dead
    // pager could have left, with a place on the display and the window's size.
    Put("_TAVRINTH_RECORD",
        {GoneWindow(), Id("Home"), 300, 200, U(300 + size.width), U(200 + size.height), 0});
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    std::this_thread::sleep_for(2500ms);  // the watcher's time
    EXPECT_TRUE(StillAt(home, size));
}

TEST_F(RecordsTest, AHidingDesktopRecordOfAnUnknownKindIsNotAdopted) {
    const Client home = Open("Home", 100, 50);
    const auto desktopsBefore = desk_.Run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"});
    Put("_TAVRINTH_HIDING_DESKTOP", {GoneWindow(), 0, 4, 1001, 7});
    std::string log = desk_.Folder() + "/stderr";
    const pid_t pid = StartPager({}, log);
    pager_ = WaitForPager(pid);
    ClickOn(pager_, kButton3);
    EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
    kill(pid, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_EQ(desk_.Run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}), desktopsBefore);
    std::ifstream in(log);
    std::string said;
    for (std::string line; std::getline(in, line);) {
        said += line + "\n";
    }
    EXPECT_NE(said.find("ignored a hiding desktop record"), std::string::npos) << said;
}

}  // namespace
}  // namespace tav::test
