// The end-to-end tests' desktop: processes started and ended by the test, X state read through
// the command-line tools, never the display the tests were started on.
#include "tests/program/desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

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
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
            continue;
        }
        bool replaced = false;
        for (const std::string& x : extra) {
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

// fork and exec; `keepFd` is left open in the child (for -displayfd), `outFd` becomes its stdout.
pid_t StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int keepFd = -1, int outFd = -1) {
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
        if (getenv("TAVRINTH_TEST_VERBOSE") == nullptr) {
            dup2(devnull, STDERR_FILENO);
        }
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) {
                close(fd);
            }
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

Desktop::Desktop(int width, int height) {
    char pattern[] = "/tmp/tavrinth-e2e.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = pattern;

    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = "no pipe";
        return;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t xvfb = StartProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten",
                                     "tcp", "-noreset", "-screen", "0", size},
                                    ChildEnvironment("", {}), fds[1]);
    close(fds[1]);
    children_.push_back(xvfb);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number;

    Spawn({"fluxbox"}, {"HOME=" + folder_});
    const bool managed = WaitUntil(
        [&] {
            auto out = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return out && out->find("window id") != std::string::npos;
        },
        10s);
    if (!managed) {
        problem_ = "fluxbox did not start";
        display_.clear();
    }
}

Desktop::~Desktop() {
    // The last started first, Xvfb last of all; WaitExit edits children_, so walk a copy.
    const std::vector<pid_t> children(children_.rbegin(), children_.rend());
    for (const pid_t pid : children) {
        if (kill(pid, SIGTERM) == 0 && !WaitExit(pid, 2s)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

pid_t Desktop::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const pid_t pid = StartProcess(argv, ChildEnvironment(display_, env));
    children_.push_back(pid);
    return pid;
}

std::optional<std::string> Desktop::Run(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = StartProcess(argv, ChildEnvironment(display_, {}), -1, fds[1]);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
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
    WaitUntil(
        [&] {
            if (exited_.count(pid) != 0) {
                return true;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) {
                return false;
            }
            exited_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
            return true;
        },
        timeout);
    const auto it = exited_.find(pid);
    return it != exited_.end() ? std::optional<int>(it->second) : std::nullopt;
}

bool Desktop::Alive(pid_t pid) {
    return !WaitExit(pid, std::chrono::milliseconds(0));
}

namespace {
std::vector<unsigned long> ParseIds(const std::optional<std::string>& out) {
    std::vector<unsigned long> ids;
    if (out) {
        std::istringstream in(*out);
        unsigned long id;
        while (in >> id) {
            ids.push_back(id);
        }
    }
    return ids;
}
}  // namespace

std::vector<unsigned long> Desktop::WindowsNamed(const std::string& title) {
    return ParseIds(Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
}

std::vector<unsigned long> Desktop::WindowsOf(pid_t pid) {
    return ParseIds(Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
}

std::optional<Geometry> Desktop::GeometryOf(unsigned long window) {
    auto out = Run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    if (!out) {
        return std::nullopt;
    }
    Geometry g;
    int found = 0;
    std::istringstream in(*out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") {
            g.x = value, ++found;
        } else if (key == "Y") {
            g.y = value, ++found;
        } else if (key == "WIDTH") {
            g.width = value, ++found;
        } else if (key == "HEIGHT") {
            g.height = value, ++found;
        }
    }
    return found == 4 ? std::optional<Geometry>(g) : std::nullopt;
}

std::optional<Geometry> Desktop::GeometryNamed(const std::string& title) {
    const auto ids = WindowsNamed(title);
    if (ids.size() != 1) {
        return std::nullopt;
    }
    return GeometryOf(ids.front());
}

void Desktop::Click(int x, int y, int button) {
    Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.1",
         "click", std::to_string(button)});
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
        cmd.insert(cmd.end(), {"mousemove", std::to_string(fromX + (toX - fromX) * i / steps),
                               std::to_string(fromY + (toY - fromY) * i / steps), "sleep", "0.1"});
    }
    cmd.insert(cmd.end(), {"mousemove", std::to_string(toX + 1), std::to_string(toY), "sleep",
                           "0.3", "mouseup", "1"});
    Run(cmd);
}

void Desktop::Key(const std::string& keys) {
    Run({"xdotool", "key", keys});
}

}  // namespace tav::test
