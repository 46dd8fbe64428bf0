// The real program killed on a desktop of its own: its watcher puts the windows back, and where
// the watcher was killed too, the next start or --gather does it from the record they left.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

TEST_F(ProgramTest, AKillOnScreen3PutsEveryWindowBackWithinTwoSeconds) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);
    ASSERT_NE(WatcherOf(pid), 0) << "no watcher runs beside the program";
    ClickOn(pager, kButton3);
    ASSERT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x - 4000, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x - 1000, three.y + 1000);
    }));

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    const auto home_again = [&] {
        return At(desk_.GeometryNamed("Home"), home.x, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x, three.y);
    };
    EXPECT_TRUE(desk_.WaitFor(home_again, 2s)) << "not put back within 2 s of the kill";
    EXPECT_LE(std::chrono::steady_clock::now() - killed, 2s);
    // As going home leaves them: the home window home, screen 3's window on screen 3.
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x, three.y));

    // The record is gone with the recovery: a new start finds nothing to put back and its
    // first switch works from where the windows are.
    const pid_t next = StartPager();
    const Geometry again = WaitForPager(next);
    ClickOn(again, kButton3);
    EXPECT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x - 4000, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x - 1000, three.y + 1000);
    }));
    kill(next, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(next, 10s), std::optional<int>(0));
}

TEST_F(ProgramTest, AfterTheProgramAndItsWatcherAreKilledTheNextStartPutsTheWindowsBack) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);
    ClickOn(pager, kButton3);
    ASSERT_TRUE(Lands("Home", home.x - 4000, home.y));
    const pid_t watcher = WatcherOf(pid);
    ASSERT_NE(watcher, 0);
    ASSERT_EQ(kill(watcher, SIGKILL), 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(Lands("Home", home.x - 4000, home.y)) << "who put it back?";

    // The new start puts them back before it counts a window: its pager comes up with the home
    // window home, and its census sees the display as after going home.
    const pid_t next = StartPager();
    EXPECT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x, three.y);
    }));
    const Geometry again = WaitForPager(next);
    ClickOn(again, kButton3);
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    kill(next, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(next, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
}

TEST_F(ProgramTest, GatherAfterTheProgramAndItsWatcherWereKilledUsesAndClearsTheirRecord) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    ASSERT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    const pid_t watcher = WatcherOf(pid_);
    ASSERT_NE(watcher, 0);
    ASSERT_EQ(kill(watcher, SIGKILL), 0);
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    ASSERT_EQ(desk_.WaitExit(pid_, 5s), std::optional<int>(128 + SIGKILL));
    XServer& x = desk_.X();
    const auto recordLeft = [&] {
        x.Sync();
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(x.Connection(),
                                   xcb_get_property(x.Connection(), 0, x.Root(),
                                                    x.Atom("_TAVRINTH_RECORD"), XCB_ATOM_ANY, 0, 1),
                                   nullptr);
        const bool left = r != nullptr && r->type != XCB_ATOM_NONE;
        std::free(r);
        return left;
    };
    ASSERT_TRUE(recordLeft()) << "the killed program left no record";

    const pid_t gather = StartPager({"--gather"});
    EXPECT_EQ(desk_.WaitExit(gather, 15s), std::optional<int>(0));
    // Everything on the display, as Close leaves it: the parked window home, the window brought
    // in from screen 3 where it was shown.
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    // The record went with the gathering: a new start does not send the gathered window back to
    // screen 3, where the dead program's record says it belongs.
    EXPECT_FALSE(recordLeft());
    const pid_t next = StartPager();
    WaitForPager(next);
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    kill(next, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(next, 10s), std::optional<int>(0));
}

}  // namespace
}  // namespace tav::test
