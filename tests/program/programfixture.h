// The real program on a desktop of its own, as the end-to-end tests drive it: the program
// started and its pager found, xlogo clients opened at a place, clicks on the pager's buttons
// and menu, and where the windows end up.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/desktop.h"
#include "tests/support/pagerbuttons.h"
#include "tests/support/seededsettings.h"

namespace tav::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

inline bool OnDisplay(const Geometry& g) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= kWidth && g.y + g.height <= kHeight;
}

inline ::testing::AssertionResult At(const std::optional<Geometry>& g, int x, int y) {
    if (!g) {
        return ::testing::AssertionFailure() << "window not found";
    }
    if (g->x != x || g->y != y) {
        return ::testing::AssertionFailure()
               << "at " << g->x << ", " << g->y << " instead of " << x << ", " << y;
    }
    return ::testing::AssertionSuccess();
}

// A click at `p` in the pager's client area.
inline void ClickOnPager(Desktop& desk, const Geometry& pager, Point p, int button = 1) {
    desk.Click(pager.x + p.x, pager.y + p.y, button);
}

// Right click on the pager until its menu shows: a click that arrives while the window manager
// is still busy with a window that has just opened can go astray.
inline ::testing::AssertionResult OpenPagerMenu(Desktop& desk, pid_t pid, const Geometry& pager) {
    if (desk.OpenMenu(pid, pager.x + kButton5.x, pager.y + kButton5.y)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the right click opened no menu";
}

// Sends `sig` to the program; a failure ends the test.
inline void SendSignal(int sig, pid_t pid) {
    ASSERT_EQ(kill(pid, sig), 0);
}

// The desktop runs `kManager` (fluxbox for most tests).
template <WindowManager kManager>
class ProgramTestOn : public ::testing::Test {
  protected:
    // Whether the window titled `title` is at x, y, or gets there within a few seconds: the
    // manager carries out the moves a program sent just before it ended on its own time.
    ::testing::AssertionResult Lands(const std::string& title, int x, int y) {
        ::testing::AssertionResult last = ::testing::AssertionFailure();
        desk_.WaitFor([&] { return bool(last = At(desk_.GeometryNamed(title), x, y)); });
        return last;
    }

    // A client window, its title, and where it was put: on the display, or a screen away.
    struct Client {
        std::string title;
        int x, y;  // client position after the move
    };

    void SetUp() override {
        ASSERT_TRUE(desk_.Ready()) << desk_.Problem();
        config_ = desk_.Folder() + "/config";
        settings_ = config_ + "/tavrinth";
        SeedSettings(settings_);
    }

    // Opens an xlogo titled `title` and moves its frame to x, y (fluxbox keeps new windows on
    // the display, so windows of other screens are moved there after they have appeared). The
    // client's place, inside the frame, is what the test then compares.
    Client Open(const std::string& title, int x, int y) {
        desk_.Spawn({"xlogo", "-title", title, "-geometry", "150x120"});
        EXPECT_TRUE(desk_.WaitFor([&] { return desk_.WindowsNamed(title).size() == 1; }))
            << title << " did not appear";
        const auto ids = desk_.WindowsNamed(title);
        if (ids.empty()) {
            return {title, 0, 0};
        }
        desk_.Run({"xdotool", "windowmove", "--sync", std::to_string(ids.front()),
                   std::to_string(x), std::to_string(y)});
        std::optional<Geometry> g;
        EXPECT_TRUE(desk_.WaitFor([&] {
            g = desk_.GeometryOf(ids.front());
            return g && g->x >= x && g->x <= x + 10 && g->y >= y && g->y <= y + 40;
        })) << title
            << " did not move to " << x << ", " << y;
        return {title, g ? g->x : 0, g ? g->y : 0};
    }

    // Starts the program and waits for its pager in the display's bottom-right corner.
    // Its standard error goes into errorLog when one is named.
    pid_t StartPager(const std::vector<std::string>& options = {},
                     const std::string& errorLog = "") {
        std::vector<std::string> argv = {TAVRINTH_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        return desk_.Spawn(argv, {"XDG_CONFIG_HOME=" + config_, "QT_QPA_PLATFORM=xcb"}, errorLog);
    }

    // A start-up list whose one program notes each of its starts in a file (started programs
    // come up minimized, so a window of theirs would not show).
    void CountStarts() {
        starts_ = desk_.Folder() + "/starts";
        std::ofstream(settings_ + "/progl1.dat", std::ios::binary)
            << "/bin/sh -c \"echo started >> " << starts_ << "\"\r\n";
    }
    int Starts() {
        std::ifstream in(starts_);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            ++count;
        }
        return count;
    }

    std::optional<Geometry> PagerOf(pid_t pid) {
        const unsigned long id = PagerWindowOf(pid);
        return id != 0 ? desk_.GeometryOf(id) : std::nullopt;
    }

    unsigned long PagerWindowOf(pid_t pid) {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            auto g = desk_.GeometryOf(id);
            if (g && g->width == 112) {
                return id;
            }
        }
        return 0;
    }

    // Whether the pager's window holds the clock line's own window: mapped, where the clock
    // line lies in the pager (the server draws the time there).
    bool HasClockFace(unsigned long pager) {
        xcb_connection_t* c = desk_.X().Connection();
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(pager)), nullptr),
            &free);
        if (pager == 0 || !tree) {
            return false;
        }
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> g(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr), &free);
            if (g && g->x == 5 && g->y == 108 && g->width == 103 && g->height == 19 &&
                desk_.X().Viewable(kids[i])) {
                return true;
            }
        }
        return false;
    }

    Geometry WaitForPager(pid_t pid) {
        std::optional<Geometry> pager;
        EXPECT_TRUE(desk_.WaitFor([&] { return (pager = PagerOf(pid)).has_value(); }, 15s))
            << "no pager window";
        // The first activation takes the census that the first switch acts on, and the list
        // refresh takes another within a second; after that second a switch finds the windows.
        std::this_thread::sleep_for(1000ms);
        return pager.value_or(Geometry{});
    }

    // The start of every switching test: the program started, its pager found and button 3
    // clicked; returns once `home` has been parked. Sets pid_ and pager_.
    void StartAndSwitchToThree(const Client& home) {
        pid_ = StartPager();
        pager_ = WaitForPager(pid_);
        ClickOn(pager_, kButton3);
        ASSERT_TRUE(desk_.WaitFor([&] {
            return At(desk_.GeometryNamed(home.title), home.x - 4000, home.y);
        })) << home.title
            << " was not parked";
    }

  public:
    void ClickOn(const Geometry& pager, Point p, int button = 1) {
        ClickOnPager(desk_, pager, p, button);
    }

    ::testing::AssertionResult OpenMenu(pid_t pid, const Geometry& pager) {
        return OpenPagerMenu(desk_, pid, pager);
    }

    // Right click on the pager, then the menu's last item, "&Close".
    void CloseThroughMenu(pid_t pid, const Geometry& pager) {
        ASSERT_TRUE(OpenMenu(pid, pager));
        desk_.Key("Up");
        desk_.Key("Return");
    }

  public:
    Desktop desk_{kWidth, kHeight, kManager};
    pid_t pid_ = -1;  // the program and its pager, once StartAndSwitchToThree has run
    Geometry pager_;
    std::string config_;
    std::string settings_;
    std::string starts_;
};

using ProgramTest = ProgramTestOn<WindowManager::Fluxbox>;
// The watcher process of a running program: its child named tavrinth-watch; 0 when none.
inline pid_t WatcherOf(pid_t program) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
            continue;
        }
        const std::string name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (name == "tavrinth-watch" && parent == program) {
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
        }
    }
    return 0;
}

}  // namespace tav::test
