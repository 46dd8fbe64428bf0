// The xcb backend's window operations on a private Xvfb: moves under each window manager, the
// census of real windows, enumeration order, titles, visibility and a lost connection.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/layout.h"
#include "engine/lines.h"
#include "engine/winsys/xcb/recovery.h"
#include "engine/winsys/xcb/xcbreply.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

std::unique_ptr<XcbWindowSystem> Backend(const XServer& x) {
    auto ws = std::make_unique<XcbWindowSystem>(x.Display().c_str());
    ws->SetStrictErrors(true);
    return ws;
}

Rect RectOf(WindowSystem& ws, WindowHandle w) {
    Rect r{-1, -1, -1, -1};
    ws.GetWindowRect(w, r);
    return r;
}

std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Moves and waits until the rectangle reads back as asked (managers carry moves out later).
bool MoveAndWait(XServer& x, XcbWindowSystem& ws, WindowHandle w, const Rect& to) {
    ws.MoveWindow(w, to.left, to.top, to.right - to.left, to.bottom - to.top, true);
    ws.Flush();
    return x.WaitFor([&] { return RectOf(ws, w) == to; }, std::chrono::seconds(3));
}

std::vector<WindowHandle> Enumerated(XcbWindowSystem& ws) {
    std::vector<WindowHandle> order;
    ws.EnumWindows([&](WindowHandle w) {
        order.push_back(w);
        return true;
    });
    return order;
}

// ---- moves -----------------------------------------------------------------------------------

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

// Hides `w` by a move off the display through one backend and brings it back through a fresh
// one, which learns from the window alone where it belongs and how it was hidden.
void ExpectHiddenAndBackThroughAFreshProcess(XServer& x, xcb_window_t w) {
    auto hiding = Backend(x);
    hiding->SetHideMethod(HideMethod::Desktop);
    Enumerated(*hiding);
    const Rect home = RectOf(*hiding, w);
    const Rect away{home.left - 3900, home.top, home.right - 3900, home.bottom};
    hiding->MoveWindow(w, away.left, away.top, away.right - away.left, away.bottom - away.top,
                       true);
    hiding->Flush();
    ASSERT_TRUE(x.WaitFor([&] { return !x.Viewable(w); }, std::chrono::seconds(5)))
        << "not hidden by the manager";
    // The first process is gone as far as the window is concerned; a new one takes over.
    auto fresh = Backend(x);
    EXPECT_EQ(Show(RectOf(*fresh, w)), Show(away));
    EXPECT_TRUE(fresh->IsWindowVisible(w));
    // Counted at its place, not as a minimized window (which a close would gather a second
    // time, from where the manager keeps it), neither while hidden nor once it has been sent
    // back, before the manager has shown it.
    const auto iconicInACensus = [&] {
        bool iconic = true;
        fresh->EnumWindows([&](WindowHandle each) {
            if (each == w) {
                iconic = fresh->IsIconic(w);
            }
            return true;
        });
        return iconic;
    };
    EXPECT_FALSE(iconicInACensus()) << "while hidden";
    fresh->MoveWindow(w, home.left, home.top, home.right - home.left, home.bottom - home.top, true);
    EXPECT_FALSE(iconicInACensus()) << "just sent back";
    fresh->Flush();
    EXPECT_TRUE(x.WaitFor([&] { return x.Viewable(w) && RectOf(*fresh, w) == home; },
                          std::chrono::seconds(3)))
        << "at " << Show(RectOf(*fresh, w)) << " instead of " << Show(home);
    // The manager marks it normal in its own time, after mapping it (fluxbox).
    EXPECT_TRUE(x.WaitFor([&] { return x.WmState(w) == 1; }, std::chrono::seconds(1)))
        << x.WmState(w);
}

// A window hidden on a desktop of the manager keeps its place on the window: a fresh process
// (the crash watcher, a restart) counts it at that place and brings it back with one move.
TEST(Move, AWindowHiddenOnADesktopComesBackThroughAFreshProcess) {
    for (const WindowManager wm : {WindowManager::Fluxbox, WindowManager::Jwm}) {
        SCOPED_TRACE(WindowManagerName(wm));
        XServer x(640, 480, wm);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Kept");
        ASSERT_NE(w, 0u) << x.Problem();
        ExpectHiddenAndBackThroughAFreshProcess(x, w);
    }
}

// Starts ctwm (one workspace, which it adds none to when asked; no frame extents published) and
// waits until it names itself.
bool StartCtwm(XServer& x) {
    std::ofstream(x.Folder() + "/.ctwmrc")
        << "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n";
    if (x.Spawn({"ctwm", "-f", x.Folder() + "/.ctwmrc"}) <= 0) {
        return false;
    }
    const xcb_atom_t check = x.Atom("_NET_SUPPORTING_WM_CHECK");
    return x.WaitFor([&] {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            x.Connection(),
            xcb_get_property(x.Connection(), 0, x.Root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr));
        return r && xcb_get_property_value_length(r.get()) == 4;
    });
}

// Where the manager has no desktop to spare, its icons hide: the window comes back where it
// was, also through a process that did not hide it (its frame learnt first).
TEST(Move, AWindowHiddenAsAnIconComesBackThroughAFreshProcess) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    ASSERT_TRUE(StartCtwm(x)) << "ctwm did not start";
    const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Kept");
    ASSERT_NE(w, 0u) << x.Problem();
    x.Settle();
    ExpectHiddenAndBackThroughAFreshProcess(x, w);
}

// A pager that dies with windows hidden as icons leaves them to whoever recovers: every window
// is gathered onto the display, the one hidden outside any switch record too, and the record
// of the icons is gone. The move off the display is measured as a pager's first one is: ctwm
// holds it back on the display, which is what makes the icons the hiding place.
TEST(Move, WindowsHiddenAsIconsAreGatheredAfterADeath) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    ASSERT_TRUE(StartCtwm(x)) << "ctwm did not start";
    const xcb_window_t w = x.CreateClient({50, 50, 200, 100}, "Iconified");
    ASSERT_NE(w, 0u) << x.Problem();
    x.Settle();
    Rect home;
    {
        auto counted = Backend(x);
        Enumerated(*counted);
        home = RectOf(*counted, w);
    }
    // The pager, in a process of its own that sends the window to screen 3 and dies without a
    // word once it is hidden; a gather brings it in where screen 3 showed it, which is home.
    const auto [dx, dy] = BringInOffset(3, LayoutUnit(640, 480));
    const pid_t pager = fork();
    ASSERT_GE(pager, 0);
    if (pager == 0) {
        XcbWindowSystem ws(x.Display().c_str());
        Enumerated(ws);
        ws.MoveWindow(w, home.left - dx, home.top - dy, home.right - home.left,
                      home.bottom - home.top, true);
        ws.Sync();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pager, &status, 0), pager);
    ASSERT_TRUE(x.WaitFor([&] { return x.WmState(w) == 3; })) << "not iconified";
    const xcb_atom_t kept = x.Atom("_TAVRINTH_HIDING_DESKTOP");
    const auto recorded = [&] {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            x.Connection(),
            xcb_get_property(x.Connection(), 0, x.Root(), kept, XCB_ATOM_CARDINAL, 0, 8), nullptr));
        return r && xcb_get_property_value_length(r.get()) > 0;
    };
    ASSERT_TRUE(recorded()) << "the icons are not on record";

    auto recovering = Backend(x);
    const Recovery done = RecoverSwitchRecord(*recovering, std::chrono::seconds(2));
    EXPECT_TRUE(done.gathered);
    EXPECT_FALSE(done.removedDesktop);
    EXPECT_TRUE(x.WaitFor([&] { return x.Viewable(w) && RectOf(*recovering, w) == home; },
                          std::chrono::seconds(3)))
        << "at " << Show(RectOf(*recovering, w)) << " instead of " << Show(home);
    EXPECT_FALSE(recorded());
}

// ---- the census over real windows ------------------------------------------------------------

struct Placed {
    Rect rect;
    char cls;
};

void ExpectClasses(WindowManager wm, int width, int height, const std::vector<Placed>& places) {
    XServer x(width, height, wm);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto ws = Backend(x);
    std::vector<xcb_window_t> windows;
    for (std::size_t i = 0; i < places.size(); ++i) {
        windows.push_back(x.CreateClient({10, 10, 100, 80}, "Window " + std::to_string(i)));
        ASSERT_NE(windows.back(), 0u) << x.Problem();
    }
    // Not counted: no title, hidden.
    const xcb_window_t untitled = x.CreateClient({10, 10, 100, 80}, "");
    const xcb_window_t hidden = x.CreateClient({10, 10, 100, 80}, "Hidden");
    xcb_unmap_window(x.Connection(), hidden);
    x.Settle();

    EXPECT_EQ(Enumerated(*ws).size(), places.size() + (wm == WindowManager::None ? 2u : 1u));
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_TRUE(MoveAndWait(x, *ws, windows[i], places[i].rect))
            << Show(places[i].rect) << " got " << Show(RectOf(*ws, windows[i]));
    }
    TextList titles;
    TextList entries;
    TakeCensus(*ws, titles, entries);
    ASSERT_EQ(entries.Count(), static_cast<int>(places.size()));
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Rect& r = places[i].rect;
        const std::string expected =
            std::string(1, places[i].cls) + "," + std::to_string(windows[i]) + "@" + Show(r) + ",";
        bool found = false;
        for (int k = 0; k < entries.Count(); ++k) {
            found = found || entries.Get(k) == expected;
        }
        EXPECT_TRUE(found) << "no entry " << expected;
    }
    for (int k = 0; k < entries.Count(); ++k) {
        for (const xcb_window_t skipped : {untitled, hidden}) {
            EXPECT_EQ(entries.Get(k).find("," + std::to_string(skipped) + "@"), std::string::npos)
                << entries.Get(k);
        }
    }
}

TEST(Census, ClassesAt640x480UnderFluxbox) {
    ExpectClasses(WindowManager::Fluxbox, 640, 480,
                  {
                      {{100, 50, 500, 400}, '5'},
                      {{-900, -950, -500, -600}, '1'},
                      {{1100, 50, 1500, 400}, '6'},
                      {{100, 1050, 500, 1400}, '8'},
                      {{-4, -4, 644, 484}, '5'},
                      {{100, -20, 500, 400}, '5'},
                      {{-3900, 50, -3500, 400}, 'x'},
                      {{-3800, 50, -2900, 400}, '4'},
                      // Taller than 24 rows: a frame's title bar alone is about that high.
                      {{3000, 3000, 3160, 3124}, 'm'},
                  });
}

// At 1920 by 1080 every distance is twice as large (the unit is 2000).
TEST(Census, ClassesWithTheScaledUnitAt1920x1080) {
    ExpectClasses(WindowManager::None, 1920, 1080,
                  {
                      {{100, 50, 500, 400}, '5'},
                      {{2100, 50, 2500, 400}, '6'},
                      {{100, 2050, 500, 2400}, '8'},
                      {{-1900, -1950, -1500, -1600}, '1'},
                      {{-7900, 50, -7500, 400}, 'x'},
                      {{-6800, 50, -5900, 400}, '4'},
                      {{6000, 6000, 6160, 6024}, 'm'},
                      {{3000, 3000, 3160, 3024}, '9'},
                  });
}

// ---- enumeration -----------------------------------------------------------------------------

class OrderTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(OrderTest, TopmostFirstWithoutShellAndOverrideRedirectWindows) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t a = x.CreateClient({10, 10, 100, 80}, "A");
    const xcb_window_t b = x.CreateClient({30, 30, 100, 80}, "B");
    const xcb_window_t c = x.CreateClient({50, 50, 100, 80}, "C");
    const xcb_window_t dock = x.CreateClient({0, 440, 640, 40}, "Panel", WindowType::Dock);
    const xcb_window_t desk = x.CreateClient({0, 0, 640, 480}, "Desktop", WindowType::Desktop);
    const xcb_window_t menu = x.CreateOverrideRedirect({5, 5, 50, 50}, "Menu");
    ASSERT_TRUE(a && b && c && dock && desk && menu) << x.Problem();
    // Without a manager, raise A above the others; a manager stacks each new window on top
    // (a pager's restack requests are honoured differently from manager to manager).
    std::vector<WindowHandle> expected = {c, b, a};
    if (GetParam() == WindowManager::None) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.Connection(), a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        expected = {a, c, b};
    }
    auto ws = Backend(x);
    std::vector<WindowHandle> order;
    x.WaitFor([&] {
        order = Enumerated(*ws);
        return order == expected;
    });
    EXPECT_EQ(order, expected) << WindowManagerName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Managers, OrderTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fluxbox,
                                           WindowManager::Jwm, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

// ---- hearing of changes ----------------------------------------------------------------------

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

// ---- the own window covered -------------------------------------------------------------

class CoveredTest : public ::testing::TestWithParam<WindowManager> {};

// A shown window stacked above the own window covers it, also where it does not overlap it yet;
// menus and tooltips (override-redirect) and hidden windows do not.
TEST_P(CoveredTest, AShownWindowStackedAboveCoversTheOwnWindow) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    xcb_connection_t* c = x.Connection();
    const xcb_window_t own = x.CreateClient({300, 300, 100, 80}, "");
    ASSERT_NE(own, 0u) << x.Problem();
    auto ws = Backend(x);
    EXPECT_FALSE(ws->OwnWindowCovered()) << "no own window set";
    ws->SetOwnWindow(own);
    xcb_window_t over = 0;
    xcb_window_t frame = 0;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    auto raise = [&](xcb_window_t w) {
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool covered;
    };
    const Step steps[] = {
        {"alone", [] {}, false},
        {"a window opened beside it",
         [&] {
             over = x.CreateClient({10, 10, 100, 80}, "Other");
         },
         true},
        {"raised itself", [&] { raise(own); }, false},
        {"a menu over it",
         [&] {
             x.CreateOverrideRedirect({310, 310, 60, 60}, "Menu");
         },
         false},
        {"a frame of a manager that makes them override-redirect",
         [&] {
             frame = x.CreateOverrideRedirect({10, 200, 100, 80}, "");
             const xcb_window_t client = xcb_generate_id(c);
             xcb_create_window(c, XCB_COPY_FROM_PARENT, client, frame, 0, 0, 100, 80, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
             const uint32_t normal[] = {1, 0};
             xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, x.Atom("WM_STATE"),
                                 x.Atom("WM_STATE"), 32, 2, normal);
             xcb_map_window(c, client);
         },
         true},
        {"the frame hidden", [&] { xcb_unmap_window(c, frame); }, false},
        {"the other window raised", [&] { raise(over); }, true},
        {"the other window hidden", [&] { xcb_unmap_window(c, over); }, false},
        {"the other window shown again", [&] { xcb_map_window(c, over); }, true},
        {"raised itself again", [&] { raise(own); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        x.Sync();
        x.Settle();
        // A manager may carry a change out later: wait for it, then hold it a while, so that a
        // change still on its way cannot pass for the answer.
        x.WaitFor([&] { return ws->OwnWindowCovered() == step.covered; }, std::chrono::seconds(3));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        x.Settle();
        EXPECT_EQ(ws->OwnWindowCovered(), step.covered) << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, CoveredTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

// ---- titles and visibility -------------------------------------------------------------------

TEST(Titles, Utf8LatinAndCut) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    std::string long200;
    for (int i = 0; i < 200; ++i) {
        long200 += "\xc3\xa9";  // é, two bytes each
    }
    const std::string utf8 =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x80\x93 \xe6\x9d\xb1\xe4\xba\xac";
    const xcb_window_t w1 = x.CreateClient({10, 10, 100, 80}, utf8);
    const xcb_window_t w2 = x.CreateClient({10, 10, 100, 80}, long200);
    const xcb_window_t w3 = x.CreateClient({10, 10, 100, 80}, "");
    // Only WM_NAME, Latin-1: "Caf\xe9".
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, w3, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 4, "Caf\xe9");
    const xcb_window_t w4 = x.CreateClient({10, 10, 100, 80}, "");
    x.Sync();
    auto ws = Backend(x);

    struct Case {
        xcb_window_t window;
        std::string title;
        int length;
    };
    std::string cut;
    for (int i = 0; i < 132; ++i) {
        cut += "\xc3\xa9";
    }
    const Case cases[] = {
        {w1, utf8, 10},
        {w2, cut, 132},
        {w3, "Caf\xc3\xa9", 4},
        {w4, "", 0},
    };
    // Both during a census (from the prefetched answers) and on their own.
    std::vector<std::pair<xcb_window_t, std::string>> seen;
    ws->EnumWindows([&](WindowHandle w) {
        std::string t;
        ws->GetWindowText(w, t, 133);
        seen.emplace_back(w, t);
        return true;
    });
    for (const Case& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(ws->GetWindowText(c.window, text, 133), c.length) << c.title;
        EXPECT_EQ(text, c.title);
        bool inCensus = false;
        for (const auto& [w, t] : seen) {
            if (w == c.window) {
                inCensus = true;
                EXPECT_EQ(t, c.title);
            }
        }
        EXPECT_TRUE(inCensus);
    }
    // A larger buffer reads more of a long title than the census prefetched.
    std::string text;
    EXPECT_EQ(ws->GetWindowText(w2, text, 300), 200);
}

TEST(Visibility, HiddenIconifiedAndOtherDesktop) {
    XServer x(640, 480, WindowManager::Fluxbox);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t shown = x.CreateClient({10, 10, 100, 80}, "Shown");
    const xcb_window_t icon = x.CreateClient({10, 10, 100, 80}, "Iconified");
    const xcb_window_t away = x.CreateClient({10, 10, 100, 80}, "Elsewhere");
    ASSERT_TRUE(shown && icon && away) << x.Problem();
    auto send = [&](xcb_window_t w, const char* type, uint32_t d0) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = x.Atom(type);
        e.data.data32[0] = d0;
        e.data.data32[1] = 2;
        xcb_send_event(x.Connection(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    };
    send(icon, "WM_CHANGE_STATE", 3);
    send(away, "_NET_WM_DESKTOP", 1);
    auto ws = Backend(x);
    EXPECT_TRUE(x.WaitFor([&] {
        return ws->IsWindowVisible(shown) && !ws->IsWindowVisible(icon) &&
               !ws->IsWindowVisible(away);
    })) << ws->IsWindowVisible(shown)
        << ws->IsWindowVisible(icon) << ws->IsWindowVisible(away);
    // Minimized is told apart from merely hidden: the pager still brings those home at close.
    EXPECT_TRUE(ws->IsIconic(icon));
    EXPECT_FALSE(ws->IsIconic(shown));
    EXPECT_FALSE(ws->IsIconic(0x7fffffff));  // no such window
    // Inside an enumeration the answers come from one batch for every window; the same ones
    // as one at a time (the manager may call a window on another desk iconic too).
    std::vector<std::pair<WindowHandle, bool>> during;
    ws->EnumWindows([&](WindowHandle w) {
        during.emplace_back(w, ws->IsIconic(w));
        return true;
    });
    std::vector<std::pair<WindowHandle, bool>> single;
    for (const auto& [w, ignored] : during) {
        single.emplace_back(w, ws->IsIconic(w));
    }
    EXPECT_EQ(during.size(), 3u);
    EXPECT_EQ(during, single);
    EXPECT_NE(std::find(during.begin(), during.end(), std::make_pair(WindowHandle{icon}, true)),
              during.end());
}

// A census that ends early by an error (a full list) leaves nothing behind: later questions
// are answered by the server, not by what that census had read.
TEST(Census, AFullListLeavesNoStaleAnswers) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t moved = x.CreateClient({10, 10, 100, 80}, "Moved");
    const xcb_window_t hidden = x.CreateClient({200, 10, 100, 80}, "Hidden");
    ASSERT_NE(moved, 0u);
    ASSERT_NE(hidden, 0u);
    auto ws = Backend(x);

    TextList titles;
    TextList entries;
    entries.SetCapacity(1);
    EXPECT_THROW(TakeCensus(*ws, titles, entries), ListError);
    ASSERT_EQ(entries.Count(), 1);

    const uint32_t place[] = {300, 200};
    xcb_configure_window(x.Connection(), moved, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_unmap_window(x.Connection(), hidden);
    ASSERT_TRUE(x.WaitFor([&] { return !x.Viewable(hidden); }));

    EXPECT_EQ(RectOf(*ws, moved), (Rect{300, 200, 400, 280}));
    EXPECT_FALSE(ws->IsWindowVisible(hidden));
    // The next census starts afresh and counts the one window still shown.
    TextList moreTitles;
    TextList moreEntries;
    TakeCensus(*ws, moreTitles, moreEntries);
    EXPECT_EQ(moreTitles.Count(), 1);
}

// A census keeps what it read of each window's properties until the window reports a change:
// a census right after another client's change (the server has carried it out, its event may
// not have been read yet) finds what the server holds.
TEST(Census, KeptPropertiesGiveWayToEachChange) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    xcb_connection_t* c = x.Connection();
    const xcb_window_t w = x.CreateClient({10, 10, 100, 80}, "Named");
    const xcb_window_t old = x.CreateClient({200, 10, 100, 80}, "");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 3,
                        "Old");
    x.Sync();
    ASSERT_TRUE(w && old) << x.Problem();
    auto ws = Backend(x);
    struct Seen {
        std::string title;
        Rect rect;
    };
    auto census = [&] {
        std::map<WindowHandle, Seen> seen;
        ws->EnumWindows([&](WindowHandle h) {
            Seen s;
            ws->GetWindowText(h, s.title, 133);
            ws->GetWindowRect(h, s.rect);
            seen[h] = s;
            return true;
        });
        return seen;
    };
    auto set32 = [&](xcb_window_t on, const char* name, xcb_atom_t type, std::vector<uint32_t> v) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, x.Atom(name), type, 32,
                            static_cast<uint32_t>(v.size()), v.data());
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        xcb_window_t window;
        std::optional<Seen> expected;  // nullopt: not listed
    };
    const Case cases[] = {
        {"a new UTF-8 title", [&] { x.SetTitle(w, "Renamed"); }, w,
         Seen{"Renamed", {10, 10, 110, 90}}},
        {"a new Latin-1 name",
         [&] {
             xcb_change_property(c, XCB_PROP_MODE_REPLACE, old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                                 8, 4, "Caf\xe9");
         },
         old, Seen{"Caf\xc3\xa9", {200, 10, 300, 90}}},
        {"frame extents",
         [&] {
             set32(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {2, 3, 20, 4});
         },
         w, Seen{"Renamed", {8, -10, 113, 94}}},
        // Hidden as an icon is unmapped: a place on a window that lies shown is no pager's.
        {"a place recorded by a pager that hid it",
         [&] {
             xcb_unmap_window(c, old);
             set32(old, "_TAVRINTH_PLACE", XCB_ATOM_CARDINAL, {1500, 40, 100, 80, 1});
         },
         old, Seen{"Caf\xc3\xa9", {1500, 40, 1600, 120}}},
        {"the UTF-8 title gone",
         [&] {
             xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                 6, "Legacy");
             xcb_delete_property(c, w, x.Atom("_NET_WM_NAME"));
         },
         w, Seen{"Legacy", {8, -10, 113, 94}}},
        {"a dock now",
         [&] {
             set32(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {x.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
         },
         w, std::nullopt},
    };
    census();
    census();  // the second from what the first kept
    for (const Case& k : cases) {
        k.change();
        x.Sync();
        const auto seen = census();
        const auto it = seen.find(k.window);
        if (!k.expected) {
            EXPECT_EQ(it, seen.end()) << k.what;
            continue;
        }
        ASSERT_NE(it, seen.end()) << k.what;
        EXPECT_EQ(it->second.title, k.expected->title) << k.what;
        EXPECT_EQ(it->second.rect, k.expected->rect)
            << k.what << ": " << Show(it->second.rect) << " for " << Show(k.expected->rect);
        EXPECT_EQ(census().at(k.window).title, k.expected->title) << k.what << ", kept";
    }
}

// ---- display size and connection -------------------------------------------------------------

TEST(Display, SizeIsTheRootWindowsSize) {
    XServer x(1920, 1080);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto ws = Backend(x);
    EXPECT_EQ(ws->DisplayWidth(), 1920);
    EXPECT_EQ(ws->DisplayHeight(), 1080);
}

TEST(Connection, LostConnectionIsReportedOnce) {
    XServer x(320, 240);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto ws = Backend(x);
    int reports = 0;
    ws->SetConnectionLost([&] { ++reports; });
    ASSERT_TRUE(ws->Connected());
    x.StopServer();
    ws->ProcessEvents();
    Enumerated(*ws);  // also notices it
    ws->ProcessEvents();
    EXPECT_TRUE(ws->ConnectionLost());
    EXPECT_FALSE(ws->Connected());
    EXPECT_EQ(reports, 1);
    // Every call still answers, without a window.
    Rect r;
    EXPECT_FALSE(ws->GetWindowRect(1, r));
    EXPECT_TRUE(Enumerated(*ws).empty());
    EXPECT_FALSE(ws->MoveWindow(1, 0, 0, 10, 10, true));
}

TEST(Connection, NoServerMeansNotConnected) {
    XcbWindowSystem ws("no such display");
    EXPECT_FALSE(ws.Connected());
    EXPECT_EQ(ws.Fd(), -1);
    EXPECT_TRUE(Enumerated(ws).empty());
}

}  // namespace
}  // namespace tav::test
