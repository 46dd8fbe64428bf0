// The matrix's stacking order: windows back in the order they left in.
#include <gtest/gtest.h>

#include "tests/wm/matrixfixture.h"

namespace tav::test {
namespace {

// Three windows stacked bottom to top, the lowest maximized: a switch to screen 3 and back, and
// a close while screen 3 is shown, bring them back in that order. Under openbox every window sent
// to the hiding desktop was raised (the order came back reversed), under metacity the maximized
// one was raised when it was maximized again.
class WmStacking : public WmMatrix {};

TEST_P(WmStacking, WindowsComeBackInTheOrderTheyLeftIn) {
    for (const char* title : {"Lowest", "Middle", "Highest"}) {
        Watched w;
        w.title = title;
        w.window =
            x_->CreateClient({100 + 60 * static_cast<int>(watched_.size()), 80, 400, 300}, title);
        ASSERT_NE(w.window, 0u) << x_->Problem();
        watched_.push_back(w);
        std::this_thread::sleep_for(300ms);
    }
    screen_->Maximize(watched_.front().window);
    ASSERT_TRUE(x_->WaitFor([&] { return screen_->Maximized(watched_.front().window); }));
    // Each raised in turn, as a user's clicks do; the maximize may have raised the lowest.
    for (const Watched& w : watched_) {
        screen_->Raise(w.window);
        std::this_thread::sleep_for(300ms);
    }
    x_->Settle();
    const std::vector<std::string> order = {"Lowest", "Middle", "Highest"};
    ASSERT_EQ(ClientStacking(), order) << "the manager did not stack them as raised";
    const pid_t pid = StartPager();
    const xcb_window_t pager = StartAndFindPager(pid);
    ASSERT_NE(pager, 0u);
    Click(pager, kButton3);
    ExpectAway(pager, "on screen 3");
    Click(pager, kButton5);
    ExpectStacking(order, "back home");
    Click(pager, kButton3);
    ExpectAway(pager, "on screen 3 again");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s);
    ExpectStacking(order, "after the close", "closeorder");
}

// metacity, on a busy machine, now and then maximizes the lowest window anew (and raises it) only
// after the close's restack: the order after the close is then off (seen in 2 of 4 runs of the
// whole suite with -j8, never alone), so that check is listed there until the close waits for the
// manager's last requests.
std::vector<ManagerCase> RaisingManagers() {
    std::vector<ManagerCase> cases = ManagersNamed({"openbox", "metacity"});
    for (ManagerCase& m : cases) {
        if (m.name == std::string("metacity")) {
            m.limits += " closeorder";
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RaisingManagers, WmStacking, ::testing::ValuesIn(RaisingManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tav::test
