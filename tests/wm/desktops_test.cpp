// The matrix under the nine screens as the manager's desktops, the automatic choice of the way
// windows are hidden, and kwin_x11's hiding desktop added while a window is away.
#include <gtest/gtest.h>

#include "tests/wm/matrixfixture.h"

namespace tav::test {
namespace {

// hide=desktops: the nine screens are nine desktops of the manager. The whole matrix case, and
// then what only desktops show: nine desktops named for the screens in rows of three while the
// pager runs, the user's number and names back after it, the stacking kept by a trip away, a
// desktop changed by another program followed by the pager (screen 3's wallpaper comes up),
// and a kill -9 leaving the user's desktops and every window at home.
class WmDesktops : public WmMatrix {
  protected:
    std::vector<std::string> PagerEnv() const override { return {"TAVRINTH_HIDE=desktops"}; }

    std::string RootText(const std::string& name) {
        xcb_connection_t* c = x_->Connection();
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, x_->Root(), x_->Atom(name), XCB_ATOM_ANY, 0, 4096), nullptr));
        if (!r || r->format != 8) {
            return "(none)";
        }
        std::string text(static_cast<const char*>(xcb_get_property_value(r.get())),
                         static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
        std::replace(text.begin(), text.end(), '\0', '|');
        return text;
    }
    // The watched windows, bottom to top by their frames. Not Tk's transient dialog: Tk
    // withdraws it whenever its main window is unmapped, as on every desktop switch of the
    // manager's own, and maps it anew once the main window is back (a new frame, on top under
    // xfwm4 and metacity).
    std::vector<std::string> Order() {
        std::map<xcb_window_t, std::string> ours;
        for (const Watched& w : watched_) {
            if (w.title != "TkDialog") {
                ours[screen_->TopLevel(w.window)] = w.title;
            }
        }
        std::vector<std::string> order;
        for (const xcb_window_t top : screen_->Stacking()) {
            if (ours.count(top) != 0) {
                order.push_back(ours[top]);
            }
        }
        return order;
    }
};

TEST_P(WmDesktops, SwitchAwayAndBackTwiceThenClose) {
    const std::string names = RootText("_NET_DESKTOP_NAMES");
    SwitchAwayAndBackTwiceThenClose();
    EXPECT_EQ(RootText("_NET_DESKTOP_NAMES"), names) << "the user's names are not back";
    EXPECT_FALSE(screen_->RootHas("_TAVRINTH_USER_DESKTOPS"));
}

TEST_P(WmDesktops, NineNamedDesktopsFollowedElsewhereAndAKillGivesTheUsersBack) {
    OpenClients();
    ASSERT_FALSE(watched_.empty());
    const std::string picture = x_->Folder() + "/three.ppm";
    std::ofstream(picture, std::ios::binary) << "P3\n2 2\n255\n255 0 0 255 0 0 255 0 0 255 0 0\n";
    backdrops_[2] = picture;
    const auto userDesktops = screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS");
    const std::string names = RootText("_NET_DESKTOP_NAMES");
    const std::vector<std::string> order = Order();
    const pid_t pid = StartPager();
    const xcb_window_t pager = StartAndFindPager(pid);
    ASSERT_NE(pager, 0u);
    EXPECT_EQ(screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS"), 9u);
    EXPECT_EQ(screen_->RootCardinal("_NET_CURRENT_DESKTOP"), 4u);
    EXPECT_EQ(RootText("_NET_DESKTOP_NAMES"),
              "Screen 1|Screen 2|Screen 3|Screen 4|Screen 5|Screen 6|Screen 7|Screen 8|Screen 9|");
    for (const Watched& w : watched_) {
        EXPECT_EQ(screen_->WindowCardinal(w.window, "_NET_WM_DESKTOP"), 4u) << w.title;
    }

    Click(pager, kButton3);
    EXPECT_TRUE(x_->WaitFor([&] { return screen_->RootCardinal("_NET_CURRENT_DESKTOP") == 2u; }))
        << "screen 3 is not desktop 3";
    ExpectAway(pager, "on screen 3");
    Click(pager, kButton5);
    ExpectHome("back home");
    const std::vector<std::string> after = Order();
    std::string seen;
    for (const std::string& title : after) {
        seen += " " + title;
    }
    Check("stacking", after == order, "the stacking changed on the way, bottom to top:" + seen);

    // Another program shows desktop 3: the pager shows screen 3, its wallpaper up.
    EXPECT_FALSE(screen_->RootHas("_XROOTPMAP_ID"));
    ASSERT_TRUE(Run({"wmctrl", "-s", "2"}));
    EXPECT_TRUE(x_->WaitFor([&] { return screen_->RootHas("_XROOTPMAP_ID"); }, 4s))
        << "the pager did not follow to screen 3";
    ExpectAway(pager, "on screen 3 by wmctrl");

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    const bool back = x_->WaitFor(
        [&] {
            return NotHome().lost.empty() &&
                   screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS") == userDesktops &&
                   RootText("_NET_DESKTOP_NAMES") == names;
        },
        2s);
    std::cout << "[ crash    ] " << GetParam().name << ", desktops: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - killed)
                     .count()
              << " ms until everything was back\n";
    EXPECT_TRUE(back) << "not back within 2 s of the kill";
    ExpectHome("after the kill");
    EXPECT_EQ(screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS"), userDesktops);
    EXPECT_EQ(RootText("_NET_DESKTOP_NAMES"), names);
    // The watcher takes its records away only once everything is back: a moment after.
    x_->WaitFor(
        [&] {
            return !screen_->RootHas("_TAVRINTH_USER_DESKTOPS") &&
                   !screen_->RootHas("_TAVRINTH_RECORD");
        },
        2s);
    EXPECT_FALSE(screen_->RootHas("_TAVRINTH_USER_DESKTOPS"));
    EXPECT_FALSE(screen_->RootHas("_TAVRINTH_RECORD"));
}

std::vector<ManagerCase> DesktopsManagers() {
    // The managers where auto takes the nine desktops, and fluxbox for those where it does not
    // (sawfish and fvwm pass the same cases when forced; left out to keep the run short).
    std::vector<ManagerCase> cases =
        ManagersNamed({"openbox", "xfwm4", "metacity", "marco", "icewm", "mutter", "fluxbox"});
    for (ManagerCase& m : cases) {
        // xfwm4 and marco raise Tk's main window with the transient dialog that Tk maps anew
        // when the main window is back on the display.
        if (m.name == std::string("xfwm4") || m.name == std::string("marco")) {
            m.limits += " stacking";
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WmDesktops, ::testing::ValuesIn(DesktopsManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

// The automatic choice, nothing set: the nine screens become the manager's desktops where they
// were measured to serve the user best, and moves or the hiding desktop stay elsewhere (kwin_x11
// lays a maximized window out anew and restacks at the close; jwm does not take nine; fluxbox
// lands moves exactly). A switch to screen 3 then shows desktop 3 of nine, or keeps the user's
// desktop shown.
class WmAutoChoice : public WmMatrix {};

TEST_P(WmAutoChoice, NineDesktopsWhereTheyWinTheHidingDesktopElsewhere) {
    OpenClients();
    ASSERT_FALSE(watched_.empty());
    const auto userDesktops = screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS");
    const auto userCurrent = screen_->RootCardinal("_NET_CURRENT_DESKTOP");
    const bool nine = GetParam().limits.find("nine") != std::string::npos;
    const pid_t pid = StartPager();
    const xcb_window_t pager = StartAndFindPager(pid);
    ASSERT_NE(pager, 0u);
    Click(pager, kButton3);
    ExpectAway(pager, "on screen 3");
    if (nine) {
        EXPECT_EQ(screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS"), 9u);
        EXPECT_EQ(screen_->RootCardinal("_NET_CURRENT_DESKTOP"), 2u);
    } else {
        EXPECT_NE(screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS"), 9u);
        EXPECT_EQ(screen_->RootCardinal("_NET_CURRENT_DESKTOP"), userCurrent);
    }
    Click(pager, kButton5);
    ExpectHome("back home");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(x_->WaitFor([&] { return !x_->Alive(pid); }, 10s));
    EXPECT_EQ(screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS"), userDesktops);
    ExpectHome("after the close");
}

// "nine" marks the managers where the choice is the nine desktops (not a limit: no check is
// named so).
std::vector<ManagerCase> AutoChoiceManagers() {
    std::vector<ManagerCase> cases;
    for (const ManagerCase& m : Managers()) {
        for (const auto& [name, nine] :
             std::initializer_list<std::pair<const char*, bool>>{{"openbox", true},
                                                                 {"xfwm4", true},
                                                                 {"metacity", true},
                                                                 {"marco", true},
                                                                 {"icewm", true},
                                                                 {"mutter", true},
                                                                 {"kwin", false},
                                                                 {"fluxbox", false},
                                                                 {"jwm", false}}) {
            if (m.name == std::string(name)) {
                cases.push_back(m);
                if (nine) {
                    cases.back().limits += " nine";
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Auto, WmAutoChoice, ::testing::ValuesIn(AutoChoiceManagers()),
                         [](const auto& p) { return std::string(p.param.name); });

// kwin puts every window that lies wholly off the display onto it when the number of desktops
// changes: a window sent to screen 3 by a move came back onto the display when a maximized
// window sent to screen 6 afterwards added the hiding desktop, and the close left it there.
class WmKwinDesktops : public WmMatrix {
  protected:
    Geometry Display() const override { return Geometry{0, 0, 1920, 1080}; }

    void Send(const Watched& w, const char* keys) {
        ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", std::to_string(w.window)}));
        ASSERT_TRUE(Run({"xdotool", "key", keys}));
    }
};

TEST_P(WmKwinDesktops, AWindowSentAwayStaysAwayWhenTheHidingDesktopIsAdded) {
    Watched mover;
    mover.title = "Mover";
    mover.window = x_->CreateClient({500, 80, 480, 320}, mover.title);
    Watched maxi;
    maxi.title = "Maxi6";
    maxi.window = x_->CreateClient({400, 300, 480, 320}, maxi.title);
    ASSERT_NE(mover.window, 0u) << x_->Problem();
    ASSERT_NE(maxi.window, 0u) << x_->Problem();
    screen_->Maximize(maxi.window);
    ASSERT_TRUE(x_->WaitFor([&] { return screen_->Maximized(maxi.window); }));
    std::this_thread::sleep_for(500ms);
    x_->Settle();
    mover.home = x_->AbsoluteGeometry(mover.window).value_or(Geometry{});
    fs::create_directories(x_->Folder() + "/config/tavrinth");
    std::ofstream(x_->Folder() + "/config/tavrinth/tavrinth.conf")
        << "[keys]\nsend-to-screen-3 = Ctrl+Alt+Shift+F9\nsend-to-screen-6 = Ctrl+Alt+Shift+F10\n";
    const pid_t pid = StartPager();
    ASSERT_NE(StartAndFindPager(pid), 0u);

    ASSERT_NO_FATAL_FAILURE(Send(mover, "ctrl+alt+shift+F9"));
    // Screen 3's place for it: up and right by the layout's step, which follows the display.
    Geometry away;
    ASSERT_TRUE(x_->WaitFor(
        [&] {
            const auto g = x_->AbsoluteGeometry(mover.window);
            return g && Intersect(*g, Display()).width == 0 && (away = *g).x > mover.home.x &&
                   away.y < mover.home.y;
        },
        8s))
        << "Mover was not sent to screen 3";
    std::this_thread::sleep_for(1200ms);  // a census sees it there
    ASSERT_NO_FATAL_FAILURE(Send(maxi, "ctrl+alt+shift+F10"));
    ASSERT_TRUE(x_->WaitFor(
        [&] { return screen_->RootCardinal("_NET_NUMBER_OF_DESKTOPS") == uint32_t{2}; }, 8s))
        << "no hiding desktop was added for the maximized window";
    // Long enough for a census to judge the moves sent meanwhile.
    std::this_thread::sleep_for(3s);
    const auto g = x_->AbsoluteGeometry(mover.window);
    EXPECT_TRUE(g == away) << "Mover at " << (g ? Describe(*g) : "?") << " instead of "
                           << Describe(away) << " (or hidden there)";

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    x_->WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 15s);
    x_->WaitFor([&] { return x_->AbsoluteGeometry(mover.window) == mover.home; }, 8s);
    const auto back = x_->AbsoluteGeometry(mover.window);
    EXPECT_TRUE(back == mover.home)
        << "after the close Mover is at " << (back ? Describe(*back) : "?") << " instead of "
        << Describe(mover.home);
}

INSTANTIATE_TEST_SUITE_P(Kwin, WmKwinDesktops, ::testing::ValuesIn(ManagersNamed({"kwin"})),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tav::test
