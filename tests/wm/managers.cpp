// The window managers of the matrix and their quiet test configurations.
#include "tests/wm/managers.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/xfixture/xserver.h"

namespace tav::test {

namespace {

// Placement without the user: managers of this family otherwise wait for a click that sweeps
// out every new window that brings no position of its own.
const char* kTwmConfig =
    "RandomPlacement\n"
    "UsePPosition \"on\"\n"
    "NoGrabServer\n"
    "TitleFont \"fixed\"\n"
    "ResizeFont \"fixed\"\n"
    "MenuFont \"fixed\"\n"
    "IconFont \"fixed\"\n"
    "IconManagerFont \"fixed\"\n";

}  // namespace

// The table is built on the first call and shared by reference for the rest of the run, so callers
// copy an entry before changing it. An entry's name also picks its branch in WriteConfig, and a
// path after "{}" has to match the file that branch writes: fluxbox is started with
// "{}/.fluxbox/init", which is where its settings go. The limits are words in one string, and a
// test may append to its copy, as in " stacking".
const std::vector<ManagerCase>& Managers() {
    static const std::vector<ManagerCase> managers = {
        {"none", "Xvfb", {}, ""},
        {"fluxbox", "fluxbox", {"fluxbox", "-rc", "{}/.fluxbox/init"}, ""},
        {"jwm", "jwm", {"jwm", "-f", "{}/.jwmrc"}, ""},
        {"fvwm", "fvwm2", {"fvwm2", "-s", "-f", "{}/fvwm.conf"}, "maximize hidden"},
        {"blackbox", "blackbox", {"blackbox", "-rc", "{}/.blackboxrc"}, ""},
        {"evilwm", "evilwm", {"evilwm", "-fn", "fixed"}, ""},
        {"openbox", "openbox", {"openbox", "--sm-disable"}, ""},
        {"xfwm4", "xfwm4", {"dbus-run-session", "--", "xfwm4", "--sm-client-disable"}, "stacking"},
        {"metacity", "metacity", {"dbus-run-session", "--", "metacity"}, ""},
        {"marco", "marco", {"dbus-run-session", "--", "marco"}, "stacking"},
        {"icewm", "icewm", {"icewm", "-c", "{}/icewm.prefs"}, ""},
        {"ctwm", "ctwm", {"ctwm", "-f", "{}/.ctwmrc"}, ""},
        {"pekwm", "pekwm", {"pekwm"}, "exact"},
        {"sawfish", "sawfish", {"sawfish"}, ""},
        {"wmaker", "wmaker", {"wmaker", "--no-dock", "--no-clip", "--no-autolaunch"}, ""},
        {"awesome", "awesome", {"awesome"}, ""},
        {"matchbox", "matchbox-window-manager", {"matchbox-window-manager"}, "hidden exact"},
        {"twm", "twm", {"twm", "-f", "{}/.twmrc"}, ""},
        {"9wm", "9wm", {"9wm"}, "", true, true},
        {"i3", "i3", {"i3", "-c", "{}/i3.conf"}, "hidden exact"},
        {"herbstluftwm", "herbstluftwm", {"herbstluftwm", "--autostart", "{}/hlwm-autostart"}, ""},
        {"kwin", "kwin_x11", {"dbus-run-session", "--", "kwin_x11"}, ""},
        {"mutter", "mutter", {"dbus-run-session", "--", "mutter", "--x11"}, "stacking"},
        {"cwm", "cwm", {"cwm", "-c", "{}/cwmrc"}, "stacking"},
        {"fvwm3", "fvwm3", {"fvwm3", "-f", "{}/fvwm3.conf"}, ""},
        {"flwm", "flwm", {"flwm"}, "exact"},
        {"compiz", "compiz", {"dbus-run-session", "--", "compiz", "--replace", "ccp"}, "stacking"},
        {"xmonad", "xmonad", {"xmonad"}, "hidden exact"},
        {"notion", "notion", {"notion"}, "hidden lost"},
        {"ratpoison", "ratpoison", {"ratpoison"}, "hidden lost"},
        {"bspwm", "bspwm", {"bspwm", "-c", "{}/bspwmrc"}, "exact"},
        {"spectrwm", "spectrwm", {"spectrwm", "-c", "{}/spectrwm.conf"}, "hidden exact stacking"},
        {"dwm", "dwm", {"dwm"}, "hidden"},
    };
    return managers;
}

// Managers without a branch here get no file and start on their own defaults. Each stream is a
// temporary that closes at the end of its statement, so the text is complete before StartManagerOn
// spawns the manager.
void WriteConfig(const ManagerCase& manager, const std::string& home) {
    const std::string name = manager.name;
    if (name == "fluxbox") {
        // No wallpaper (and no message box about a missing one), no toolbar.
        std::filesystem::create_directories(home + "/.fluxbox");
        // An ofstream creates no directories, hence the call above. The overlay is named by its
        // full path under home, the same path the next statement writes.
        std::ofstream(home + "/.fluxbox/init")
            << "session.configVersion: 13\n"
            << "session.styleOverlay: " << home << "/.fluxbox/overlay\n"
            << "session.screen0.toolbar.visible: false\n"
            << "session.screen0.workspaces: 2\n";
        std::ofstream(home + "/.fluxbox/overlay") << "background: none\n";
    } else if (name == "jwm") {
        // Two columns by one row make two desktops, the count fluxbox, blackbox and icewm get here
        // too.
        std::ofstream(home + "/.jwmrc") << "<?xml version=\"1.0\"?>\n"
                                        << "<JWM>\n"
                                        << "  <Desktops width=\"2\" height=\"1\"/>\n"
                                        << "</JWM>\n";
    } else if (name == "fvwm") {
        // One page per desktop, so the area beyond the display is not a further page of the same
        // desktop.
        std::ofstream(home + "/fvwm.conf") << "Style * UsePPosition, UseUSPosition\n"
                                           << "DesktopSize 1x1\n";
    } else if (name == "blackbox") {
        std::ofstream(home + "/.blackboxrc") << "session.screen0.workspaces: 2\n";
    } else if (name == "icewm") {
        std::ofstream(home + "/icewm.prefs") << "ShowTaskBar=0\n"
                                             << "DesktopBackgroundColor=\"\"\n"
                                             << "WorkspaceNames=\" 1 \", \" 2 \"\n";
    } else if (name == "twm") {
        std::ofstream(home + "/.twmrc") << kTwmConfig;
    } else if (name == "ctwm") {
        std::ofstream(home + "/.ctwmrc") << kTwmConfig;
    } else if (name == "i3") {
        // No bar, no wizard; everything else as shipped.
        std::ofstream(home + "/i3.conf") << "# i3 config file (v4)\n"
                                         << "font pango:DejaVu Sans 8\n";
    } else if (name == "cwm") {
        // The manager's arguments name this file with -c, so it has to be there.
        std::ofstream(home + "/cwmrc") << "";
    } else if (name == "fvwm3") {
        // Four desktops, the count a user of its default configuration has.
        std::ofstream(home + "/fvwm3.conf") << "Style * UsePPosition, UseUSPosition\n"
                                            << "DesktopSize 1x1\n"
                                            << "EwmhNumberOfDesktops 4\n";
    } else if (name == "bspwm") {
        const std::string path = home + "/bspwmrc";
        std::ofstream(path) << "#!/bin/sh\nbspc monitor -d I II III IV\n";
        // bspwm executes this file rather than parsing it, and a newly created file has no execute
        // bit. The same holds for the herbstluftwm script below.
        chmod(path.c_str(), 0755);
    } else if (name == "spectrwm") {
        std::ofstream(home + "/spectrwm.conf") << "bar_enabled = 0\n";
    } else if (name == "herbstluftwm") {
        const std::string path = home + "/hlwm-autostart";
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), 0755);
    }
}

// Gives copies, so a caller may extend the limits of its own cases. They come in the order of the
// table, not of the names asked for: fluxbox named last still comes before openbox. A name that is
// not in the table adds nothing and raises no error.
std::vector<ManagerCase> ManagersNamed(std::initializer_list<const char*> names) {
    std::vector<ManagerCase> cases;
    for (const ManagerCase& m : Managers()) {
        for (const char* name : names) {
            if (m.name == std::string(name)) {
                cases.push_back(m);
            }
        }
    }
    return cases;
}

// Follows _NET_SUPPORTING_WM_CHECK from the root to the manager's own window and reads the name
// there, giving "(unnamed)" when either step yields nothing. The insight test looks for this text
// after "warned = " in tavrinth.conf, so it has to match what the program notes.
std::string NotedManagerName(XServer& x) {
    xcb_connection_t* c = x.Connection();
    const auto read = [c](xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        // xcb hands out replies from malloc, so the pointer frees them with free. The length of 64
        // counts units of four bytes, which caps a value at 256 bytes.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64),
                                   nullptr),
            &free);
        // A failed request gives no reply, while an absent property or one of another type gives
        // an empty value. The callers see an empty string for each.
        if (!r || xcb_get_property_value_length(r.get()) == 0) {
            return std::string();
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
    };
    const std::string check = read(x.Root(), x.Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // One window id is exactly four bytes; anything else, such as the empty string of a failed
    // read, names no window.
    if (check.size() != 4) {
        return "(unnamed)";
    }
    xcb_window_t manager = 0;
    std::memcpy(&manager, check.data(), 4);
    // The EWMH name goes first and the older WM_NAME serves when it is empty. They usually differ
    // in type, so the read accepts any.
    for (const xcb_atom_t property : {x.Atom("_NET_WM_NAME"), xcb_atom_t{XCB_ATOM_WM_NAME}}) {
        if (std::string name = read(manager, property, XCB_GET_PROPERTY_TYPE_ANY); !name.empty()) {
            return name;
        }
    }
    return "(unnamed)";
}

// Returns the manager's pid once it holds the root window and has had the settle time, or -1 if it
// did not get that far. The configuration is written first because the manager reads it as it
// starts.
pid_t StartManagerOn(XServer& x, const ManagerCase& manager, std::chrono::milliseconds settle,
                     const std::vector<std::string>& env) {
    WriteConfig(manager, x.Folder());
    std::vector<std::string> argv = manager.argv;
    for (std::string& a : argv) {
        // Only the first "{}" of an argument is replaced: with the folder /tmp/x, "{}/.jwmrc"
        // becomes "/tmp/x/.jwmrc".
        if (const auto at = a.find("{}"); at != std::string::npos) {
            a.replace(at, 2, x.Folder());
        }
    }
    const pid_t pid = x.Spawn(argv, env);
    if (!x.WaitFor([&] { return x.ManagerHoldsRoot(); }, std::chrono::seconds(20)) ||
        !x.Alive(pid)) {
        return -1;
    }
    std::this_thread::sleep_for(settle);
    x.Settle();
    // Asked again because a manager can take the root and still exit while settling.
    return x.Alive(pid) ? pid : -1;
}

// True only for a normal exit with status 0 within the limit. A failed spawn, a death by signal,
// another status and a timeout all give false.
bool RunToEnd(XServer& x, const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    const pid_t pid = x.Spawn(argv);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child still runs, so the loop polls every 25 ms
        // instead of blocking past the limit.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Takes the first viewable window of at least 50 by 50, which passes over small helper windows:
// 112 by 132 counts, 200 by 20 does not. 0 means none is shown yet.
std::uint32_t ShownPagerOf(XServer& x, pid_t pid) {
    for (xcb_window_t w : x.WindowsOfPid(pid)) {
        if (x.Viewable(w)) {
            const auto g = x.AbsoluteGeometry(w);
            if (g && g->width >= 50 && g->height >= 50) {
                return w;
            }
        }
    }
    return 0;
}

std::uint32_t WaitForShownPager(XServer& x, pid_t pid) {
    xcb_window_t pager = 0;
    // The lambda stores what it finds, so after a timeout pager is still 0 and the caller has to
    // check for that.
    x.WaitFor([&] { return (pager = ShownPagerOf(x, pid)) != 0; }, std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    x.Settle();
    return pager;
}

// The point counts from the pager's upper left corner, and the position is asked for at each
// click: a pager at 600,400 and the point 20,30 give 620,430. Without a geometry no command is run
// and the result is false.
bool ClickOnPager(XServer& x, std::uint32_t pager, Point p) {
    const auto g = x.AbsoluteGeometry(pager);
    return g && RunToEnd(x, {"xdotool", "mousemove", "--sync", std::to_string(g->x + p.x),
                             std::to_string(g->y + p.y), "click", "1"});
}

// Climbs parent by parent to the window directly below the root, which is the manager's frame, or
// the window itself if it was not reparented. The root has no parent, so passing it ends the loop
// with 0, as do a window that is gone and a nesting deeper than ten steps.
std::uint32_t TopLevelOf(XServer& x, std::uint32_t window) {
    xcb_connection_t* c = x.Connection();
    for (int i = 0; i < 10 && window != 0; ++i) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
        if (!tree) {
            return 0;
        }
        if (tree->parent == x.Root()) {
            return window;
        }
        window = tree->parent;
    }
    return 0;
}

}  // namespace tav::test
