// The xcb backend's moves on a private Xvfb: the outer rectangle under each window manager, a
// window no census has counted yet, the order a batch goes out in, a vanished window, and the
// warning when a manager leaves windows where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/windowsfixture.h"

namespace tav::test {
namespace {

class MoveTest : public ::testing::TestWithParam<WindowManager> {};

// Far-away places of the layout: parked, other screens, out of layout, and a size change.
const Rect kTargets[] = {
    {100, 50, 500, 400},        {-3900, 50, -3500, 400},  {1100, 50, 1500, 400},
    {100, 1050, 500, 1400},     {-900, -950, -500, -600}, {3000, 3000, 3160, 3124},
    {-7000, 4500, -6700, 4700}, {20, 30, 340, 270},
};

TEST_P(MoveTest, OuterRectangleLandsWhereAsked) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    // A window of another program and one of the fixture's own.
    const pid_t logo = x.Spawn({"xlogo", "-geometry", "200x150+60+40"});
    ASSERT_GT(logo, 0);
    std::vector<xcb_window_t> logos;
    ASSERT_TRUE(x.WaitFor([&] {
        logos = x.WindowsOfPid(logo);
        return !logos.empty() && x.Viewable(logos.front()) &&
               (GetParam() == WindowManager::None || x.ClientList().size() == 1);
    })) << "xlogo did not show";
    x.Settle();
    const xcb_window_t own = x.CreateClient({200, 100, 300, 200}, "Own window");
    ASSERT_NE(own, 0u) << x.Problem();

    auto ws = Backend(x);
    ASSERT_TRUE(ws->Connected());
    // The census learns the frames that moves need.
    EXPECT_EQ(Enumerated(*ws).size(), 2u);
    for (const xcb_window_t w : {logos.front(), own}) {
        for (const Rect& to : kTargets) {
            EXPECT_TRUE(MoveAndWait(x, *ws, w, to))
                << WindowManagerName(GetParam()) << ": window " << w << " asked " << Show(to)
                << ", got " << Show(RectOf(*ws, w));
        }
    }
    ws->Sync();
}

INSTANTIATE_TEST_SUITE_P(Managers, MoveTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fluxbox,
                                           WindowManager::Jwm, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

// A window that was never in a census (a restart, the crash watcher) is moved right too, its
// frame read first: also under a manager that publishes no frame extents (twm), where the
// outer rectangle is the frame's.
TEST(Move, WindowNotYetCounted) {
    for (const bool twm : {false, true}) {
        SCOPED_TRACE(twm ? "twm" : "fluxbox");
        XServer x(640, 480, twm ? WindowManager::None : WindowManager::Fluxbox);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        if (twm) {
            std::ofstream(x.Folder() + "/.twmrc")
                << "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n"
                << "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                << "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
            ASSERT_GT(x.Spawn({"twm", "-f", x.Folder() + "/.twmrc"}), 0);
            ASSERT_TRUE(x.WaitFor([&] { return x.ManagerHoldsRoot(); })) << "twm did not start";
        }
        const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Late");
        ASSERT_NE(w, 0u) << x.Problem();
        x.Settle();
        auto counted = Backend(x);
        Enumerated(*counted);
        const Rect home = RectOf(*counted, w);
        const Rect to{home.left - 3900, home.top + 10, home.right - 3900, home.bottom + 10};
        auto fresh = Backend(x);
        fresh->MoveWindow(w, to.left, to.top, to.right - to.left, to.bottom - to.top, true);
        fresh->Flush();
        EXPECT_TRUE(x.WaitFor(
            [&] {
                Enumerated(*counted);
                return RectOf(*counted, w) == to;
            },
            std::chrono::seconds(3)))
            << "asked " << Show(to) << ", got " << Show(RectOf(*counted, w));
    }
}

// The order in which the server carried out moves: the root's children as their
// ConfigureNotify arrive on a connection of the test's own.
class ConfigureOrder {
  public:
    explicit ConfigureOrder(const XServer& x) : root_(x.Root()) {
        c_ = xcb_connect(x.Display().c_str(), nullptr);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        Take();
    }
    ~ConfigureOrder() { xcb_disconnect(c_); }
    // What has happened since the last call.
    std::vector<xcb_window_t> Take() {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        std::vector<xcb_window_t> order;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
                if (n->event == root_) {
                    order.push_back(n->window);
                }
            }
            std::free(e);
        }
        return order;
    }

  private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

// A batch of moves goes out with the windows that leave the display first, from the bottom up,
// then the ones that arrive, topmost first, whatever order they were asked in; of two moves of
// one window only the last is sent.
TEST(Move, BatchLeavesBottomUpAndArrivesTopDown) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t low = x.CreateClient({10, 10, 100, 80}, "Low");
    const xcb_window_t mid = x.CreateClient({40, 40, 100, 80}, "Middle");
    const xcb_window_t top = x.CreateClient({70, 70, 100, 80}, "Top");
    auto ws = Backend(x);
    ASSERT_EQ(Enumerated(*ws), (std::vector<WindowHandle>{top, mid, low}));
    ConfigureOrder order(x);

    // Asked topmost first, as a switch parks; the middle window twice.
    ws->MoveWindow(top, -3930, 70, 100, 80, true);
    ws->MoveWindow(mid, -3000, 500, 100, 80, true);
    ws->MoveWindow(mid, -3960, 40, 100, 80, true);
    ws->MoveWindow(low, -3990, 10, 100, 80, true);
    ws->Sync();
    EXPECT_EQ(order.Take(), (std::vector<xcb_window_t>{low, mid, top}));
    EXPECT_EQ(x.AbsoluteGeometry(mid), (Geometry{-3960, 40, 100, 80}));

    // Asked bottom first, and one window staying off the display; those coming back go
    // topmost first after the one that leaves.
    ws->MoveWindow(low, 10, 10, 100, 80, true);
    ws->MoveWindow(mid, -2000, 40, 100, 80, true);
    ws->MoveWindow(top, 70, 70, 100, 80, true);
    ws->Sync();
    EXPECT_EQ(order.Take(), (std::vector<xcb_window_t>{mid, top, low}));
}

// Moving a window that has just been destroyed is ignored, not an error of the program.
TEST(Move, VanishedWindowIsIgnored) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Short-lived");
    auto ws = Backend(x);
    EXPECT_EQ(Enumerated(*ws).size(), 1u);
    x.Destroy(w);
    ws->MoveWindow(w, 10, 10, 100, 100, true);
    ws->Sync();  // strict errors: anything but BadWindow would abort here
    Rect r;
    EXPECT_FALSE(ws->GetWindowRect(w, r));
    EXPECT_FALSE(ws->IsWindowVisible(w));
    std::string title;
    EXPECT_EQ(ws->GetWindowText(w, title, 133), 0);
    EXPECT_TRUE(ws->Connected());
}

// A manager that leaves windows where they were (here: an EWMH manager that answers no
// move request) gets one warning line naming it, however many moves go astray.
TEST(Move, MisplacedMovesWarnOnceNamingTheManager) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Stays put");
    // A check window that names a manager which does nothing.
    const xcb_window_t check = x.CreateOverrideRedirect({-10, -10, 1, 1}, "");
    for (const xcb_window_t on : {x.Root(), check}) {
        xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, on,
                            x.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1, &check);
    }
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, check, x.Atom("_NET_WM_NAME"),
                        x.Atom("UTF8_STRING"), 8, 9, "Stubborn9");
    const xcb_window_t list[] = {w};
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, x.Root(),
                        x.Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32, 1, list);
    // It claims the move message (which nobody answers) and offers no desktops to hide on.
    const xcb_atom_t supported[] = {x.Atom("_NET_MOVERESIZE_WINDOW")};
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, x.Root(), x.Atom("_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, 1, supported);
    x.Sync();

    auto ws = Backend(x);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Enumerated(*ws).size(), 1u);
        ws->MoveWindow(w, -3900, 50 + i, 200, 100, true);
        ws->Flush();
        // A move is judged once the manager has had two seconds to carry it out.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        Enumerated(*ws);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Stubborn9"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A manager without EWMH (twm, 9wm) publishes no check window but holds the root's substructure
// redirect; one that does not carry a move out is named as such in the warning, not as no
// manager at all. Here the test's own connection holds the redirect and answers nothing.
TEST(Move, AMisplacedMoveUnderAManagerWithoutEwmhSaysThatOneRuns) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Stays put");
    ASSERT_NE(w, 0u) << x.Problem();
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(x.Connection(), x.Root(), XCB_CW_EVENT_MASK, &redirect);
    ASSERT_TRUE(x.WaitFor([&] { return x.ManagerHoldsRoot(); }));

    auto ws = Backend(x);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Enumerated(*ws).size(), 1u);
    ws->MoveWindow(w, 100, 80, 200, 100, true);
    ws->Flush();
    // A move is judged once the manager has had two seconds to carry it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Enumerated(*ws);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("under a window manager without EWMH;"), std::string::npos) << err;
    EXPECT_EQ(err.find("no window manager"), std::string::npos) << err;
}

}  // namespace
}  // namespace tav::test
