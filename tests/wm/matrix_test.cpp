// The window-manager matrix: the real program under every manager that scripts/setup.sh
// installs, with real clients (a maximized xterm, xclock, a Tk window and its transient dialog,
// a GTK 3 dialog, a Qt 6 window). Each run switches to screen 3, home, raises the maximized
// window, switches to 3 again and ends the program with SIGTERM, and checks what a user sees:
// no pixel of a window of another screen on the display, every window back at its place to the
// pixel and in the stacking order it left in, maximized windows still maximized, the pager
// frameless, untiled and above the raised window, and after the close the user's number of
// desktops. What a manager has been measured not
// to allow is listed in managers.cpp and reported here instead of failing; everything else fails.
#include <gtest/gtest.h>

#include "tests/wm/matrixfixture.h"

namespace tav::test {

void WmMatrix::SwitchAwayAndBackTwiceThenClose() {
    OpenClients();
    ASSERT_FALSE(watched_.empty());
    const auto userDesktops = screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS");
    const pid_t pid = StartPager();
    const xcb_window_t pager = StartAndFindPager(pid);
    ASSERT_NE(pager, 0u);

    const auto pagerGeometry = x_->AbsoluteGeometry(pager);
    ASSERT_TRUE(pagerGeometry);
    Check("tiled", pagerGeometry->width == kPagerWidth && pagerGeometry->height == kPagerHeight,
          "the pager is " + Describe(*pagerGeometry));
    const xcb_window_t pagerTop = screen_->TopLevel(pager);
    const auto pagerOuter = screen_->Outer(pagerTop);
    Check("frameless",
          pagerOuter && pagerOuter->width == pagerGeometry->width &&
              pagerOuter->height == pagerGeometry->height,
          "the pager's frame is " + (pagerOuter ? Describe(*pagerOuter) : std::string("?")));

    const std::vector<std::string> stackedFirst = ClientStacking();
    Click(pager, kButton3);
    ExpectAway(pager, "on screen 3");
    x_->Settle();
    Click(pager, kButton5);
    ExpectHome("back home");
    ExpectStacking(stackedFirst, "back home");
    x_->Settle();

    // A raised maximized window stays below the pager.
    if (!watched_.empty()) {
        const xcb_window_t raised = screen_->TopLevel(watched_.front().window);
        const auto position = [&](xcb_window_t top) {
            const auto order = screen_->Stacking();
            return std::find(order.begin(), order.end(), top) - order.begin();
        };
        const xcb_window_t client = watched_.front().window;
        const auto before = position(raised);
        const xcb_window_t activeBefore = screen_->RootWindow("_NET_ACTIVE_WINDOW");
        screen_->Raise(client);
        // The manager raises it in its own time; until it has, the pager above it proves
        // nothing, and the click that follows may find it covered (seen under Window Maker and
        // evilwm on a busy machine). Handled means moved up, or made the active window.
        const bool handled = x_->WaitFor(
            [&] {
                return position(raised) > before ||
                       (activeBefore != client &&
                        screen_->RootWindow("_NET_ACTIVE_WINDOW") == client);
            },
            2s);
        if (!handled) {
            std::cout << "[ raise    ] no sign within 2 s that the manager raised "
                      << watched_.front().title << "\n";
        }
        x_->Settle();
        // Above it for a while, not for a moment: some managers raise the window once more
        // (pekwm when the focus arrives), after the pager has raised itself again.
        bool above = false;
        const bool stays = WaitUntilHeld(
            [&] { return above = screen_->Above(pagerTop, raised) && x_->Viewable(pager); }, 300ms,
            5s);
        Check("ontop", stays,
              "the raised " + watched_.front().title +
                  (above ? " covered the pager again and again" : " covers the pager"));
    }

    // The raise above changed the order: the close brings them back as they leave now.
    const std::vector<std::string> stackedSecond = ClientStacking();
    Click(pager, kButton3);
    ExpectAway(pager, "on screen 3 again");

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program did not end well";
    // A desktop added for hiding is gone with the program, and the windows are exact with it
    // gone (a manager may lay maximized windows out anew when the number changes).
    std::optional<uint32_t> desktops;
    x_->WaitFor(
        [&] {
            return (desktops = screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS")) == userDesktops;
        },
        4s);
    Check("desktops", desktops == userDesktops,
          "after the close, " + std::to_string(desktops.value_or(0)) + " desktops of the user's " +
              std::to_string(userDesktops.value_or(0)));
    ExpectHome("after the close");
    // The order after the close has a key of its own where the return home holds: a manager may
    // keep one and not the other.
    ExpectStacking(stackedSecond, "after the close",
                   Listed("stacking") ? "stacking" : "closeorder");

    // What the program said on stderr, for the report.
    std::ifstream log(x_->Folder() + "/children.log");
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("tavrinth:", 0) == 0) {
            std::cout << "[ stderr   ] " << line << "\n";
        }
    }
}

namespace {

TEST_P(WmMatrix, SwitchAwayAndBackTwiceThenClose) {
    SwitchAwayAndBackTwiceThenClose();
}

INSTANTIATE_TEST_SUITE_P(Managers, WmMatrix, ::testing::ValuesIn(Managers()), [](const auto& p) {
    std::string name = p.param.name;
    return name == "9wm" ? std::string("ninewm") : name;
});

// The same on a wide display, under one manager of each way of hiding windows: none (moves),
// twm (moves inside frames, no EWMH), blackbox (the move message), openbox (a desktop it adds),
// ctwm (icons) and kwin_x11 (a compositing manager's desktops). The distances to the other
// screens, what lies off the display and where managers put maximized windows all follow the
// display's size.
class WmMatrixWide : public WmMatrix {
  protected:
    Geometry Display() const override { return Geometry{0, 0, 1920, 1080}; }
};

TEST_P(WmMatrixWide, SwitchAwayAndBackTwiceThenClose) {
    SwitchAwayAndBackTwiceThenClose();
}

std::vector<ManagerCase> WideManagers() {
    return ManagersNamed({"none", "twm", "blackbox", "openbox", "ctwm", "kwin"});
}

INSTANTIATE_TEST_SUITE_P(Wide, WmMatrixWide, ::testing::ValuesIn(WideManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

// Where nothing keeps the pager above other windows (no manager, and managers without an
// "above" layer), a window raised over it is soon under it again: within 0.4 s each of four
// times, well before the clock's next tick would raise it.
class WmOnTop : public WmMatrix {};

TEST_P(WmOnTop, ARaisedWindowIsSoonBelowThePagerAgain) {
    const xcb_window_t window = x_->CreateClient({600, 500, 500, 400}, "Cover");
    ASSERT_NE(window, 0u) << x_->Problem();
    const pid_t pid = StartPager();
    const xcb_window_t pager = StartAndFindPager(pid);
    ASSERT_NE(pager, 0u);
    const xcb_window_t pagerTop = screen_->TopLevel(pager);
    const xcb_window_t cover = screen_->TopLevel(window);
    const auto pagerAbove = [&] { return screen_->Above(pagerTop, cover); };
    ASSERT_TRUE(x_->WaitFor(pagerAbove, 4s)) << "the pager is not above the window at the start";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        // Apart by more than a second, as a user's clicks on other windows mostly are.
        std::this_thread::sleep_for(1200ms);
        screen_->Raise(window);
        ASSERT_TRUE(x_->WaitFor([&] { return !pagerAbove(); }, 2s))
            << "the manager did not raise the window over the pager";
        const auto raised = std::chrono::steady_clock::now();
        ASSERT_TRUE(x_->WaitFor(pagerAbove, 3s)) << "the window still covers the pager";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - raised);
        std::cout << "[ ontop    ] " << GetParam().name << ": below the pager again after "
                  << took.count() << " ms\n";
        EXPECT_LT(took, 400ms);
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s);
}

std::vector<ManagerCase> ManagersWithoutAbove() {
    return ManagersNamed({"none", "evilwm"});
}

INSTANTIATE_TEST_SUITE_P(WithoutAbove, WmOnTop, ::testing::ValuesIn(ManagersWithoutAbove()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tav::test
