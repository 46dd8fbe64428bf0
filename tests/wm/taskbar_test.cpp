// A taskbar's click on a window of another screen, as `wmctrl -i -a` sends it: under managers
// where the pager hides windows on a desktop of the manager (openbox then shows that desktop)
// and under managers where it moves them off the display (fluxbox then moves the window onto
// the display). Either way the pager must show the window's screen as a click on
// that screen's button does: the window where its screen shows it, the other screens' windows
// out of sight, the pager itself shown and on every desktop, and the user's desktop the one shown
// (where the nine screens are the manager's desktops, as auto makes them under most of these
// managers, that screen's desktop).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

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
constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;
constexpr const char* kSendToScreen3 = "ctrl+alt+shift+F9";

std::string Describe(const std::optional<Geometry>& g) {
    if (!g) {
        return "gone";
    }
    std::ostringstream s;
    s << g->width << "x" << g->height << "+" << g->x << "+" << g->y;
    return s.str();
}

class WmTaskbar : public ::testing::TestWithParam<ManagerCase> {
  protected:
    struct Watched {
        std::string title;
        xcb_window_t window = 0;
        Geometry home;
    };

    void SetUp() override {
        x_ = std::make_unique<XServer>(kWidth, kHeight);
        ASSERT_TRUE(x_->Ready()) << x_->Problem();
        const ManagerCase& m = GetParam();
        ASSERT_GT(StartManagerOn(*x_, m), 0) << m.name << " did not start";
        ASSERT_TRUE(x_->WaitFor([&] { return RootCardinal("_NET_CURRENT_DESKTOP").has_value(); }))
            << m.name << " publishes no current desktop";
    }

    // Runs a program to its end; whether it succeeded.
    bool Run(const std::vector<std::string>& argv) { return RunToEnd(*x_, argv, 10000ms); }

    std::optional<uint32_t> Cardinal(xcb_window_t window, const std::string& name) {
        xcb_connection_t* c = x_->Connection();
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, x_->Atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) {
            return std::nullopt;
        }
        return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    }
    std::optional<uint32_t> RootCardinal(const std::string& name) {
        return Cardinal(x_->Root(), name);
    }

    xcb_window_t TopLevel(xcb_window_t window) { return TopLevelOf(*x_, window); }

    // Out of the user's sight: off the display, unmapped, or on a desktop not shown.
    bool Away(const Watched& w) {
        const auto g = x_->AbsoluteGeometry(w.window);
        if (!g || !x_->Viewable(w.window) || g->x + g->width <= 0 || g->y + g->height <= 0 ||
            g->x >= kWidth || g->y >= kHeight) {
            return true;
        }
        const auto desktop = Cardinal(w.window, "_NET_WM_DESKTOP");
        return desktop && *desktop != kAllDesktops &&
               desktop != RootCardinal("_NET_CURRENT_DESKTOP");
    }

    // Shown, exactly where the user left it.
    bool Home(const Watched& w) { return !Away(w) && x_->AbsoluteGeometry(w.window) == w.home; }

    Watched Open(const std::string& title, const Geometry& g) {
        Watched w;
        w.title = title;
        w.window = x_->CreateClient(g, title);
        EXPECT_NE(w.window, 0u) << x_->Problem();
        std::this_thread::sleep_for(300ms);
        x_->Settle();
        w.home = x_->AbsoluteGeometry(w.window).value_or(Geometry{});
        return w;
    }

    pid_t StartPager() {
        const std::string config = x_->Folder() + "/config";
        SeedSettings(config + "/tavrinth");
        std::ofstream(config + "/tavrinth/tavrinth.conf")
            << "[keys]\nsend-to-screen-3 = Ctrl+Alt+Shift+F9\n";
        return x_->Spawn({TAVRINTH_BINARY}, {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=xcb"});
    }

    void ClickButton3(xcb_window_t pager) {
        ASSERT_TRUE(ClickOnPager(*x_, pager, kButton3)) << "the pager is gone or xdotool failed";
    }

    // What the user sees after a taskbar's click: `shown` where it was, every one of `hidden`
    // out of sight, the pager shown on every desktop, and the user's desktop (where the nine
    // screens are the manager's desktops, that of `screen`).
    void ExpectShown(const Watched& shown, const std::vector<Watched>& hidden, xcb_window_t pager,
                     int screen, const char* when) {
        const std::optional<uint32_t> desktop =
            nineDesktops_ ? std::optional<uint32_t>(screen - 1) : userDesktop_;
        const auto right = [&] {
            bool ok = Home(shown) && x_->Viewable(pager) &&
                      Cardinal(pager, "_NET_WM_DESKTOP") == kAllDesktops &&
                      RootCardinal("_NET_CURRENT_DESKTOP") == desktop;
            for (const Watched& h : hidden) {
                ok = ok && Away(h);
            }
            return ok;
        };
        // Held for a while: a pager that followed and then went back would pass a first look.
        bool held = x_->WaitFor(right, 8s);
        if (held) {
            std::this_thread::sleep_for(1500ms);
            held = right();
        }
        std::string hiddenShown;
        for (const Watched& h : hidden) {
            if (!Away(h)) {
                hiddenShown += " " + h.title + " at " + Describe(x_->AbsoluteGeometry(h.window));
            }
        }
        const auto pagerDesktop = Cardinal(pager, "_NET_WM_DESKTOP");
        EXPECT_TRUE(held) << GetParam().name << ", " << when << ": " << shown.title << " at "
                          << Describe(x_->AbsoluteGeometry(shown.window)) << " (home "
                          << Describe(shown.home) << ")" << (Away(shown) ? ", out of sight" : "")
                          << "; shown of the other screens:" << hiddenShown << "; pager "
                          << (x_->Viewable(pager) ? "shown" : "not shown") << " on desktop "
                          << (pagerDesktop ? std::to_string(*pagerDesktop) : "none")
                          << "; current desktop "
                          << RootCardinal("_NET_CURRENT_DESKTOP").value_or(99) << " instead of "
                          << desktop.value_or(99);
    }

    std::unique_ptr<XServer> x_;
    std::optional<uint32_t> userDesktop_;
    bool nineDesktops_ = false;  // the pager made the nine screens the manager's desktops
};

TEST_P(WmTaskbar, ActivatingAWindowOfAnotherScreenShowsThatScreen) {
    const Watched home = Open("HomeWindow", {100, 80, 240, 160});
    Watched three = Open("ThreeWindow", {420, 300, 240, 160});
    userDesktop_ = RootCardinal("_NET_CURRENT_DESKTOP");
    const pid_t pid = StartPager();
    const xcb_window_t pager = WaitForShownPager(*x_, pid);
    ASSERT_NE(pager, 0u) << "no pager window";
    nineDesktops_ = RootCardinal("_NET_NUMBER_OF_DESKTOPS") == 9u;

    // One window sent to screen 3 as its user does: focused, then the pager's key.
    ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", std::to_string(three.window)}));
    ASSERT_TRUE(Run({"xdotool", "key", kSendToScreen3}));
    ASSERT_TRUE(x_->WaitFor([&] { return Away(three); }, 8s)) << "not sent to screen 3";
    // Screen 3 shows it where it was at home.
    std::this_thread::sleep_for(1500ms);
    x_->Settle();

    // At home, the taskbar's click on the window of screen 3.
    ASSERT_TRUE(Run({"wmctrl", "-i", "-a", std::to_string(three.window)}));
    ExpectShown(three, {home}, pager, 3, "a window of screen 3 activated at home");

    // On screen 3, the taskbar's click on the parked home window.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Run({"wmctrl", "-i", "-a", std::to_string(home.window)}));
    ExpectShown(home, {three}, pager, 5, "a parked home window activated on screen 3");

    // And the pager's own button still works from there.
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(ClickButton3(pager));
    ExpectShown(three, {home}, pager, 3, "button 3 clicked afterwards");

    // The focused window of screen 3 closes: the manager passes the focus on, fluxbox to the
    // window focused before, here the parked home window, which is no request to go home. (It is
    // given the focus without a request; unmapped on a hidden desktop it cannot take it.)
    std::this_thread::sleep_for(1500ms);
    Run({"xdotool", "windowfocus", "--sync", std::to_string(home.window)});
    const Watched passing = Open("PassingWindow", {300, 200, 200, 120});
    ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", std::to_string(passing.window)}));
    x_->Destroy(passing.window);
    ExpectShown(three, {home}, pager, 3, "the focused window of screen 3 closed");

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s);
    EXPECT_TRUE(x_->WaitFor([&] { return Home(home) && Home(three); }, 8s))
        << "not gathered at the close: " << Describe(x_->AbsoluteGeometry(home.window)) << ", "
        << Describe(x_->AbsoluteGeometry(three.window));
}

// Managers where auto makes the nine screens the manager's desktops (openbox, xfwm4, mutter: the
// manager shows the window's desktop, which the pager follows; metacity and icewm, which pass the
// same, are left out to keep the run short), and fluxbox
// and jwm, where the pager moves windows off the display (they bring the window onto it). blackbox
// is left out: it moves a parked window that is merely given the focus onto the display, so the
// last step cannot hold there; kwin_x11 too: it starts with one desktop, so the pager is not put on
// every desktop, and the hiding desktop it shows for a taskbar's click has no pager (measured; see
// docs/window-managers.md).
std::vector<ManagerCase> TaskbarManagers() {
    return ManagersNamed({"openbox", "xfwm4", "mutter", "fluxbox", "jwm"});
}

INSTANTIATE_TEST_SUITE_P(Taskbar, WmTaskbar, ::testing::ValuesIn(TaskbarManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tav::test
