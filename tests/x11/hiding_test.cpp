// Windows the xcb backend hid, brought back through a process that did not hide them (the crash
// watcher, a restart): from a desktop of the manager, from the icons where the manager has no
// desktop to spare, and gathered by the recovery after a pager's death.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "engine/layout.h"
#include "engine/winsys/xcb/recovery.h"
#include "engine/winsys/xcb/xcbreply.h"
#include "tests/x11/windowsfixture.h"

namespace tav::test {
namespace {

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

}  // namespace
}  // namespace tav::test
