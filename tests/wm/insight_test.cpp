// The plain word under a manager that keeps windows of other screens on the display (dwm tiles
// every window and accepts neither moves nor desktops): after the first switch one line on
// stderr and one box, the manager noted in tavrinth.conf; at the next start the line again and no
// box. Under a manager where windows leave the display (fluxbox) nothing at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/pagerbuttons.h"
#include "tests/support/seededsettings.h"
#include "tests/wm/managers.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLine = "keeps windows of other screens on the display";

struct InSightCase {
    const char* manager;
    bool keepsInSight;  // whether the word is due under it
};
void PrintTo(const InSightCase& c, std::ostream* os) {
    *os << c.manager;
}

class WmInSight : public ::testing::TestWithParam<InSightCase> {
  protected:
    void SetUp() override {
        x_ = std::make_unique<XServer>(800, 600);
        ASSERT_TRUE(x_->Ready()) << x_->Problem();
        for (const ManagerCase& m : Managers()) {
            if (m.name == std::string(GetParam().manager)) {
                manager_ = m;
            }
        }
        ASSERT_FALSE(manager_.argv.empty()) << GetParam().manager << " is not in the matrix";
        ASSERT_GT(StartManagerOn(*x_, manager_), 0) << manager_.name << " did not start";
        for (const auto& [g, title] : {std::pair{Geometry{100, 80, 240, 160}, "HomeOne"},
                                       std::pair{Geometry{400, 300, 240, 160}, "HomeTwo"}}) {
            ASSERT_NE(x_->CreateClient(g, title), 0u) << x_->Problem();
        }
        std::this_thread::sleep_for(300ms);
        x_->Settle();
        config_ = x_->Folder() + "/config";
        SeedSettings(config_ + "/tavrinth");
    }

    // Runs a program to its end; whether it succeeded.
    bool Run(const std::vector<std::string>& argv) { return RunToEnd(*x_, argv, 10000ms); }

    // The program's shown windows: the pager (untitled) and any box (titled).
    std::vector<xcb_window_t> Shown(pid_t pid) {
        std::vector<xcb_window_t> shown;
        for (xcb_window_t w : x_->WindowsOfPid(pid)) {
            if (x_->Viewable(w)) {
                shown.push_back(w);
            }
        }
        return shown;
    }
    xcb_window_t Pager(pid_t pid) {
        for (xcb_window_t w : Shown(pid)) {
            const auto g = x_->AbsoluteGeometry(w);
            if (g && g->width == 112 && g->height == 132) {
                return w;
            }
        }
        return 0;
    }
    int Boxes(pid_t pid) { return static_cast<int>(Shown(pid).size()) - (Pager(pid) != 0); }

    // The lines of the program's stderr (all children write to children.log) that give the word.
    int Lines() {
        std::ifstream log(x_->Folder() + "/children.log");
        int lines = 0;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("tavrinth:", 0) == 0 && line.find(kLine) != std::string::npos) {
                ++lines;
            }
        }
        return lines;
    }

    // One run of the program: start, switch to screen 3, wait past the look, then count what
    // showed and end it with SIGTERM (which also closes an open box).
    struct Seen {
        int boxes = 0;
        int lines = 0;
    };
    Seen OneRun() {
        const int linesBefore = Lines();
        const pid_t pid =
            x_->Spawn({TAVRINTH_BINARY}, {"XDG_CONFIG_HOME=" + config_, "QT_QPA_PLATFORM=xcb"});
        xcb_window_t pager = 0;
        EXPECT_TRUE(x_->WaitFor([&] { return (pager = Pager(pid)) != 0; }, 20s)) << "no pager";
        std::this_thread::sleep_for(1500ms);
        const auto g = x_->AbsoluteGeometry(pager);
        EXPECT_TRUE(g.has_value());
        if (!g) {
            return {};
        }
        // Away first: a move with --sync to where the pointer is already waits for ever.
        Run({"xdotool", "mousemove", "0", "0"});
        EXPECT_TRUE(Run({"xdotool", "mousemove", "--sync", std::to_string(g->x + kButton3.x),
                         std::to_string(g->y + kButton3.y), "click", "1"}));
        Seen seen;
        // The look comes 2.5 s after the switch; a box shows a moment later.
        x_->WaitFor([&] { return Boxes(pid) > 0; }, 6s);
        std::this_thread::sleep_for(1000ms);
        seen.boxes = Boxes(pid);
        EXPECT_EQ(kill(pid, SIGTERM), 0);
        int status = -1;
        EXPECT_TRUE(x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s))
            << "the program did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        seen.lines = Lines() - linesBefore;
        return seen;
    }

    std::string Conf() {
        std::ifstream in(config_ + "/tavrinth/tavrinth.conf");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<XServer> x_;
    ManagerCase manager_{};
    std::string config_;
};

TEST_P(WmInSight, TheWordOnceAndTheBoxOncePerManager) {
    const bool due = GetParam().keepsInSight;
    const Seen first = OneRun();
    EXPECT_EQ(first.lines, due ? 1 : 0);
    EXPECT_EQ(first.boxes, due ? 1 : 0);
    const std::string noted = "warned = " + NotedManagerName(*x_);
    EXPECT_EQ(Conf().find(noted) != std::string::npos, due) << Conf();
    if (!due) {
        return;  // a second start has nothing to show here
    }

    const Seen second = OneRun();
    EXPECT_EQ(second.lines, 1);
    EXPECT_EQ(second.boxes, 0);
}

INSTANTIATE_TEST_SUITE_P(Managers, WmInSight,
                         ::testing::Values(InSightCase{"dwm", true}, InSightCase{"fluxbox", false}),
                         [](const auto& p) { return std::string(p.param.manager); });

}  // namespace
}  // namespace tav::test
