// Records on the root that are no dead pager's: any client can write the root's properties, and
// a stale record of another session can remain. The program and its watcher act on none of them
// and are not held up by them.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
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
        PutOn(desk_.X().Root(), property, values, type);
    }
    void PutOn(xcb_window_t window, const std::string& property,
               const std::vector<std::uint32_t>& values, xcb_atom_t type = XCB_ATOM_CARDINAL) {
        XServer& x = desk_.X();
        xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, window, x.Atom(property), type,
                            32, static_cast<std::uint32_t>(values.size()), values.data());
        x.Sync();
    }
    // The root's values of `property` (none when it is not set).
    std::vector<std::uint32_t> RootValues(const std::string& property,
                                          xcb_atom_t type = XCB_ATOM_CARDINAL) {
        XServer& x = desk_.X();
        xcb_connection_t* c = x.Connection();
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, x.Root(), x.Atom(property), type, 0, 64), nullptr),
            &free);
        if (!r || r->format != 32) {
            return {};
        }
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        return {v, v + xcb_get_property_value_length(r.get()) / 4};
    }
    std::optional<std::uint32_t> Desktops() {
        const auto v = RootValues("_NET_NUMBER_OF_DESKTOPS");
        return v.size() == 1 ? std::optional(v[0]) : std::nullopt;
    }
    std::string Said(const std::string& log) {
        std::ifstream in(log);
        std::string said;
        for (std::string line; std::getline(in, line);) {
            said += line + "\n";
        }
        return said;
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

// A hiding desktop record left by a pager that is gone, naming a desktop this manager does not
// have where the record puts it (fluxbox with two desktops), is not taken over: windows of other
// screens are parked as without it, and the desktops stay the user's.
TEST_F(RecordsTest, AHidingDesktopRecordOfAnUnknownKindIsNotAdopted) {
    const Client home = Open("Home", 100, 50);
    const auto desktopsBefore = desk_.Run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"});
    const std::vector<std::uint32_t> check =
        RootValues("_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    ASSERT_EQ(check.size(), 1u);
    const std::uint32_t manager = check[0];
    const struct {
        const char* name;
        std::vector<std::uint32_t> record;
    } cases[] = {
        {"an unknown kind", {GoneWindow(), 0, 4, 1001, 7}},
        {"the last of three user's desktops", {GoneWindow(), manager, 3, 2, 0}},
        {"one added past 1001 desktops", {GoneWindow(), manager, 1001, 1001, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("_TAVRINTH_HIDING_DESKTOP", c.record);
        const std::string log = desk_.Folder() + "/stderr";
        const pid_t pid = StartPager({}, log);
        pager_ = WaitForPager(pid);
        ClickOn(pager_, kButton3);
        EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
        kill(pid, SIGTERM);
        EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
        EXPECT_TRUE(Lands("Home", home.x, home.y));
        EXPECT_EQ(desk_.Run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}), desktopsBefore);
        const std::string said = Said(log);
        EXPECT_NE(said.find("ignored a hiding desktop record"), std::string::npos) << said;
    }
}

// Any client can write the place and the maximized state that hiding records on a window: on an
// ordinary window on the display they neither keep it from going with its screen nor move,
// resize or maximize it on its way back or at the close.
TEST_F(RecordsTest, PlacesAndStatesWrittenOnAWindowThatWasNeverHiddenAreIgnored) {
    const Client home = Open("Home", 100, 50);
    const Geometry size = *desk_.GeometryNamed("Home");
    const std::uint32_t w = Id("Home");
    // The window's own size elsewhere on the display: what a hiding of it would have written.
    const std::vector<std::uint32_t> sized{300, 200, U(size.width + 2), U(size.height + 20), 0};
    std::vector<std::uint32_t> long_values = sized;
    long_values.resize(1000, 7);
    const struct {
        const char* name;
        const char* property;
        std::vector<std::uint32_t> values;
    } cases[] = {
        {"a place of one pixel", "_TAVRINTH_PLACE", {0, 0, 1, 1, 1}},
        {"a place of the largest size", "_TAVRINTH_PLACE", {100, 50, 0x7fffffffu, 0x7fffffffu, 0}},
        {"a place of the window's size on the display", "_TAVRINTH_PLACE", sized},
        {"a place of 1000 values", "_TAVRINTH_PLACE", long_values},
        {"a place far outside the screens",
         "_TAVRINTH_PLACE",
         {U(-90000), U(-90000), U(size.width + 2), U(size.height + 20), 0}},
        {"a maximized state", "_TAVRINTH_MAXIMIZED", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = desk_.Folder() + "/stderr";
        PutOn(w, c.property, c.values);
        const pid_t pid = StartPager({}, log);
        pager_ = WaitForPager(pid);
        ClickOn(pager_, kButton3);
        EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
        ClickOn(pager_, kButton5);
        EXPECT_TRUE(Lands("Home", home.x, home.y));
        EXPECT_TRUE(StillAt(home, size));
        ClickOn(pager_, kButton3);
        EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
        kill(pid, SIGTERM);
        EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
        EXPECT_TRUE(Lands("Home", home.x, home.y));
        EXPECT_TRUE(StillAt(home, size));
        EXPECT_NE(Said(log).find("ignored"), std::string::npos) << Said(log);
        xcb_delete_property(desk_.X().Connection(), w, desk_.X().Atom(c.property));
        desk_.X().Sync();
    }
}

// The record of the desktop added to hide windows, overwritten or removed by another client while
// the pager runs: after a kill -9 the watcher, or once both are killed, --gather, still take the
// desktop away again and bring every window back.
TEST_F(RecordsTest, AHidingDesktopRecordOverwrittenWhileRunningLeavesNoDesktopBehind) {
    const Client home = Open("Home", 100, 50);
    std::ofstream(settings_ + "/tavrinth.conf", std::ios::binary)
        << "[window-manager]\nhide = desktop\n";
    const std::optional<std::uint32_t> users = Desktops();
    ASSERT_TRUE(users.has_value());
    const struct {
        const char* name;
        bool watcherToo;
        // The record as the pager wrote it, overwritten.
        std::vector<std::uint32_t> (*overwrite)(std::vector<std::uint32_t> kept);
    } cases[] = {
        {"removed, program killed", false,
         [](std::vector<std::uint32_t>) { return std::vector<std::uint32_t>{}; }},
        {"removed, both killed", true,
         [](std::vector<std::uint32_t>) { return std::vector<std::uint32_t>{}; }},
        {"one more user desktop, program killed", false,
         [](std::vector<std::uint32_t> kept) {
             kept[2] += 1;
             kept[3] += 1;
             return kept;
         }},
        {"one more user desktop, both killed", true,
         [](std::vector<std::uint32_t> kept) {
             kept[2] += 1;
             kept[3] += 1;
             return kept;
         }},
        {"another keeper, program killed", false,
         [](std::vector<std::uint32_t> kept) {
             kept[0] += 1;
             return kept;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = StartPager();
        pager_ = WaitForPager(pid);
        ClickOn(pager_, kButton3);
        ASSERT_TRUE(desk_.WaitFor([&] { return Desktops() == *users + 1; }));
        ASSERT_TRUE(desk_.WaitFor([&] { return desk_.WindowsNamed("Home").empty(); }));
        const std::vector<std::uint32_t> kept = RootValues("_TAVRINTH_HIDING_DESKTOP");
        ASSERT_EQ(kept.size(), 5u);
        const std::vector<std::uint32_t> planted = c.overwrite(kept);
        if (planted.empty()) {
            xcb_delete_property(desk_.X().Connection(), desk_.X().Root(),
                                desk_.X().Atom("_TAVRINTH_HIDING_DESKTOP"));
            desk_.X().Sync();
        } else {
            Put("_TAVRINTH_HIDING_DESKTOP", planted);
        }
        std::this_thread::sleep_for(300ms);
        const pid_t watcher = WatcherOf(pid);
        ASSERT_NE(watcher, 0);
        if (c.watcherToo) {
            ASSERT_EQ(kill(watcher, SIGKILL), 0);
        }
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        desk_.WaitExit(pid, 5s);
        if (c.watcherToo) {
            const pid_t gather = StartPager({"--gather"});
            EXPECT_EQ(desk_.WaitExit(gather, 20s), std::optional<int>(0));
        }
        EXPECT_TRUE(Lands("Home", home.x, home.y));
        EXPECT_TRUE(desk_.WaitFor([&] { return Desktops() == users; }))
            << Desktops().value_or(0) << " desktops of the user's " << *users;
        // Nothing of this run for the next.
        desk_.Run({"xdotool", "set_num_desktops", std::to_string(*users)});
        desk_.WaitFor([&] { return Desktops() == users; });
    }
}

}  // namespace
}  // namespace tav::test
