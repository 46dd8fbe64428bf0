// The watcher process and the messages the program sends it.
#include "engine/posix/watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tav {

namespace {

// Messages are lines: "D<display>" names the display, "K<window>" the keeper of the program's
// records, "H<manager> <users> <desktop> <kind>" the hiding desktop ("H" alone: none), "E" is the
// clean end.
constexpr char kDisplay = 'D';
constexpr char kKeeper = 'K';
constexpr char kDesktop = 'H';
constexpr char kCleanEnd = 'E';

void Send(int fd, const std::string& message) {
    if (fd < 0) {
        return;
    }
    // A watcher that was killed must not take the program with it through SIGPIPE.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous = {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    const char* data = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}

[[noreturn]] void RunWatcher(int fd, AfterDeath afterDeath) {
    // Out of the terminal's reach: a Ctrl+C or a hang-up there is the program's to handle, and
    // a signal sent to every process of the program must not take the watcher with it. The pipe
    // alone ends it.
    ::setsid();
    ::prctl(PR_SET_NAME, "tavrinth-watch", 0, 0, 0);
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGQUIT}) {
        ::signal(sig, SIG_IGN);
    }
    // Holds nothing of what the program inherited but its messages' stream: a pipe of the one
    // who started the program must close when the program ends, not when the watcher does.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
    }
    for (int other = 3; other < 1024; ++other) {
        if (other != fd) {
            ::close(other);
        }
    }

    const char* env = std::getenv("DISPLAY");
    WatcherNotes notes;
    notes.display = env != nullptr ? env : "";
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the program has ended without saying it closed
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.size() == 1 && line[0] == kCleanEnd) {
                ::_exit(0);
            }
            if (!line.empty() && line[0] == kDisplay) {
                notes.display = line.substr(1);
            }
            if (auto desktop = ReadDesktopLine(line)) {
                notes.desktop = desktop;
            }
            if (!line.empty() && line[0] == kKeeper) {
                notes.keeper =
                    static_cast<std::uint32_t>(std::strtoul(line.c_str() + 1, nullptr, 10));
            }
        }
    }
    ::_exit(afterDeath(notes));
}

}  // namespace

int StartWatcher(AfterDeath afterDeath) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(ends[1]);
        RunWatcher(ends[0], afterDeath);
    }
    ::close(ends[0]);
    return ends[1];
}

void TellWatcherDisplay(int fd, std::string_view display) {
    Send(fd, kDisplay + std::string(display) + "\n");
}

void TellWatcherKeeper(int fd, std::uint32_t keeper) {
    Send(fd, kKeeper + std::to_string(keeper) + "\n");
}

std::string DesktopLine(const std::optional<WatcherDesktop>& desktop) {
    std::string line(1, kDesktop);
    if (desktop) {
        for (const std::uint32_t v :
             {desktop->manager, desktop->userDesktops, desktop->desktop, desktop->kind}) {
            line += (line.size() > 1 ? " " : "") + std::to_string(v);
        }
    }
    return line;
}

std::optional<std::optional<WatcherDesktop>> ReadDesktopLine(std::string_view line) {
    if (line.empty() || line[0] != kDesktop) {
        return std::nullopt;
    }
    if (line.size() == 1) {
        return std::optional<WatcherDesktop>{};
    }
    std::uint32_t v[4] = {};
    std::size_t at = 1;
    for (int k = 0; k < 4; ++k) {
        const std::size_t end = k < 3 ? line.find(' ', at) : line.size();
        if (end == std::string_view::npos || end == at || end - at > 10) {
            return std::nullopt;
        }
        unsigned long long value = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(line[i] - '0');
        }
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        v[k] = static_cast<std::uint32_t>(value);
        at = end + 1;
    }
    if (v[3] > 2) {
        return std::nullopt;
    }
    return std::optional<WatcherDesktop>{WatcherDesktop{v[0], v[1], v[2], v[3]}};
}

void TellWatcherDesktop(int fd, const std::optional<WatcherDesktop>& desktop) {
    Send(fd, DesktopLine(desktop) + "\n");
}

void EndWatcher(int fd) {
    Send(fd, std::string(1, kCleanEnd) + "\n");
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace tav
