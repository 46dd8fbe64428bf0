// The matrix's kill: kill -9 of the program under managers with desktops, and what the crash
// watcher gives back.
#include <gtest/gtest.h>

#include "tests/wm/matrixfixture.h"

namespace tav::test {
namespace {

// A pager killed under a manager where it hides windows on a desktop it added: its watcher
// leaves the user's desktops as they were and no window on the one that goes. Killed once while
// screen 3 is shown (the parked home windows and a brought-in one on record) and once at home
// (nothing on record, a window of screen 3 on the hiding desktop): each time every window is on
// the display within 2 s, the home windows exactly home (the maximized ones still maximized),
// the screen-3 window where its screen showed it, and the records are gone. The screen-3 window
// is a maximized one, which goes to the hiding desktop wherever the manager has desktops.
class WmCrash : public WmMatrix {
  protected:
    static constexpr const char* kSendToScreen3 = "ctrl+alt+shift+F9";

    // Sends `w` to screen 3 as its user does: focused, then the pager's key for it.
    void SendToScreen3(const Watched& w) {
        ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", std::to_string(w.window)}))
            << "could not focus " << w.title;
        ASSERT_TRUE(Run({"xdotool", "key", kSendToScreen3}));
        ASSERT_TRUE(x_->WaitFor([&] { return AwayFromHome(w); }, 8s))
            << w.title << " was not sent to screen 3";
        // A census sees it there before the next click.
        std::this_thread::sleep_for(1200ms);
        x_->Settle();
    }

    // Off the display, or on a desktop not shown (unmapped, or not drawn by a compositing
    // manager, which keeps it mapped: then nothing of it differs from the desktop around it).
    bool AwayFromHome(const Watched& w) {
        const auto g = x_->AbsoluteGeometry(w.window);
        if (!g || !x_->Viewable(w.window) || Intersect(*g, Display()).width == 0) {
            return true;
        }
        const auto desktop = screen_->WindowCardinal(w.window, "_NET_WM_DESKTOP");
        return desktop && desktop != screen_->RootCardinal("_NET_CURRENT_DESKTOP");
    }

    // Kills the pager and checks what its watcher leaves within 2 s: the user's desktops, and
    // every watched window on the display; then that each is at its place.
    void KillAndExpectEverythingBack(pid_t pid, const char* when) {
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const auto killed = std::chrono::steady_clock::now();
        const auto back = [&] {
            return NotHome().lost.empty() &&
                   screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS") == userDesktops_;
        };
        const bool inTime = x_->WaitFor(back, 2s);
        std::cout << "[ crash    ] " << GetParam().name << ", " << when << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - killed)
                         .count()
                  << " ms until everything was back\n";
        EXPECT_TRUE(inTime) << when << ", not back within 2 s of the kill";
        // What is still wrong a while later, if anything.
        x_->WaitFor(back, 4s);
        ExpectHome(when);
        EXPECT_EQ(screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS"), userDesktops_)
            << when << ", the desktops are not the user's";
        EXPECT_FALSE(screen_->RootHas("_TAVRINTH_RECORD")) << when;
        EXPECT_FALSE(screen_->RootHas("_TAVRINTH_HIDING_DESKTOP")) << when;
    }

    std::optional<uint32_t> userDesktops_;
};

TEST_P(WmCrash, AKillLeavesTheUsersDesktopsAndEveryWindowOnTheDisplay) {
    OpenClients();
    ASSERT_FALSE(watched_.empty());
    ASSERT_TRUE(canMaximize_);
    // One window more, for screen 3; its place there is where screen 3 shows it.
    Watched three;
    three.title = "ScreenThree";
    three.window = x_->CreateClient({420, 300, 240, 160}, three.title);
    ASSERT_NE(three.window, 0u) << x_->Problem();
    screen_->Maximize(three.window);
    three.maximized = x_->WaitFor([&] { return screen_->Maximized(three.window); });
    ASSERT_TRUE(three.maximized) << "not maximized";
    std::this_thread::sleep_for(500ms);
    x_->Settle();
    three.home = x_->AbsoluteGeometry(three.window).value_or(Geometry{});
    watched_.push_back(three);
    // The pager's key for sending a window to screen 3, one that no manager here holds.
    fs::create_directories(x_->Folder() + "/config/tavrinth");
    std::ofstream(x_->Folder() + "/config/tavrinth/tavrinth.conf")
        << "[keys]\nsend-to-screen-3 = Ctrl+Alt+Shift+F9\n";
    userDesktops_ = screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS");
    ASSERT_TRUE(userDesktops_) << "the manager publishes no number of desktops";

    for (const bool onScreen3 : {true, false}) {
        const char* when = onScreen3 ? "killed on screen 3" : "killed at home";
        SCOPED_TRACE(when);
        const pid_t pid = StartPager();
        const xcb_window_t pager = StartAndFindPager(pid);
        ASSERT_NE(pager, 0u);
        ASSERT_NO_FATAL_FAILURE(SendToScreen3(three));
        if (onScreen3) {
            Click(pager, kButton3);
            ASSERT_TRUE(x_->WaitFor(
                [&] {
                    const auto g = x_->AbsoluteGeometry(three.window);
                    return !AwayFromHome(three) && g && *g == three.home;
                },
                8s))
                << "the screen-3 window was not brought in";
            // The home windows away (by where the manager keeps them: the maximized screen-3
            // window covers the display, and under a compositing manager the hidden windows
            // beneath it stay mapped).
            std::string home;
            x_->WaitFor(
                [&] {
                    home.clear();
                    for (std::size_t i = 0; i + 1 < watched_.size(); ++i) {
                        if (!AwayFromHome(watched_[i])) {
                            home += " " + watched_[i].title;
                        }
                    }
                    return home.empty();
                },
                8s);
            ASSERT_TRUE(home.empty()) << "still at home on screen 3:" << home;
        }
        ASSERT_NO_FATAL_FAILURE(KillAndExpectEverythingBack(pid, when));
    }
}

// The managers where windows of other screens go to a desktop the pager adds, with what a
// recovery has been measured not to do there: under kwin_x11 the maximized xterm comes back
// maximized at the display's corner, 2 px left of where kwin's maximize had put it. kwin lays a
// maximized window on the display out anew at the corner when the number of desktops changes,
// and here the desktop is added while the xterm stays at home (the screen-3 window is sent away
// first), so the place recorded for it is already the corner's (a close puts it back exactly).
std::vector<ManagerCase> DesktopManagers() {
    std::vector<ManagerCase> cases =
        ManagersNamed({"openbox", "xfwm4", "metacity", "icewm", "kwin", "mutter", "ctwm"});
    for (ManagerCase& m : cases) {
        if (m.name == std::string("kwin")) {
            m.limits += " exact";
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DesktopManagers, WmCrash, ::testing::ValuesIn(DesktopManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tav::test
