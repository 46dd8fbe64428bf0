// The real program among the desktop's other parts: a window raised over the pager while the
// clock is hidden, a panel that takes the bottom of the display, and a session manager.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

// The root's children, bottom to top.
std::vector<xcb_window_t> Stacking(XServer& x) {
    xcb_connection_t* c = x.Connection();
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, x.Root()), nullptr), &free);
    if (!tree) {
        return {};
    }
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    return {kids, kids + xcb_query_tree_children_length(tree.get())};
}

// Whether the root's children `upper` and `lower` are both stacked, `upper` above.
bool Above(XServer& x, xcb_window_t upper, xcb_window_t lower) {
    const auto order = Stacking(x);
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// Nothing keeps the pager above other windows without a manager but the pager itself.
using ProgramWithoutManagerTest = ProgramTestOn<WindowManager::None>;

// "Top" keeps the pager above a window raised over it whether the clock shows or not.
TEST_F(ProgramWithoutManagerTest, WithTheClockHiddenARaisedWindowIsSoonBelowThePagerAgain) {
    pid_ = StartPager();
    pager_ = WaitForPager(pid_);
    const auto pager = static_cast<xcb_window_t>(PagerWindowOf(pid_));
    ASSERT_NE(pager, 0u);
    // "&Clock" is the fifth item from the bottom: "&Close", "About", "&Top", "&ScreenSaver".
    ASSERT_TRUE(OpenMenu(pid_, pager_));
    for (int i = 0; i < 5; ++i) {
        desk_.Key("Up");
    }
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] {
        const auto g = desk_.GeometryOf(pager);
        return g && g->height == 102;
    })) << "the clock line was not hidden";
    // The menu's window has gone and the pager keeps its place.
    ASSERT_TRUE(desk_.WaitFor([&] { return desk_.WindowsOf(pid_).size() == 1; }));
    const Geometry place = *desk_.GeometryOf(pager);

    XServer& x = desk_.X();
    const xcb_window_t cover = x.CreateClient(
        {place.x - 100, place.y - 50, place.width + 150, place.height + 100}, "Cover");
    ASSERT_NE(cover, 0u) << x.Problem();
    EXPECT_TRUE(desk_.WaitFor([&] { return Above(x, pager, cover); }, 3s))
        << "a window mapped over the pager still covers it";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("raise " + std::to_string(round + 1));
        // Apart by more than a second, so that each raise is answered at once.
        std::this_thread::sleep_for(1200ms);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.Connection(), cover, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x.Sync();
        EXPECT_TRUE(desk_.WaitFor([&] { return Above(x, pager, cover); }, 3s))
            << "the raised window still covers the pager";
    }
}

}  // namespace
}  // namespace tav::test
