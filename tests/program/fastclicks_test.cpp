// Switches faster than the window manager carries out the moves: each switch acts on where the
// windows were sent, not on where a busy manager still shows them.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

// Stops the manager a while, as a manager busy with other work (fluxbox with hundreds of windows
// takes its time): what it is asked meanwhile it carries out once it runs again. Keys reach the
// pager's own grabs meanwhile; clicks would wait for the manager's.
class ManagerPause {
  public:
    explicit ManagerPause(pid_t manager) : manager_(manager) { kill(manager_, SIGSTOP); }
    ~ManagerPause() { kill(manager_, SIGCONT); }
    ManagerPause(const ManagerPause&) = delete;
    ManagerPause& operator=(const ManagerPause&) = delete;

  private:
    pid_t manager_;
};

// Stops the manager for `stopped` out of every `period` until it is destroyed.
class BusyManager {
  public:
    BusyManager(pid_t manager, std::chrono::milliseconds stopped, std::chrono::milliseconds period)
        : thread_([this, manager, stopped, period] {
              while (!done_) {
                  {
                      ManagerPause pause(manager);
                      std::this_thread::sleep_for(stopped);
                  }
                  std::this_thread::sleep_for(period - stopped);
              }
          }) {}
    ~BusyManager() {
        done_ = true;
        thread_.join();
    }
    BusyManager(const BusyManager&) = delete;
    BusyManager& operator=(const BusyManager&) = delete;

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(ProgramTest, SwitchesBeforeTheManagerHasMovedTheWindowsActOnWhereTheyWereSent) {
    const Client home = Open("Home", 100, 50);
    const Client three = Open("Three", 1100, -900);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    ASSERT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    std::this_thread::sleep_for(1200ms);
    {
        // Home and back to 3 while the manager has carried out neither: the census of the second
        // switch still finds Three on the display and Home parked.
        ManagerPause pause(desk_.X().ManagerPid());
        desk_.Key("ctrl+alt+5");
        std::this_thread::sleep_for(300ms);
        desk_.Key("ctrl+alt+3");
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
    ClickOn(pager_, kButton5);
    EXPECT_TRUE(Lands("Three", three.x, three.y));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

TEST_F(ProgramTest, FastSwitchesOverManyWindowsUnderABusyManagerLeaveEveryWindowWhereItBelongs) {
    XServer& x = desk_.X();
    constexpr int kWindows = 200;
    // Window i lies on screen i % 9 + 1, clear of the pager in the bottom-right corner.
    const auto target = [](int i) {
        const int screen = i % 9 + 1;
        return Geometry{10 + (i * 37) % 380 + ((screen - 1) % 3 - 1) * 1000,
                        10 + (i * 23) % 220 + ((screen - 1) / 3 - 1) * 1000, 100, 80};
    };
    std::vector<std::pair<Geometry, std::string>> asked;
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        asked.push_back({{(to.x % 1000 + 1000) % 1000, (to.y % 1000 + 1000) % 1000, 100, 80},
                         "Window " + std::to_string(i)});
    }
    const std::vector<xcb_window_t> windows = x.CreateClients(asked);
    ASSERT_EQ(windows.size(), asked.size()) << x.Problem();
    // The manager keeps new windows on the display; they are sent to their screens as a pager
    // sends them.
    const xcb_atom_t moveResize = x.Atom("_NET_MOVERESIZE_WINDOW");
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = windows[i];
        e.type = moveResize;
        e.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
        e.data.data32[1] = static_cast<std::uint32_t>(to.x);
        e.data.data32[2] = static_cast<std::uint32_t>(to.y);
        xcb_send_event(x.Connection(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    }
    std::vector<Geometry> start;
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        std::optional<Geometry> g;
        // The client lands inside its frame, a border and a title bar below the place asked.
        // A manager with hundreds of new windows takes its time.
        ASSERT_TRUE(desk_.WaitFor(
            [&] {
                g = x.AbsoluteGeometry(windows[i]);
                return g && g->x >= to.x && g->x <= to.x + 10 && g->y >= to.y && g->y <= to.y + 40;
            },
            240s))
            << "window " << i << " did not reach " << to.x << ", " << to.y;
    }
    x.Settle();
    for (const xcb_window_t id : windows) {
        start.push_back(x.AbsoluteGeometry(id).value_or(Geometry{}));
    }

    pid_ = StartPager();
    pager_ = WaitForPager(pid_);
    // One xdotool run for all the switches, 50 to 100 ms apart for 6 s, never the same screen
    // twice in a row, while the manager keeps stopping for 150 ms of every 400.
    std::mt19937 random(21);
    std::vector<std::string> keys = {"xdotool"};
    int previous = 5;
    for (int ms = 0; ms < 6000;) {
        int screen = static_cast<int>(random() % 9) + 1;
        if (screen == previous) {
            screen = screen % 9 + 1;
        }
        previous = screen;
        const int pause = 50 + static_cast<int>(random() % 51);
        keys.insert(keys.end(), {"key", "ctrl+alt+" + std::to_string(screen), "sleep",
                                 std::to_string(pause / 1000.0)});
        ms += pause;
    }
    {
        BusyManager busy(x.ManagerPid(), 150ms, 400ms);
        ASSERT_TRUE(desk_.Run(keys));
    }
    ASSERT_TRUE(desk_.Alive(pid_));

    desk_.Key("ctrl+alt+5");
    const auto misplaced = [&] {
        std::ostringstream out;
        int count = 0;
        for (int i = 0; i < kWindows; ++i) {
            const auto g = x.AbsoluteGeometry(windows[i]);
            if ((!g || *g != start[i]) && ++count <= 10) {
                out << " window " << i << " at "
                    << (g ? std::to_string(g->x) + ", " + std::to_string(g->y) : "nowhere")
                    << " instead of " << start[i].x << ", " << start[i].y << ";";
            }
        }
        if (count > 0) {
            out << " " << count << " misplaced";
        }
        return out.str();
    };
    EXPECT_TRUE(desk_.WaitFor([&] { return misplaced().empty(); }, 30s)) << misplaced();
    kill(pid_, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
}

}  // namespace
}  // namespace tav::test
