// Windows brought back from the hiding desktop under managers that raise each window they move
// to another desktop: they must come back in the order they left in without the pager asking
// the manager to restack each one. Every restack of a shown window makes the server go over
// every window it overlaps; at 1000 windows under openbox those restacks kept the server busy
// for over a minute after a switch, and the next switch waited behind them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/winsys/xcb/xcbreply.h"
#include "tests/support/pagerbuttons.h"
#include "tests/support/seededsettings.h"
#include "tests/wm/managers.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

class WmRestack : public ::testing::TestWithParam<ManagerCase> {
  protected:
    void SetUp() override {
        x_ = std::make_unique<XServer>(kWidth, kHeight);
        ASSERT_TRUE(x_->Ready()) << x_->Problem();
        ASSERT_GT(StartManagerOn(*x_, GetParam()), 0) << GetParam().name << " did not start";
    }

    void TearDown() override {
        if (listener_ != nullptr) {
            xcb_disconnect(listener_);
        }
    }

    // Runs a program to its end; whether it succeeded.
    bool Run(const std::vector<std::string>& argv) { return RunToEnd(*x_, argv, 10000ms); }

    xcb_window_t TopLevel(xcb_window_t window) { return TopLevelOf(*x_, window); }

    // The clients, bottom first, as the server stacks their frames.
    std::vector<xcb_window_t> Stacking() {
        xcb_connection_t* c = x_->Connection();
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, x_->Root()), nullptr));
        if (!tree) {
            return {};
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const std::vector<xcb_window_t> order(
            children, children + xcb_query_tree_children_length(tree.get()));
        std::vector<std::pair<std::ptrdiff_t, xcb_window_t>> placed;
        for (const xcb_window_t w : clients_) {
            const auto at = std::find(order.begin(), order.end(), TopLevel(w));
            placed.emplace_back(at - order.begin(), w);
        }
        std::sort(placed.begin(), placed.end());
        std::vector<xcb_window_t> out;
        for (const auto& p : placed) {
            out.push_back(p.second);
        }
        return out;
    }

    bool AllShownAtHome() {
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            if (!x_->Viewable(clients_[i]) || x_->AbsoluteGeometry(clients_[i]) != homes_[i]) {
                return false;
            }
        }
        return true;
    }

    bool NoneShown() {
        return std::none_of(clients_.begin(), clients_.end(), [&](xcb_window_t w) {
            const auto g = x_->AbsoluteGeometry(w);
            return x_->Viewable(w) && g && g->x + g->width > 0 && g->x < kWidth &&
                   g->y + g->height > 0 && g->y < kHeight;
        });
    }

    // Hears the requests to the manager that restack or activate a window of the test's (sent
    // to the root with SubstructureNotify among their masks, as pagers send them).
    void Listen() {
        listener_ = xcb_connect(x_->Display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(listener_));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(listener_, x_->Root(), XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(listener_, xcb_get_input_focus(listener_), nullptr));
    }
    int RestacksHeard() {
        const xcb_atom_t restack = x_->Atom("_NET_RESTACK_WINDOW");
        const xcb_atom_t activate = x_->Atom("_NET_ACTIVE_WINDOW");
        while (xcb_generic_event_t* e = xcb_poll_for_event(listener_)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                if ((m->type == restack || m->type == activate) &&
                    std::find(clients_.begin(), clients_.end(), m->window) != clients_.end()) {
                    ++restacks_;
                }
            }
            std::free(e);
        }
        return restacks_;
    }

    pid_t StartPager() {
        const std::string config = x_->Folder() + "/config";
        SeedSettings(config + "/tavrinth");
        // The hiding desktop whatever the manager does with moves off the display.
        std::ofstream(config + "/tavrinth/tavrinth.conf") << "[window-manager]\nhide = desktop\n";
        return x_->Spawn({TAVRINTH_BINARY}, {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=xcb"});
    }

    void Click(xcb_window_t pager, Point button) {
        ASSERT_TRUE(ClickOnPager(*x_, pager, button)) << "the pager is gone or xdotool failed";
    }

    std::unique_ptr<XServer> x_;
    xcb_connection_t* listener_ = nullptr;
    int restacks_ = 0;
    std::vector<xcb_window_t> clients_;
    std::vector<Geometry> homes_;
};

TEST_P(WmRestack, WindowsBackFromTheHidingDesktopKeepTheirOrderWithoutARestackEach) {
    // Overlapping, each opened above the last: the order is the order of opening.
    for (int i = 0; i < 6; ++i) {
        const xcb_window_t w =
            x_->CreateClient({60 + 50 * i, 60 + 30 * i, 300, 200}, "Stacked" + std::to_string(i));
        ASSERT_NE(w, 0u) << x_->Problem();
        clients_.push_back(w);
        std::this_thread::sleep_for(200ms);
    }
    x_->Settle();
    for (const xcb_window_t w : clients_) {
        homes_.push_back(x_->AbsoluteGeometry(w).value_or(Geometry{}));
    }
    const std::vector<xcb_window_t> left = Stacking();
    ASSERT_EQ(left, clients_) << "the manager did not stack them as opened";
    const pid_t pid = StartPager();
    const xcb_window_t pager = WaitForShownPager(*x_, pid);
    ASSERT_NE(pager, 0u) << "no pager window";
    ASSERT_NO_FATAL_FAILURE(Listen());

    for (const char* round : {"first", "second"}) {
        ASSERT_NO_FATAL_FAILURE(Click(pager, kButton3));
        ASSERT_TRUE(x_->WaitFor([&] { return NoneShown(); }, 8s)) << round << " switch away";
        std::this_thread::sleep_for(1500ms);
        ASSERT_NO_FATAL_FAILURE(Click(pager, kButton5));
        EXPECT_TRUE(x_->WaitFor([&] { return AllShownAtHome(); }, 8s))
            << round << " switch home: not every window shown where it was";
        // Long enough for a restack sent after the windows came back to have been carried out.
        std::this_thread::sleep_for(1500ms);
        x_->Settle();
        EXPECT_EQ(Stacking(), left) << round << " switch home: the order";
        EXPECT_EQ(RestacksHeard(), 0) << round << " switch home: restack requests";
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s);
}

// Managers that raise each window they move to another desktop or bring back.
std::vector<ManagerCase> RaisingManagers() {
    return ManagersNamed({"openbox", "metacity"});
}

INSTANTIATE_TEST_SUITE_P(Raising, WmRestack, ::testing::ValuesIn(RaisingManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tav::test
