// The window-manager matrix's fixture: the real program under one manager of the matrix with
// real clients (a maximized xterm, xclock, a Tk window and its transient dialog, a GTK 3 dialog,
// a Qt 6 window), what is seen of the display, and the checks of a run. What a manager has been
// measured not to allow is listed in managers.cpp and reported instead of failing.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "engine/winsys/xcb/xcbreply.h"
#include "tests/support/pagerbuttons.h"
#include "tests/support/seededsettings.h"
#include "tests/wm/managers.h"
#include "tests/wm/matrixscreen.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {

class WmMatrix : public ::testing::TestWithParam<ManagerCase> {
  protected:
    // The display the manager and the clients run on.
    virtual Geometry Display() const { return Geometry{0, 0, 1280, 1024}; }

    struct Watched {
        std::string title;
        xcb_window_t window = 0;
        Geometry home;
        bool maximized = false;
    };

    // A failed check: a failure, unless the manager's measured limits name it.
    // WM_NO_LIMITS=1 reports every check as a failure, for measuring the limits anew.
    bool Listed(const std::string& key) const {
        const std::string limits = std::getenv("WM_NO_LIMITS") ? "" : GetParam().limits;
        return limits.find(key) != std::string::npos;
    }
    // How long a check waits for its condition: a check measured not to hold under this manager
    // is given a short while only (it is reported, not failed), so the cases of managers with
    // many limits do not wait the full time for each.
    std::chrono::milliseconds WaitFor(const std::string& key) const {
        return Listed(key) ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(8000);
    }

    void Check(const std::string& key, bool ok, const std::string& message) {
        if (ok) {
            return;
        }
        if (Listed(key)) {
            std::cout << "[ limit    ] " << GetParam().name << ", " << key << ": " << message
                      << "\n";
        } else {
            ADD_FAILURE() << GetParam().name << ", " << key << ": " << message;
        }
    }

    // Runs a program to its end; whether it succeeded.
    bool Run(const std::vector<std::string>& argv) { return RunToEnd(*x_, argv, 5000ms); }

    bool StartManager() {
        const ManagerCase& m = GetParam();
        if (m.argv.empty()) {
            return true;
        }
        const std::string home = x_->Folder();
        if (StartManagerOn(*x_, m, 1500ms,
                           {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + home + "/wm-config"}) <=
            0) {
            problem_ = std::string(m.name) + " did not start (see " + home + "/children.log)";
            return false;
        }
        return true;
    }

    void SetUp() override {
        const ManagerCase& m = GetParam();
        const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        bool installed = false;
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');) {
            installed = installed || access((dir + "/" + m.program).c_str(), X_OK) == 0;
        }
        ASSERT_TRUE(installed) << m.program << " is not installed: run scripts/setup.sh";
        const Geometry display = Display();
        x_ = std::make_unique<XServer>(display.width, display.height);
        ASSERT_TRUE(x_->Ready()) << x_->Problem();
        screen_ = std::make_unique<Screen>(*x_);
        ASSERT_TRUE(StartManager()) << problem_;
    }

    void OpenClients() {
        background_ = screen_->Picture();
        const std::string tk = x_->Folder() + "/dialog.tcl";
        std::ofstream(tk) << kTkScript;
        const std::vector<ClientProgram> programs = {
            {{"xterm", "-T", "MaxTerm", "-geometry", "80x24+40+40"}, {}, {"MaxTerm"}},
            {{"xclock", "-title", "XClock", "-geometry", "160x160+760+60"}, {}, {"XClock"}},
            {{"wish", tk}, {}, {"TkMain", "TkDialog"}},
            {{"zenity", "--info", "--title", "ZenityInfo", "--text", "A GTK 3 dialog"},
             {"GDK_BACKEND=x11", "NO_AT_BRIDGE=1"},
             {"ZenityInfo"}},
            {{TAVRINTH_QTCLIENT, "QtWindow", "700", "520", "360", "220"},
             {"QT_QPA_PLATFORM=xcb"},
             {"QtWindow"}},
        };
        for (const ClientProgram& p : programs) {
            // A client that has not shown its windows in time is started once more: on a busy
            // machine a Tk window now and then stays unmapped for good (seen under pekwm and
            // 9wm, not reproduced on an idle machine), and the checks are about the pager.
            std::vector<Watched> shown;
            for (int attempt = 0; attempt < 2 && shown.size() < p.titles.size(); ++attempt) {
                const pid_t pid = x_->Spawn(p.argv, p.env);
                shown.clear();
                for (const std::string& title : p.titles) {
                    Watched w;
                    w.title = title;
                    const auto shows = [&] {
                        return (w.window = screen_->FindByTitle(title)) != 0 &&
                               x_->Viewable(w.window);
                    };
                    bool ok = false;
                    for (int i = 0; i < 10 && !ok; ++i) {
                        ok = x_->WaitFor(shows, 2s);
                        if (!ok && GetParam().placesByClick) {
                            Run({"xdotool", "click", "1"});
                        }
                    }
                    if (ok) {
                        shown.push_back(w);
                    }
                }
                if (shown.size() < p.titles.size()) {
                    std::cout << "[ client   ] " << p.argv[0] << " (attempt " << attempt + 1
                              << ") showed " << shown.size() << " of " << p.titles.size()
                              << " windows; its output so far:\n"
                              << Tail(x_->Folder() + "/children.log");
                    x_->End(pid);
                }
            }
            Check("clients", shown.size() == p.titles.size(),
                  p.argv[0] + " did not show all its windows");
            watched_.insert(watched_.end(), shown.begin(), shown.end());
        }
        // The maximized one, where the manager offers maximizing.
        canMaximize_ = screen_->Supported("_NET_WM_STATE_MAXIMIZED_VERT") &&
                       screen_->Supported("_NET_WM_STATE_MAXIMIZED_HORZ");
        if (canMaximize_ && !watched_.empty() && watched_.front().title == "MaxTerm") {
            screen_->Maximize(watched_.front().window);
            const bool maximized =
                x_->WaitFor([&] { return screen_->Maximized(watched_.front().window); });
            Check("maximize", maximized,
                  "the manager lists the maximized states but did not maximize the xterm");
            watched_.front().maximized = maximized;
        }
        // Home is where the manager has put each window for good, not where it was while the
        // manager was still placing it.
        std::this_thread::sleep_for(1000ms);
        x_->Settle();
        std::vector<xcb_window_t> windows;
        for (const Watched& w : watched_) {
            windows.push_back(w.window);
        }
        WaitUntilStill(windows);
        for (Watched& w : watched_) {
            const auto g = x_->AbsoluteGeometry(w.window);
            ASSERT_TRUE(g) << w.title;
            w.home = *g;
            std::cout << "[ client   ] " << w.title << " at " << Describe(w.home)
                      << (w.maximized ? " (maximized)" : "") << "\n";
        }
    }

    pid_t StartPager() {
        const std::string config = x_->Folder() + "/config";
        SeedSettings(config + "/tavrinth", backdrops_);
        // Under the managers that keep windows of other screens in sight the program says so in
        // a box, once per manager; the matrix looks at the windows, so its user has been told.
        std::ofstream(config + "/tavrinth/tavrinth.conf", std::ios::app)
            << "\n[window-manager]\nwarned = " << NotedManagerName(*x_) << "\n";
        std::vector<std::string> env = PagerEnv();
        env.insert(env.end(), {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=xcb"});
        return x_->Spawn({TAVRINTH_BINARY}, env);
    }

    // What the program is started with beyond its settings folder.
    virtual std::vector<std::string> PagerEnv() const { return {}; }
    std::vector<std::string> backdrops_ = std::vector<std::string>(9, "(None)");

    // The pager of the program started as `pid`, once its first census and list refresh are
    // done (they come within a second of the start) and it has kept its place for 0.5 s (pekwm
    // on a busy machine first puts it elsewhere, and the program's own move to its corner may
    // come after the wait); 0 when it did not show.
    xcb_window_t StartAndFindPager(pid_t pid) {
        const xcb_window_t pager = WaitForShownPager(*x_, pid);
        EXPECT_NE(pager, 0u) << "no pager window";
        WaitUntilStill({pager});
        return pager;
    }

    // Waits (at most `timeout`) until `holds` has said yes on end for `hold`; whether it did.
    bool WaitUntilHeld(const std::function<bool()>& holds, std::chrono::milliseconds hold,
                       std::chrono::milliseconds timeout) {
        std::optional<std::chrono::steady_clock::time_point> since;
        return x_->WaitFor(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (!holds()) {
                    since.reset();
                    return false;
                }
                if (!since) {
                    since = now;
                }
                return now - *since >= hold;
            },
            timeout);
    }

    // Waits (at most 5 s) until none of `windows` has moved or changed its size for 0.5 s.
    void WaitUntilStill(const std::vector<xcb_window_t>& windows) {
        std::vector<std::optional<Geometry>> places;
        WaitUntilHeld(
            [&] {
                std::vector<std::optional<Geometry>> now;
                for (xcb_window_t w : windows) {
                    now.push_back(x_->AbsoluteGeometry(w));
                }
                const bool same = now == places;
                places = std::move(now);
                return same;
            },
            500ms, 5s);
    }

    void Click(xcb_window_t pager, Point p) {
        const auto g = x_->AbsoluteGeometry(pager);
        if (!g) {
            ADD_FAILURE() << "the pager is gone";
            return;
        }
        if (GetParam().activatesByClick) {
            // The frame's edge, outside the pager: makes it the active window.
            const xcb_window_t top = screen_->TopLevel(pager);
            if (const auto frame = screen_->Outer(top)) {
                Run({"xdotool", "mousemove", "--sync", std::to_string(frame->x + 1),
                     std::to_string(frame->y + 1), "click", "1"});
            }
            // As the user does, wait for the pager to become active: until the manager has
            // handled that click, its grab on the pager takes the next click as well (seen
            // under 9wm on a busy machine).
            x_->WaitFor([&] { return screen_->TopLevel(screen_->Focus()) == top; }, 4s);
        }
        Run({"xdotool", "mousemove", "--sync", std::to_string(g->x + p.x),
             std::to_string(g->y + p.y), "click", "1"});
    }

    // The watched windows that show any pixel on the display, with where; empty when none.
    std::string Showing(xcb_window_t pager) {
        const std::vector<uint32_t> picture = screen_->Picture();
        if (picture.empty()) {
            return "no picture of the screen";
        }
        const Geometry display = Display();
        std::set<xcb_window_t> ours;
        for (const Watched& w : watched_) {
            ours.insert(screen_->TopLevel(w.window));
        }
        // Whatever else is shown (the pager, panels) covers part of the screen; a window that
        // covers it all is a compositor's or a desktop's, which shows the others.
        std::vector<Geometry> others;
        for (xcb_window_t top : screen_->Stacking()) {
            const auto g = screen_->Outer(top);
            if (ours.count(top) == 0 && x_->Viewable(top) && g &&
                !(g->width >= display.width && g->height >= display.height)) {
                others.push_back(*g);
            }
        }
        if (const xcb_window_t top = screen_->TopLevel(pager); top != 0) {
            if (const auto g = screen_->Outer(top)) {
                // With its shadow: nothing of the hidden windows is drawn there either.
                others.push_back(Geometry{g->x - kShadow, g->y - kShadow, g->width + 2 * kShadow,
                                          g->height + 2 * kShadow});
            }
        }
        std::string shown;
        for (const Watched& w : watched_) {
            const xcb_window_t top = screen_->TopLevel(w.window);
            const auto outer = top != 0 ? screen_->Outer(top) : std::nullopt;
            if (!outer || !x_->Viewable(top)) {
                continue;  // unmapped: nothing of it is drawn
            }
            const Geometry seen = Intersect(*outer, display);
            if (seen.width == 0) {
                continue;
            }
            // Mapped on the display: drawn unless its area shows one plain colour or the
            // background seen before any client opened (a compositing manager that hides
            // windows without unmapping them, over a dithered gradient of its own).
            std::map<uint32_t, int> colours;
            bool differs = background_.size() != picture.size();
            for (int y = seen.y; y < seen.y + seen.height; ++y) {
                for (int x = seen.x; x < seen.x + seen.width; ++x) {
                    if (std::none_of(others.begin(), others.end(),
                                     [&](const Geometry& o) { return Inside(x, y, o); })) {
                        const auto at = static_cast<std::size_t>(y * display.width + x);
                        ++colours[picture[at]];
                        differs = differs || !Near(picture[at], background_[at]);
                    }
                }
            }
            if (colours.size() > 1 && differs) {
                shown += " " + w.title + " (frame " + Describe(*outer) + ", " +
                         std::to_string(colours.size()) + " colours)";
            }
        }
        return shown;
    }

    // The watched windows not shown (left on another desktop or off the display, or gone), and
    // those shown but not
    // back at their place or no longer maximized; empty when none.
    struct Wrong {
        std::string lost;
        std::string misplaced;
        bool empty() const { return lost.empty() && misplaced.empty(); }
    };
    Wrong NotHome() {
        Wrong wrong;
        for (const Watched& w : watched_) {
            const auto g = x_->AbsoluteGeometry(w.window);
            if (!g || !x_->Viewable(w.window)) {
                wrong.lost += " " + w.title + (g ? " unmapped at " + Describe(*g) : " gone");
            } else if (Intersect(*g, Display()).width == 0) {
                wrong.lost += " " + w.title + " off the display at " + Describe(*g);
            } else if (*g != w.home) {
                wrong.misplaced +=
                    " " + w.title + " at " + Describe(*g) + " instead of " + Describe(w.home);
            } else if (w.maximized && !screen_->Maximized(w.window)) {
                wrong.misplaced += " " + w.title + " no longer maximized";
            }
        }
        return wrong;
    }

    void ExpectAway(xcb_window_t pager, const char* when) {
        std::string shown;
        x_->WaitFor([&] { return (shown = Showing(pager)).empty(); }, WaitFor("hidden"));
        Check("hidden", shown.empty(), std::string(when) + ", windows of screen 5 show:" + shown);
    }

    void ExpectHome(const char* when) {
        Wrong wrong;
        // Every window shown first, then every one exact: each wait as long as its check needs.
        x_->WaitFor([&] { return (wrong = NotHome()).lost.empty(); }, WaitFor("lost"));
        x_->WaitFor([&] { return (wrong = NotHome()).empty(); }, WaitFor("exact"));
        Check("lost", wrong.lost.empty(), std::string(when) + ", not shown:" + wrong.lost);
        Check("exact", wrong.misplaced.empty(), std::string(when) + ":" + wrong.misplaced);
    }

    // The watched windows' titles, bottom to top of the root's children (their frames). Dialogs
    // are left out: a manager keeps a transient window above its owner by rules of its own, and
    // Tk raises its dialog again when the owner comes back.
    std::vector<std::string> ClientStacking() {
        const auto order = screen_->Stacking();
        std::vector<std::pair<std::ptrdiff_t, std::string>> placed;
        for (const Watched& w : watched_) {
            if (screen_->TransientFor(w.window) != 0) {
                continue;
            }
            const auto at = std::find(order.begin(), order.end(), screen_->TopLevel(w.window));
            placed.emplace_back(at - order.begin(), w.title);
        }
        std::sort(placed.begin(), placed.end());
        std::vector<std::string> titles;
        for (const auto& p : placed) {
            titles.push_back(p.second);
        }
        return titles;
    }

    static std::string Joined(const std::vector<std::string>& titles) {
        std::string out;
        for (const std::string& t : titles) {
            out += (out.empty() ? "" : " < ") + t;
        }
        return out;
    }

    // Windows come back in the stacking order they left in (within a few seconds: a manager
    // restacks in its own time).
    void ExpectStacking(const std::vector<std::string>& left, const char* when,
                        const char* key = "stacking") {
        std::vector<std::string> now;
        x_->WaitFor([&] { return (now = ClientStacking()) == left; }, 3s);
        Check(key, now == left,
              std::string(when) + ", bottom to top " + Joined(now) + " instead of " + Joined(left));
    }

    // Switch to 3, home, raise the maximized window, 3 again, close: the whole matrix case.
    void SwitchAwayAndBackTwiceThenClose();

    std::unique_ptr<XServer> x_;
    std::unique_ptr<Screen> screen_;
    std::string problem_;
    std::vector<Watched> watched_;
    std::vector<uint32_t> background_;  // the display before the clients opened
    bool canMaximize_ = false;
};

}  // namespace tav::test
