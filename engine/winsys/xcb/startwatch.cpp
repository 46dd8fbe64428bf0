// Starting programs and the minimized-start watch.
#include "engine/winsys/xcb/startwatch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "engine/posix/commandline.h"
#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/xcbconnection.h"

extern char** environ;

namespace tav {

namespace {

// How long a minimized start waits for the program's windows.
constexpr auto kStartWatch = std::chrono::seconds(10);

// Maps errno of a failed start to the start-result codes the launcher knows.
unsigned StartError(int error, const std::string& program) {
    switch (error) {
        case ENOENT: {
            // Tells a missing folder from a missing file: for "/opt/x/run" the result is 3 when
            // "/opt/x" is no folder, else 2. A bare name, or a file right under "/", has no folder
            // to test and gives 2.
            const auto slash = program.rfind('/');
            if (slash != std::string::npos && slash > 0) {
                struct stat st {};
                if (stat(program.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    return 3;
                }
            }
            return 2;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return 5;
        case ENOEXEC:
            return 11;
        case ENOMEM:
        case E2BIG:
            return 8;
        default:
            return 1;
    }
}

}  // namespace

void StartWatch::ReapChildren() {
    // Asks for each pid by itself, so the exit status of a child started elsewhere in the process
    // is not taken. A result of 0 means still running and keeps the entry; ECHILD means there is
    // nothing left to wait for, so the entry goes too.
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Gives 33 once the program is started and otherwise a code from 1 to 11, so a caller can tell the
// two apart by size. An empty command line counts as a file not found.
unsigned StartWatch::WinExec(std::string_view commandLine, unsigned showCommand) {
    ReapChildren();
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) {
        return 2;
    }
    // "start FILE" hands FILE to be opened in its own normal state, as the system's start
    // command does: the show command is meant for the start helper, which has no window here.
    // Minimizing what it opens would hide a screen saver the user has just asked for.
    const bool startCommand = IsStartCommand(commandLine);
    if (startCommand) {
        const std::string file = StartTarget(commandLine);
        struct stat st {};
        if (file.empty() || stat(file.c_str(), &st) != 0) {
            return 2;
        }
        // Folders carry execute permission too, hence the test for a regular file. Either way the
        // file stays one word, so spaces in its name do not split it again.
        if (S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) {
            words = {file};
        } else {
            words = {"xdg-open", file};
        }
    }

    // The pointers lead into the strings of `words`, which must stay unchanged until the spawn
    // call is done; the same holds for `envp` and `envStrings`.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: a terminal's Ctrl+C or hang-up that ends the pager leaves it running.
    // Signals come back to their defaults and none stays blocked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The system lets no process change the action of these two, so they are left out of the set
    // to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its standard input gets end of file at once instead of competing for the
    // terminal's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    // The child sees the display this backend works on.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        // An inherited DISPLAY is dropped rather than followed by a second one, as a lookup could
        // find the old entry first.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
            envStrings.emplace_back(*e);
        }
    }
    if (!x_.DisplayName().empty()) {
        envStrings.push_back("DISPLAY=" + x_.DisplayName());
    }
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The error comes back as the return value, not in errno. A name without a slash is looked up
    // in PATH.
    const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        return StartError(error, words.front());
    }
    children_.push_back(pid);
    if (showCommand == kShowMinimized && !startCommand) {
        // The pid is what ConsiderNewWindow later matches a window against; the entry must be in
        // place before Update, which turns the watch on only when it finds one.
        pendingStarts_.push_back({pid, std::chrono::steady_clock::now() + kStartWatch});
        Update();
    }
    return 33;
}

void StartWatch::Update() {
    if (!x_.Connected()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Expiry takes effect here: ConsiderNewWindow matches on the pid alone and does not look at
    // `until`.
    std::erase_if(pendingStarts_, [now](const PendingStart& p) { return p.until <= now; });
    const bool want = !pendingStarts_.empty();
    // Only a change between watching and not watching goes on. A second minimized start during the
    // first one's wait therefore keeps clientsSeen_ as it is, and windows already considered are
    // not taken up again.
    if (want == watchingRoot_) {
        return;
    }
    watchingRoot_ = want;
    if (want) {
        // The windows that exist now are not the new program's.
        clientsSeen_.clear();
        startHandled_.clear();
        // Both sources are needed: under a manager that puts windows into frames, the root's
        // children are the frames and the programs' windows appear in the client list only.
        const auto tree = x_.Await(xcb_query_tree_reply, xcb_query_tree(x_.Get(), x_.Root()));
        if (tree) {
            const xcb_window_t* v = xcb_query_tree_children(tree.get());
            clientsSeen_.insert(v, v + xcb_query_tree_children_length(tree.get()));
        }
        const std::vector<xcb_window_t> clients = x_.ClientList();
        clientsSeen_.insert(clients.begin(), clients.end());
    }
    // The two events feed the two cases of HandleEvent: windows mapped right under the root, and
    // changes of the client list.
    const uint32_t mask =
        want ? uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE}
             : uint32_t{XCB_EVENT_MASK_NO_EVENT};
    x_.WantRootEvents(XcbConnection::RootEventUser::StartWatch, mask);
    xcb_flush(x_.Get());
}

void StartWatch::ConsiderNewWindow(xcb_window_t window) {
    // The insert both tests and marks, so a window is considered once whatever comes of it.
    // HandleEvent hands over the whole client list at each change and relies on this to skip the
    // known ones.
    if (!clientsSeen_.insert(window).second) {
        return;
    }
    const pid_t pid = x_.WindowPid(window);
    const bool ours = std::any_of(pendingStarts_.begin(), pendingStarts_.end(),
                                  [pid](const PendingStart& p) { return p.pid == pid; });
    if (!ours) {
        return;
    }
    const auto a =
        x_.Await(xcb_get_window_attributes_reply, xcb_get_window_attributes(x_.Get(), window));
    // No reply means the window is already gone. Override-redirect windows, such as menus, are
    // outside the manager's care, so a request to iconify them would have no one to act on it.
    if (!a || a->override_redirect) {
        return;
    }
    if (a->map_state == XCB_MAP_STATE_VIEWABLE) {
        Iconify(window);
    } else {
        // Managed but not shown yet: iconify when it maps.
        const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Setting the mask replaces all that this client selected on the window, which is why the
        // old mask was merged in.
        xcb_change_window_attributes(x_.Get(), window, XCB_CW_EVENT_MASK, &mask);
        startHandled_.insert(window);
        // It may have mapped between the two requests.
        const auto again =
            x_.Await(xcb_get_window_attributes_reply, xcb_get_window_attributes(x_.Get(), window));
        if (again && again->map_state == XCB_MAP_STATE_VIEWABLE) {
            Iconify(window);
        }
    }
}

void StartWatch::Iconify(xcb_window_t window) {
    // Forgotten before the request goes out, so the window is not iconified again when the user
    // restores it, nor by a map event still waiting in the queue.
    startHandled_.erase(window);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x_.Atoms().wmChangeState;
    event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    // Sent to the root with these two masks, as ICCCM asks, so that it reaches the manager, which
    // is the client that selects substructure redirection there.
    xcb_send_event(x_.Get(), 0, x_.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x_.Get());
}

void StartWatch::HandleEvent(const xcb_generic_event_t* event) {
    if (pendingStarts_.empty()) {
        return;
    }
    // The top bit only marks events sent by another client; without it both kinds fall into the
    // same cases.
    switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (startHandled_.count(e->window) != 0) {
                Iconify(e->window);
            } else if (e->event == x_.Root() && !e->override_redirect && x_.Manager() == 0) {
                ConsiderNewWindow(e->window);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window != x_.Root() || e->atom != x_.Atoms().clientList) {
                break;
            }
            // A client list that changes while no manager is known suggests one has started since,
            // so it is looked up before the list is read.
            if (x_.Manager() == 0) {
                x_.ReadManager();
            }
            for (xcb_window_t w : x_.ClientList()) {
                ConsiderNewWindow(w);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace tav
