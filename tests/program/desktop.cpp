// The end-to-end tests' desktop: children started and ended by the test, window state read
// through the X fixture, input sent with xdotool.
#include "tests/program/desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

// Everything here comes down to one fork-and-exec helper with two callers. Spawn records the pid
// in children_ and returns at once, while Run blocks until its program has ended and hands back
// what it printed. WaitExit is where a spawned child normally gets reaped: it moves the pid from
// children_ to exited_, so the destructor signals just those not yet reaped. Input goes out as
// xdotool runs; window state comes from the X fixture, except the search by title, which is
// xdotool's too.
extern char** environ;

namespace tav::test {

namespace {

using namespace std::chrono_literals;

// The environment of a child: ours without DISPLAY, then the given variables.
std::vector<std::string> ChildEnvironment(const std::string& display,
                                          const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // With WAYLAND_DISPLAY left in, a toolkit could open its windows in the session the tests
        // were started from instead of on this display.
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
            continue;
        }
        bool replaced = false;
        for (const std::string& x : extra) {
            // The name keeps its '=', so "HOME=/x" replaces HOME but leaves an inherited HOMEPAGE
            // alone. Every extra must therefore contain one.
            const auto name = x.substr(0, x.find('=') + 1);
            replaced = replaced || entry.rfind(name, 0) == 0;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// fork and exec; `outFd` becomes the child's standard output, `errFd` its standard error.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int outFd = -1, int errFd = -1) {
    // Both arrays are built before the fork, since another thread may hold the heap lock at that
    // moment and the child could then hang on an allocation. They point into argv and env, which
    // outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so a signal meant for the test run does not reach it.
        setpgid(0, 0);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(outFd >= 0 ? outFd : devnull, STDOUT_FILENO);
        if (errFd >= 0) {
            dup2(errFd, STDERR_FILENO);
        } else if (getenv("TAVRINTH_TEST_VERBOSE") == nullptr) {
            dup2(devnull, STDERR_FILENO);
        }
        // Standard streams are already in place as duplicates, so the originals can go, along with
        // the test's own sockets and pipe ends.
        for (int fd = 3; fd < 256; ++fd) {
            close(fd);
        }
        execvpe(args[0], args.data(), envp.data());
        // _exit skips the test's exit handlers and buffered output, which the child has copies of.
        // A program that can't be started thus shows up as status 127.
        _exit(127);
    }
    return pid;
}

}  // namespace

Desktop::Desktop(int width, int height, WindowManager wm) : x_(width, height, wm) {}

Desktop::~Desktop() {
    // The last started first, Xvfb last of all; WaitExit edits children_, so walk a copy.
    const std::vector<pid_t> children(children_.rbegin(), children_.rend());
    for (const pid_t pid : children) {
        // An ended but unreaped child still accepts the signal, and WaitExit then collects it.
        // After SIGKILL the wait can block, as that signal can't be caught.
        if (kill(pid, SIGTERM) == 0 && !WaitExit(pid, 2s)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

pid_t Desktop::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& errorLog) {
    // HOME points into the fixture's folder, so a spawned program finds its settings there; Run
    // leaves the inherited HOME.
    std::vector<std::string> withHome = {"HOME=" + Folder()};
    withHome.insert(withHome.end(), env.begin(), env.end());
    const int errFd =
        errorLog.empty() ? -1 : open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = StartProcess(argv, ChildEnvironment(Display(), withHome), -1, errFd);
    if (errFd >= 0) {
        close(errFd);
    }
    children_.push_back(pid);
    return pid;
}

std::optional<std::string> Desktop::Run(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = StartProcess(argv, ChildEnvironment(Display(), {}), fds[1]);
    // Our copy of the write end must go first, or the read below would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // otherwise block on writing while we wait for it.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

std::optional<int> Desktop::WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
    WaitFor(
        [&] {
            // The kernel gives out a status once, so later calls for the same pid are answered
            // from exited_.
            if (exited_.count(pid) != 0) {
                return true;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) {
                return false;
            }
            // Death by signal is kept apart from ordinary exit codes as shells do it: SIGKILL, 9,
            // gives 137.
            exited_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Once reaped, the pid may be given to a stranger, which the destructor must not
            // signal.
            children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
            return true;
        },
        timeout);
    const auto it = exited_.find(pid);
    return it != exited_.end() ? std::optional<int>(it->second) : std::nullopt;
}

bool Desktop::Alive(pid_t pid) {
    // This also reaps a child that has ended; its status stays available to WaitExit.
    return !WaitExit(pid, std::chrono::milliseconds(0));
}

std::vector<unsigned long> Desktop::WindowsNamed(const std::string& title) {
    std::vector<unsigned long> ids;
    // The title is used as a regular expression. The anchors keep "Seven" from matching "Seven2",
    // but special characters in a title act as a pattern.
    auto out = Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (out) {
        std::istringstream in(*out);
        unsigned long id;
        while (in >> id) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<unsigned long> Desktop::WindowsOf(pid_t pid) {
    x_.Sync();
    std::vector<unsigned long> ids;
    for (xcb_window_t w : x_.WindowsOfPid(pid)) {
        if (x_.Viewable(w)) {
            ids.push_back(w);
        }
    }
    return ids;
}

std::optional<Geometry> Desktop::GeometryOf(unsigned long window) {
    x_.Sync();
    return x_.AbsoluteGeometry(static_cast<xcb_window_t>(window));
}

std::optional<Geometry> Desktop::GeometryNamed(const std::string& title) {
    const auto ids = WindowsNamed(title);
    // Two windows with the same title give nullopt, just as none does.
    if (ids.size() != 1) {
        return std::nullopt;
    }
    return GeometryOf(ids.front());
}

bool Desktop::OpenMenu(pid_t pid, int x, int y) {
    // Counted once, before the first click, so a menu that shows up late from an earlier attempt
    // still counts.
    const size_t before = WindowsOf(pid).size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        Click(x, y, 3);
        if (WaitFor([&] { return WindowsOf(pid).size() > before; }, 2s)) {
            return true;
        }
    }
    return false;
}

void Desktop::Click(int x, int y, int button) {
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click",
         std::to_string(button)});
}

void Desktop::Drag(int fromX, int fromY, int toX, int toY) {
    // Small steps with pauses: the toolkit starts a drag only after the pointer has travelled
    // with the button held, and follows the pointer over the drop target before the release.
    std::vector<std::string> cmd = {"xdotool",
                                    "mousemove",
                                    "--sync",
                                    std::to_string(fromX),
                                    std::to_string(fromY),
                                    "sleep",
                                    "0.2",
                                    "mousedown",
                                    "1",
                                    "sleep",
                                    "0.2"};
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target: from 0 to
        // 100 the steps are 12, 25, 37 and so on up to 100.
        cmd.insert(cmd.end(), {"mousemove", std::to_string(fromX + (toX - fromX) * i / steps),
                               std::to_string(fromY + (toY - fromY) * i / steps), "sleep", "0.1"});
    }
    // One pixel further, so the pointer really moves once more before the release.
    cmd.insert(cmd.end(), {"mousemove", std::to_string(toX + 1), std::to_string(toY), "sleep",
                           "0.3", "mouseup", "1"});
    Run(cmd);
}

void Desktop::Key(const std::string& keys) {
    Run({"xdotool", "key", keys});
}

bool Desktop::HoldCtrlAltKey(unsigned keycode) {
    xcb_connection_t* c = x_.Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The checked request waits for the server's answer; an error comes back when another client
    // already holds this combination.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                  static_cast<xcb_keycode_t>(keycode),
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

}  // namespace tav::test
