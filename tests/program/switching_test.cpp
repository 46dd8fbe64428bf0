// The real program switching on a desktop of its own: button 3 and Close, a drag from the window
// list onto a button, the pager kept out of the census after a style change, fast clicks over a
// hundred windows, and a minimized window brought back at close; each seen in where the X
// clients' windows end up.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

TEST_F(ProgramTest, Button3ParksTheHomeWindowsAndCloseBringsEveryWindowBack) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const Client seven = Open("Seven", -800, 1150);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    EXPECT_EQ(pager_.x, kWidth - 112 - 5);
    EXPECT_EQ(pager_.y, kHeight - 132 - 56);

    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
    EXPECT_TRUE(Lands("Seven", seven.x, seven.y));

    // A census runs at least once a second; let one see the switched desktop before closing.
    std::this_thread::sleep_for(1200ms);
    CloseThroughMenu(pid_, pager_);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Seven", seven.x + 1000, seven.y - 1000));
}

TEST_F(ProgramTest, ADragFromTheListOntoButton9SendsTheWindowThere) {
    const Client lone = Open("Lone", 60, 80);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);

    // "&List" from the pager menu widens the pager into the window list.
    ASSERT_TRUE(OpenMenu(pid, pager));
    desk_.Key("l");
    std::optional<Geometry> wide;
    ASSERT_TRUE(desk_.WaitFor([&] {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            auto g = desk_.GeometryOf(id);
            if (g && g->width == 464) {
                wide = g;
                return true;
            }
        }
        return false;
    })) << "the list did not open";
    std::this_thread::sleep_for(1200ms);  // a refresh fills the list

    // The list's first line is the only client window; drop it on button 9.
    desk_.Drag(wide->x + 120 + 40, wide->y + 8 + 9, wide->x + kButton9.x, wide->y + kButton9.y);
    EXPECT_TRUE(Lands("Lone", lone.x + 1000, lone.y + 1000));
    EXPECT_TRUE(desk_.Alive(pid));
}

TEST_F(ProgramTest, ThePagerStaysOutOfTheCensusAfterItsStayOnTopStyleChanges) {
    // A style change makes the pager's native window anew; it must come back without a title,
    // or the next switch parks the pager itself with the home windows.
    const Client home = Open("Home", 50, 60);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);
    const unsigned long before = PagerWindowOf(pid);
    ASSERT_TRUE(desk_.WaitFor([&] { return HasClockFace(before); }, 3s)) << "no clock line";

    // "&Top" is the third item from the bottom: "&Close", "About", "&Top".
    ASSERT_TRUE(OpenMenu(pid, pager));
    desk_.Key("Up");
    desk_.Key("Up");
    desk_.Key("Up");
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] {
        const unsigned long now = PagerWindowOf(pid);
        return now != 0 && now != before;
    })) << "the pager's window was not made anew";
    // The clock line, drawn by the server in a child window, moves into the new window.
    EXPECT_TRUE(desk_.WaitFor([&] { return HasClockFace(PagerWindowOf(pid)); }, 3s))
        << "the clock line did not follow the pager's new window";
    // Let the list refresh take a census of the desktop with the new window on it.
    std::this_thread::sleep_for(1500ms);

    ClickOn(pager, kButton3);
    ASSERT_TRUE(Lands("Home", home.x - 4000, home.y));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(At(PagerOf(pid), pager.x, pager.y)) << "the pager moved with the home windows";

    CloseThroughMenu(pid, pager);
    EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

// Clicks every 0.1 s over the nine buttons, for 20 s, with 100 windows spread over the nine
// screens: each switch must act on where the windows are then, not on a census taken before the
// switches still queued ahead of it. Going home at the end puts every window back exactly where
// it started.
TEST_F(ProgramTest, ClicksEveryTenthOfASecondForTwentySecondsLeaveEveryWindowWhereItBelongs) {
    XServer& x = desk_.X();
    constexpr int kWindows = 100;
    constexpr int kClicks = 200;  // one every 0.1 s: 20 s
    // Window i lies on screen i % 9 + 1; screens lie 1000 pixels apart around home (screen 5).
    // All are kept clear of the pager in the bottom-right corner, so none ever covers a button.
    const auto target = [](int i) {
        const int screen = i % 9 + 1;
        return Geometry{10 + (i * 37) % 380 + ((screen - 1) % 3 - 1) * 1000,
                        10 + (i * 23) % 220 + ((screen - 1) / 3 - 1) * 1000, 100, 80};
    };
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        const xcb_window_t id =
            x.CreateClient({(to.x % 1000 + 1000) % 1000, (to.y % 1000 + 1000) % 1000, 100, 80},
                           "Window " + std::to_string(i));
        ASSERT_NE(id, 0u) << "window " << i;
        // The manager keeps new windows on the display; the client moves itself afterwards.
        const std::uint32_t place[] = {static_cast<std::uint32_t>(to.x),
                                       static_cast<std::uint32_t>(to.y)};
        xcb_configure_window(x.Connection(), id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        windows.push_back(id);
    }
    std::vector<Geometry> start;
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        std::optional<Geometry> g;
        // The client lands inside its frame, a border and a title bar below the place asked.
        ASSERT_TRUE(desk_.WaitFor([&] {
            g = x.AbsoluteGeometry(windows[i]);
            return g && g->x >= to.x && g->x <= to.x + 10 && g->y >= to.y && g->y <= to.y + 40;
        })) << "window "
            << i << " did not reach " << to.x << ", " << to.y;
    }
    x.Settle();
    for (const xcb_window_t id : windows) {
        start.push_back(x.AbsoluteGeometry(id).value_or(Geometry{}));
    }

    pid_ = StartPager();
    pager_ = WaitForPager(pid_);
    // The buttons' centres, 1 to 9, in the pager's client area.
    constexpr Point kButtons[] = {{21, 19}, {55, 19}, {88, 19}, {21, 50}, {55, 50},
                                  {88, 50}, {21, 80}, {55, 80}, {88, 80}};
    // One xdotool run for all the clicks, so that the pace is the one asked for rather than
    // that of starting a program per click. Every button is hit many times, in an order where
    // no two clicks in a row show the same screen.
    std::vector<std::string> clicks = {"xdotool"};
    for (int n = 0; n < kClicks; ++n) {
        const Point b = kButtons[(n * 4 + n / 9) % 9];
        clicks.insert(clicks.end(),
                      {"mousemove", std::to_string(pager_.x + b.x), std::to_string(pager_.y + b.y),
                       "sleep", "0.05", "click", "1", "sleep", "0.05"});
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(desk_.Run(clicks));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 19s) << "the clicks went too fast";
    ASSERT_TRUE(desk_.Alive(pid_));

    const auto clicked = std::chrono::steady_clock::now();
    ClickOn(pager_, kButton5);
    const auto misplaced = [&] {
        std::ostringstream out;
        for (int i = 0; i < kWindows; ++i) {
            const auto g = x.AbsoluteGeometry(windows[i]);
            if (!g || *g != start[i]) {
                out << " window " << i << " at "
                    << (g ? std::to_string(g->x) + ", " + std::to_string(g->y) : "nowhere")
                    << " instead of " << start[i].x << ", " << start[i].y << ";";
            }
        }
        return out.str();
    };
    EXPECT_TRUE(desk_.WaitFor([&] { return misplaced().empty(); }, 30s)) << misplaced();
    std::printf("home %lld ms after the last click\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - clicked)
                                           .count()));
    SendSignal(SIGTERM, pid_);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
}

TEST_F(ProgramTest, AWindowMinimizedOnAnotherScreenComesBackAtClose) {
    // No census counts a minimized window, yet it lies where the pager sent it.
    const Client three = Open("Three", 1100, -900);
    const auto ids = desk_.WindowsNamed("Three");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(desk_.Run({"xdotool", "windowminimize", "--sync", std::to_string(ids.front())}));
    const pid_t pid = StartPager();
    WaitForPager(pid);
    std::this_thread::sleep_for(1200ms);  // a census or two without the window
    SendSignal(SIGTERM, pid);
    EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
    const auto g = desk_.GeometryOf(ids.front());
    ASSERT_TRUE(g);
    EXPECT_TRUE(At(g, three.x - 1000, three.y + 1000));
}

}  // namespace
}  // namespace tav::test
