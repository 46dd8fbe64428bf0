// The private X server of the x11 tests: Xvfb, a window manager, children and test windows.
#include "tests/xfixture/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/winsys/xcb/xcbconnection.h"
#include "engine/winsys/xcb/xcbreply.h"

// Runs a throwaway Xvfb with an optional window manager and gives tests a client's view of it over
// one xcb connection. The constructor makes a temporary folder, starts the server, connects, then
// starts the manager. A failure on the way leaves a reason in problem_ and a null connection_,
// which is what Ready() tests. Window calls send requests on that connection and rely on Sync,
// WaitFor and Settle to know when server and manager have acted on them. Processes come from
// StartProcess and end through EndGroup, whose process groups let a program's own children go with
// it.
extern char** environ;

namespace tav::test {

namespace {

using namespace std::chrono_literals;

// fork and exec in a process group of its own; keepFd stays open in the child (-displayfd).
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logPath, int keepFd = -1) {
    // Both arrays are built before the fork, so the child only has to set up descriptors and exec.
    // DISPLAY and XAUTHORITY of the test's own environment are dropped even when env names
    // neither, which keeps a child off the developer's display.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool replaced = entry.starts_with("DISPLAY=") || entry.starts_with("XAUTHORITY=");
        for (const std::string& extra : env) {
            const auto eq = extra.find('=');
            // The comparison includes the equals sign: for HOME=/tmp/a, eq is 4 and five
            // characters are compared, so HOME=/root is replaced while HOMEPAGE=x is kept. An
            // entry of env without an equals sign replaces nothing.
            if (eq != std::string::npos && entry.substr(0, eq + 1) == extra.substr(0, eq + 1)) {
                replaced = true;
            }
        }
        if (!replaced) {
            envStrings.emplace_back(entry);
        }
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // The pointers refer to the strings in argv and envStrings, so neither vector may change from
    // here until the exec. Both arrays need the closing null that exec looks for.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0) {
            // Parent and child both set the group because either may run first. Whichever wins,
            // the group exists before the parent can signal it through EndGroup.
            setpgid(pid, pid);
        }
        return pid;
    }
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    // Descriptors the test process has open would otherwise leak into the child. This also closes
    // the originals of devnull and log, whose copies on 0, 1 and 2 remain.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) {
            close(fd);
        }
    }
    execvpe(args[0], args.data(), envp.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the test process. The caller still gets a positive pid, so a missing program shows up
    // as a child that ended with status 127.
    _exit(127);
}

// Ends a process group: SIGTERM, up to a second to go, then SIGKILL; reaps the leader.
void EndGroup(pid_t pid) {
    // The members start at -1, meaning not started, and this guard makes them harmless here.
    // Without it, -pid would be 1 for a pid of -1, which addresses process 1, and 0 for a pid of
    // 0, which addresses the test's own group.
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    // 100 tries of 10 ms make up the second of grace. Polling with WNOHANG lets a process that
    // ends quickly be reaped without waiting the second out.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL);  // stragglers of the group
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    kill(-pid, SIGKILL);
    // This wait may block, but SIGKILL cannot be caught or ignored, so the leader ends and leaves
    // no zombie.
    waitpid(pid, nullptr, 0);
}

const char* kFvwmConfig =
    "# A quiet fvwm for the tests: no modules, no start menu, positions honoured.\n"
    "Style * UsePPosition, UseUSPosition\n"
    "DesktopSize 1x1\n";

// Two desktops, the same number StartManager writes into the fluxbox configuration.
const char* kJwmConfig =
    "<?xml version=\"1.0\"?>\n"
    "<JWM>\n"
    "  <Desktops width=\"2\" height=\"1\"/>\n"
    "</JWM>\n";

}  // namespace

const char* WindowManagerName(WindowManager wm) {
    switch (wm) {
        case WindowManager::None:
            return "none";
        case WindowManager::Fluxbox:
            return "fluxbox";
        case WindowManager::Jwm:
            return "jwm";
        case WindowManager::Fvwm:
            return "fvwm";
    }
    return "?";
}

XServer::XServer(int width, int height, WindowManager wm, int depth)
    : width_(width), height_(height), depth_(depth), wm_(wm) {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tavrinth-x-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        problem_ = "cannot create a temporary folder";
        return;
    }
    folder_ = tmpl;
    // The manager needs display_ and connection_, which StartServer sets, so the order is fixed.
    // When either step fails, KillAll also drops the connection, which makes Ready() false, while
    // problem_ keeps the reason.
    if (!StartServer() || !StartManager()) {
        KillAll();
    }
}

XServer::~XServer() {
    // The processes go first because their logs and configuration lie in the folder. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    KillAll();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

bool XServer::StartServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = "pipe failed";
        return false;
    }
    // The read end is marked close-on-exec. The write end must stay open across the exec, since
    // Xvfb writes its display number to it, and is therefore passed as keepFd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string screen =
        std::to_string(width_) + "x" + std::to_string(height_) + "x" + std::to_string(depth_);
    server_ = StartProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                            "-noreset", "-screen", "0", screen},
                           {}, folder_ + "/xvfb.log", fds[1]);
    // The parent gives up its copy of the write end. If Xvfb dies early, no writer is left, read
    // returns 0 and the loop ends at once instead of running to the 15 s deadline.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // The number may arrive in pieces, so only the newline marks it complete. Polling for 100 ms
    // at a time keeps the deadline checked while nothing arrives.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            number.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        problem_ = "Xvfb did not report a display (see " + folder_ + "/xvfb.log)";
        return false;
    }
    // Cuts the newline and whatever follows it: "7\n" becomes "7" and the display ":7".
    number.erase(number.find('\n'));
    display_ = ":" + number;

    connection_ = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed object still has to be released with xcb_disconnect.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        problem_ = "cannot connect to " + display_;
        return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    return true;
}

// Writes the chosen manager's configuration into the folder, starts it with HOME there, and polls
// until it has announced itself. Each ofstream is a temporary that is flushed and closed at the
// end of its statement, so the files are complete before the manager reads them.
bool XServer::StartManager() {
    std::vector<std::string> argv;
    switch (wm_) {
        case WindowManager::None:
            return true;
        case WindowManager::Fluxbox: {
            // Without a configuration fluxbox sets a wallpaper (and shows a message box when it
            // cannot) and opens a toolbar; the tests own the root's background.
            std::filesystem::create_directories(folder_ + "/.fluxbox");
            std::ofstream(folder_ + "/.fluxbox/init")
                << "session.configVersion: 13\n"
                << "session.styleOverlay: " << folder_ << "/.fluxbox/overlay\n"
                << "session.screen0.toolbar.visible: false\n"
                << "session.screen0.workspaces: 2\n";
            std::ofstream(folder_ + "/.fluxbox/overlay") << "background: none\n";
            argv = {"fluxbox"};
            break;
        }
        case WindowManager::Jwm:
            std::ofstream(folder_ + "/.jwmrc") << kJwmConfig;
            argv = {"jwm", "-f", folder_ + "/.jwmrc"};
            break;
        case WindowManager::Fvwm:
            std::ofstream(folder_ + "/fvwm.conf") << kFvwmConfig;
            argv = {"fvwm2", "-s", "-f", folder_ + "/fvwm.conf"};
            break;
    }
    manager_ = StartProcess(argv, {"DISPLAY=" + display_, "HOME=" + folder_}, folder_ + "/wm.log");
    // Interned once, outside the polling. The atom is created if the manager has not done so yet,
    // and it keeps its value as long as the server runs.
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    auto checkWindow = [&](xcb_window_t w) -> xcb_window_t {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, check, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        // One window id in 32-bit format is 4 bytes. A property that is absent or of another type
        // has length 0 and counts as no window.
        if (!r || xcb_get_property_value_length(r.get()) != 4) {
            return 0;
        }
        return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
    };
    const bool ready = WaitFor(
        [&] {
            const xcb_window_t w = checkWindow(root_);
            // The root's property names a check window, and that window must carry the same
            // property naming itself. This second look rejects an id left on the root whose window
            // is gone.
            return w != 0 && checkWindow(w) == w;
        },
        20s);
    if (!ready) {
        problem_ =
            std::string(WindowManagerName(wm_)) + " did not start (see " + folder_ + "/wm.log)";
        return false;
    }
    // Managers finish their start (toolbars, the client list) after announcing themselves.
    Settle();
    return true;
}

// Clients go before the manager and the manager before the server, so each is ended while what it
// depends on still runs. Every handle is reset afterwards, so the destructor can call this again
// after a failed constructor or StopServer.
void XServer::KillAll() {
    for (pid_t pid : children_) {
        EndGroup(pid);
    }
    children_.clear();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    EndGroup(manager_);
    manager_ = -1;
    EndGroup(server_);
    server_ = -1;
}

// Manager and children are left in their members, so KillAll still ends and reaps them later.
void XServer::StopServer() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    EndGroup(server_);
    server_ = -1;
}

pid_t XServer::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    if (!Ready() || argv.empty()) {
        return -1;
    }
    // HOME and DISPLAY come ahead of the caller's entries, and StartProcess removes the inherited
    // values of all of them.
    std::vector<std::string> all = {"DISPLAY=" + display_, "HOME=" + folder_};
    all.insert(all.end(), env.begin(), env.end());
    const pid_t pid = StartProcess(argv, all, folder_ + "/children.log");
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

bool XServer::Alive(pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) {
        return true;
    }
    // A result equal to pid means the child has just ended and been reaped. On -1, for example for
    // a child reaped by an earlier call, signal 0 sends nothing and only asks whether a process
    // with that pid exists.
    return r != pid && kill(pid, 0) == 0;
}

// Only pids that Spawn recorded are acted on; any other is ignored. Erasing the pid keeps KillAll
// from signalling a number the system may have given to another process since.
void XServer::End(pid_t pid) {
    const auto it = std::find(children_.begin(), children_.end(), pid);
    if (it != children_.end()) {
        children_.erase(it);
        EndGroup(pid);
    }
}

bool XServer::ManagerHoldsRoot() {
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    // all_event_masks joins the selections of all clients, not just this connection's. The server
    // grants substructure redirect on a window to one client at a time, which is why the bit tells
    // of a manager.
    return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
}

// Creates the atom when the server does not know it yet, so XCB_ATOM_NONE comes back only when the
// request failed. Each call costs a round trip.
xcb_atom_t XServer::Atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void XServer::SetTitle(xcb_window_t window, const std::string& title) {
    const xcb_atom_t netName = Atom("_NET_WM_NAME");
    if (title.empty()) {
        xcb_delete_property(connection_, window, netName);
        xcb_delete_property(connection_, window, XCB_ATOM_WM_NAME);
    } else {
        const auto n = static_cast<uint32_t>(title.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netName,
                            Atom("UTF8_STRING"), 8, n, title.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, n, title.data());
    }
    Sync();
}

xcb_window_t XServer::CreateClient(const Geometry& g, const std::string& title, WindowType type) {
    const std::vector<xcb_window_t> made = CreateClients({{g, title}}, type);
    return made.empty() ? 0 : made.front();
}

xcb_window_t XServer::MapNewClient(const Geometry& g, const std::string& title, WindowType type) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t w = xcb_generate_id(connection_);
    // The values must stand in the order of the mask bits, lowest first: back pixel, then event
    // mask.
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(g.x),
                      static_cast<int16_t>(g.y), static_cast<uint16_t>(g.width),
                      static_cast<uint16_t>(g.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (!title.empty()) {
        SetTitle(w, title);
    }
    xcb_size_hints_t hints{};
    // The 1 marks position and size as given by the user, which managers respect more readily than
    // values a program chose.
    xcb_icccm_size_hints_set_position(&hints, 1, g.x, g.y);
    xcb_icccm_size_hints_set_size(&hints, 1, g.width, g.height);
    xcb_icccm_set_wm_normal_hints(connection_, w, &hints);
    const char wmClass[] = "tavrinth-test\0TavrinthTest";
    // WM_CLASS holds two strings, instance and class, each ended by a null byte. sizeof counts the
    // inner null and the final one; strlen would stop after the instance.
    xcb_icccm_set_wm_class(connection_, w, sizeof wmClass, wmClass);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char* typeName = "_NET_WM_WINDOW_TYPE_NORMAL";
    switch (type) {
        case WindowType::Normal:
            break;
        case WindowType::Dock:
            typeName = "_NET_WM_WINDOW_TYPE_DOCK";
            break;
        case WindowType::Desktop:
            typeName = "_NET_WM_WINDOW_TYPE_DESKTOP";
            break;
        case WindowType::Dialog:
            typeName = "_NET_WM_WINDOW_TYPE_DIALOG";
            break;
    }
    const xcb_atom_t typeAtom = Atom(typeName);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &typeAtom);
    // Mapping comes last because a manager reads title, hints and type when it receives the map
    // request. Properties set later could miss its decision on placement and frame.
    xcb_map_window(connection_, w);
    return w;
}

std::vector<xcb_window_t> XServer::CreateClients(
    const std::vector<std::pair<Geometry, std::string>>& clients, WindowType type) {
    if (!Ready()) {
        return {};
    }
    std::vector<xcb_window_t> made;
    made.reserve(clients.size());
    for (const auto& [g, title] : clients) {
        made.push_back(MapNewClient(g, title, type));
    }
    Sync();
    // Docks, desktops and dialogs are only waited for until viewable, since managers differ in
    // which of them they list.
    const bool managed = wm_ != WindowManager::None && type == WindowType::Normal;
    std::size_t shownSoFar = 0;  // made[0, shownSoFar) are shown
    const bool shown = WaitFor(
        [&] {
            const std::vector<xcb_window_t> listed =
                managed ? ClientList() : std::vector<xcb_window_t>{};
            const std::unordered_set<xcb_window_t> inList(listed.begin(), listed.end());
            // The index moves only forward, so a window once seen is not asked about again and
            // each try resumes at the first one missing. The client list is fetched once per try
            // and looked up as a set.
            while (shownSoFar < made.size() && Viewable(made[shownSoFar]) &&
                   (!managed || inList.count(made[shownSoFar]) != 0)) {
                ++shownSoFar;
            }
            return shownSoFar == made.size();
        },
        std::chrono::milliseconds(5000 + 200 * static_cast<int>(made.size())));
    if (!shown) {
        // The last try stopped short of made.size(), so shownSoFar is a valid index and names the
        // first window still missing.
        problem_ = "window \"" + clients[shownSoFar].second + "\" was not shown";
        return {};
    }
    if (managed) {
        // The manager places and decorates the windows after listing them.
        for (const xcb_window_t w : made) {
            // The result is ignored on purpose: a manager that sets no frame extents, or only
            // zeros, costs up to a second per window but does not fail the call.
            WaitFor([&] { return FrameExtents(w) != std::vector<int>{0, 0, 0, 0}; }, 1s);
        }
        Settle();
    }
    return made;
}

// The server maps such a window without asking the manager, so the Sync at the end is enough and
// no waiting is needed. No _NET_WM_PID is set here, so WindowsOfPid has to find it by its creator.
xcb_window_t XServer::CreateOverrideRedirect(const Geometry& g, const std::string& title) {
    const xcb_window_t w = xcb_generate_id(connection_);
    const uint32_t values[] = {1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(g.x),
                      static_cast<int16_t>(g.y), static_cast<uint16_t>(g.width),
                      static_cast<uint16_t>(g.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    if (!title.empty()) {
        SetTitle(w, title);
    }
    xcb_map_window(connection_, w);
    Sync();
    return w;
}

void XServer::Destroy(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    Sync();
}

std::optional<Geometry> XServer::AbsoluteGeometry(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // The position in the geometry reply is relative to the parent, which is the frame under a
    // reparenting manager. Translating the window's own origin to the root gives the true place: a
    // client at (1, 20) in a frame at (100, 50) yields (101, 70). Only the size is taken from the
    // geometry.
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!g || !t) {
        return std::nullopt;
    }
    return Geometry{t->dst_x, t->dst_y, g->width, g->height};
}

std::vector<int> XServer::FrameExtents(xcb_window_t window) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, Atom("_NET_FRAME_EXTENTS"),
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr));
    // Four 32-bit values make 16 bytes; anything shorter is treated as no frame.
    if (!r || xcb_get_property_value_length(r.get()) != 16) {
        return {0, 0, 0, 0};
    }
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
}

bool XServer::Viewable(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so a mapped client inside
    // an unmapped frame does not count.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

int XServer::WmState(xcb_window_t window) {
    const xcb_atom_t wmState = Atom("WM_STATE");
    // WM_STATE serves as both the name and the type of the property. Its first value is the state;
    // the second, an icon window, is requested but not used.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4) {
        return 0;
    }
    return static_cast<int>(*static_cast<const uint32_t*>(xcb_get_property_value(r.get())));
}

void XServer::Sync() {
    if (connection_ != nullptr) {
        // The input focus is a cheap request that has a reply. The server handles one connection's
        // requests in order, so the reply proves that the earlier ones are done.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        // The fixture does not look at its events; keep the queue from growing.
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
            free(e);
        }
    }
}

bool XServer::WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Sync();
        // The condition is tested before the deadline, so it runs at least once even with a
        // timeout of zero, and once more after the last sleep.
        if (pred()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
}

void XServer::Settle() {
    Sync();
    std::this_thread::sleep_for(wm_ == WindowManager::None ? 0ms : 100ms);
    Sync();
}

std::vector<xcb_window_t> XServer::ClientList(bool stacking) {
    const xcb_atom_t list = Atom(stacking ? "_NET_CLIENT_LIST_STACKING" : "_NET_CLIENT_LIST");
    // The length is counted in 32-bit units, so up to 100000 windows are read. The reply's length
    // is in bytes, hence the division by 4; a missing property gives 0 and an empty list.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, list, XCB_ATOM_WINDOW, 0, 100000),
        nullptr));
    if (!r) {
        return {};
    }
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    return {v, v + xcb_get_property_value_length(r.get()) / 4};
}

pid_t XServer::ClientPid(xcb_window_t window) {
    return CreatorPid(connection_, window);
}

std::vector<xcb_window_t> XServer::WindowsOfPid(pid_t pid) {
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    std::vector<xcb_window_t> found;
    // Clients are children of the root without a manager, and lie a few levels down in the
    // frames of a reparenting manager.
    std::function<void(xcb_window_t, int)> walk = [&](xcb_window_t parent, int depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
        if (!tree) {
            return;
        }
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, kids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr));
            const bool hasPid = r && xcb_get_property_value_length(r.get()) == 4;
            // A _NET_WM_PID decides alone, even when it names another process than the creator.
            // Only windows without one cost the extra query.
            const bool match =
                hasPid ? *static_cast<const uint32_t*>(xcb_get_property_value(r.get())) ==
                             static_cast<uint32_t>(pid)
                       : ClientPid(kids[i]) == pid;
            if (match) {
                found.push_back(kids[i]);
            } else if (depth < 3) {
                walk(kids[i], depth + 1);
            }
        }
    };
    walk(root_, 0);
    return found;
}

std::optional<unsigned> XServer::RootPixel(int x, int y) {
    Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr));
    // A point outside the screen makes the server answer with an error and no image, which ends up
    // here as nullopt.
    if (!img || xcb_get_image_data_length(img.get()) < 4) {
        return std::nullopt;
    }
    const uint8_t* d = xcb_get_image_data(img.get());
    // 24-bit TrueColor with 32 bits per pixel, little-endian: B, G, R, pad.
    return (unsigned{d[2]} << 16) | (unsigned{d[1]} << 8) | unsigned{d[0]};
}

unsigned XServer::StoredPixel(xcb_window_t window, int x, int y) {
    Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr));
    unsigned v = 0;
    const int n = img ? xcb_get_image_data_length(img.get()) : 0;
    const uint8_t* data = img ? xcb_get_image_data(img.get()) : nullptr;
    // Starts at the highest byte so that the first byte ends up lowest. At depth 16 the bytes 1f
    // f8 00 00 (hex) give 0xf81f, and the mask below removes padding. Without a reply n is 0, the
    // loop does not run and the result is 0, the same as for a stored pixel of 0.
    for (int k = std::min(n, 4) - 1; k >= 0; --k) {
        v = v << 8 | data[k];
    }
    return depth_ == 16 ? v & 0xffff : v & 0xffffff;
}

}  // namespace tav::test
