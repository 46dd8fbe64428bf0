// The Xvfb fixture itself: each manager starts and manages a window where it was asked to go.
#include <gtest/gtest.h>

#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

// Starts a private X server under each manager setting, creates a client through the fixture and
// reads it back, then checks that a spawned program opens its window on that same server.
class FixtureTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(FixtureTest, StartsManagerAndPlacesWindow) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    EXPECT_NE(x.Display(), "");
    const xcb_window_t w = x.CreateClient({100, 50, 200, 150}, "Fixture window");
    ASSERT_NE(w, 0u) << x.Problem();
    const auto g = x.AbsoluteGeometry(w);
    ASSERT_TRUE(g);
    // Only the size is compared, since a manager's frame may shift the client from the 100, 50 it
    // asked for.
    EXPECT_EQ(g->width, 200);
    EXPECT_EQ(g->height, 150);
    EXPECT_TRUE(x.Viewable(w));
    // With no manager running, nothing manages the window, so the count of one is expected only
    // under a manager.
    if (GetParam() != WindowManager::None) {
        EXPECT_EQ(x.ClientList().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, FixtureTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fluxbox,
                                           WindowManager::Jwm, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

TEST(Fixture, ChildrenGetTheFixturesDisplay) {
    XServer x(320, 240);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const pid_t pid = x.Spawn({"xlogo"});
    ASSERT_GT(pid, 0);
    // The child needs time to connect and create its window, so the search repeats until one turns
    // up or the wait ends.
    EXPECT_TRUE(x.WaitFor([&] { return !x.WindowsOfPid(pid).empty(); }))
        << "xlogo did not open a window on " << x.Display();
}

}  // namespace
}  // namespace tav::test
