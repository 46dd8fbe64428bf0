// The xcb backend hearing of changes on a private Xvfb: the census revision moves on with each
// change a census would see, and stays where it is for the own window's raise and on a quiet
// desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "tests/x11/windowsfixture.h"

namespace tav::test {
namespace {

// The revision once the server has been quiet for a while (events of earlier changes may still
// be on their way).
std::uint64_t Settled(XServer& x, XcbWindowSystem& ws) {
    std::uint64_t last = ws.CensusRevision().value_or(0);
    for (int i = 0; i < 20; ++i) {
        x.Settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t now = ws.CensusRevision().value_or(0);
        if (now == last) {
            return now;
        }
        last = now;
    }
    return last;
}

class RevisionTest : public ::testing::TestWithParam<WindowManager> {};

// Each change a census would see moves the revision on; a quiet desktop leaves it where it is.
TEST_P(RevisionTest, EveryChangeACensusSeesIsHeardOf) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t a = x.CreateClient({10, 10, 100, 80}, "A");
    const xcb_window_t b = x.CreateClient({30, 30, 100, 80}, "B");
    ASSERT_TRUE(a && b) << x.Problem();
    auto ws = Backend(x);
    xcb_connection_t* c = x.Connection();
    xcb_window_t late = 0;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a title", [&] { x.SetTitle(a, "A again"); }},
        {"a move by its owner",
         [&] {
             const uint32_t to[] = {200, 150};
             xcb_configure_window(c, b, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
         }},
        {"a resize",
         [&] {
             const uint32_t size[] = {140, 90};
             xcb_configure_window(c, a, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
         }},
        {"a raise",
         [&] {
             const uint32_t above = XCB_STACK_MODE_ABOVE;
             xcb_configure_window(c, a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
         }},
        {"hidden", [&] { xcb_unmap_window(c, b); }},
        {"shown again", [&] { xcb_map_window(c, b); }},
        {"a new window",
         [&] {
             late = x.CreateClient({50, 50, 100, 80}, "Late");
         }},
        {"a window closes", [&] { x.Destroy(late); }},
    };
    Enumerated(*ws);
    const std::uint64_t quiet = Settled(x, *ws);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ws->CensusRevision(), quiet) << "nothing changed";
    // A property no census reads (a click's user time) is no change.
    const uint32_t time = 1234;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, a, x.Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL,
                        32, 1, &time);
    x.Sync();
    EXPECT_EQ(Settled(x, *ws), quiet) << "a property the census does not read";
    for (const Case& k : cases) {
        Enumerated(*ws);  // the census watches the windows it has read
        const std::uint64_t before = Settled(x, *ws);
        k.change();
        x.Sync();
        EXPECT_TRUE(x.WaitFor([&] { return ws->CensusRevision() != before; })) << k.what;
    }
}

// The pager's own window carries no title, so no census lists it: raising it (a manager
// restacks its frame and rewrites both client lists) is no change, while the same raise of a
// listed window is one.
TEST_P(RevisionTest, TheOwnWindowsRaiseIsNoChange) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    // Created first, so the others lie above it and each raise really restacks.
    const xcb_window_t own = x.CreateClient({300, 300, 100, 80}, "");
    const xcb_window_t a = x.CreateClient({10, 10, 100, 80}, "A");
    const xcb_window_t b = x.CreateClient({30, 30, 100, 80}, "B");
    ASSERT_TRUE(own && a && b) << x.Problem();
    auto ws = Backend(x);
    ws->SetOwnWindow(own);
    xcb_connection_t* c = x.Connection();
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    const uint32_t below = XCB_STACK_MODE_BELOW;
    for (int round = 0; round < 2; ++round) {
        Enumerated(*ws);
        const std::uint64_t before = Settled(x, *ws);
        xcb_configure_window(c, own, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x.Sync();
        EXPECT_EQ(Settled(x, *ws), before) << "the own window raised, round " << round;
        // Below again for the next round, and once more a change a census sees.
        xcb_configure_window(c, a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_configure_window(c, b, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x.Sync();
        EXPECT_TRUE(x.WaitFor([&] { return ws->CensusRevision() != before; }))
            << "A and B raised, round " << round;
        x.Settle();
        if (GetParam() == WindowManager::None) {
            xcb_configure_window(c, own, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        }
    }
}

// Only a census judges where a move landed (and sends a window that a manager kept on the
// display to a desktop), so a move due to be judged is a change even on a quiet desktop, until
// a census has judged it.
TEST_P(RevisionTest, AMoveDueToBeJudgedAsksForOneCensus) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t a = x.CreateClient({10, 10, 100, 80}, "A");
    ASSERT_NE(a, 0u) << x.Problem();
    auto ws = Backend(x);
    Enumerated(*ws);
    ASSERT_TRUE(MoveAndWait(x, *ws, a, {200, 100, 300, 180}));
    const std::uint64_t moved = Settled(x, *ws);
    EXPECT_TRUE(x.WaitFor([&] { return ws->CensusRevision() != moved; }, std::chrono::seconds(4)))
        << "the move's result never came due";
    Enumerated(*ws);
    const std::uint64_t judged = Settled(x, *ws);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Settled(x, *ws), judged) << "judged once, then quiet";
}

// A large batch of moves goes to the manager while the root's substructure events are off (so
// that the messages do not come back); the batch itself asks for a census, and once it is out
// the root is heard again.
TEST(Revision, AfterALargeBatchOfMovesTheRootIsHeardAgain) {
    XServer x(1280, 1024, WindowManager::Fvwm);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 120; ++i) {
        windows.push_back(x.CreateClient({10 + 4 * i, 10 + 2 * i, 100, 80}, "W"));
    }
    ASSERT_TRUE(x.WaitFor([&] { return x.ClientList().size() == windows.size(); })) << x.Problem();
    auto ws = Backend(x);
    Enumerated(*ws);
    const std::uint64_t before = Settled(x, *ws);
    std::vector<Rect> rects;
    for (const xcb_window_t w : windows) {
        rects.push_back(RectOf(*ws, w));
    }
    // One batch: nothing asked in between sends the moves queued so far.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Rect& r = rects[i];
        ws->MoveWindow(windows[i], r.left - 2000, r.top, r.right - r.left, r.bottom - r.top, true);
    }
    ws->Flush();
    EXPECT_NE(ws->CensusRevision(), before) << "the batch itself asks for a census";
    ASSERT_TRUE(x.WaitFor([&] {
        return std::all_of(windows.begin(), windows.end(),
                           [&](xcb_window_t w) { return RectOf(*ws, w).right < 0; });
    }));
    // The census that judges where the moves landed, once they are due.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    Enumerated(*ws);
    const std::uint64_t moved = Settled(x, *ws);
    // A move by the window's owner: the manager moves the frame, which only the root tells of.
    const auto frame = x.AbsoluteGeometry(windows[0]);
    const uint32_t to[] = {400, 300};
    xcb_configure_window(x.Connection(), windows[0], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    x.Sync();
    ASSERT_TRUE(x.WaitFor([&] {
        const auto now = x.AbsoluteGeometry(windows[0]);
        return now && frame && now->x != frame->x;
    })) << "the manager did not move the window";
    EXPECT_TRUE(x.WaitFor([&] { return ws->CensusRevision() != moved; }))
        << "the root was not heard after the batch";
}

INSTANTIATE_TEST_SUITE_P(Managers, RevisionTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

}  // namespace
}  // namespace tav::test
