// The watcher: a small process, forked when the program starts, that puts the windows of an
// unfinished switch back should the program die without closing (kill -9, a crash, the
// out-of-memory killer). It holds one end of a pipe and does nothing until that pipe closes.
// This is its process and its messages; what it does after a death is handed in, since that
// needs the window system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav {

// The desktop of the window manager that hides windows of other screens, as the program keeps
// it: the manager's check window, the user's number of desktops, the hiding one, and its kind
// (0 the user's last desktop, 1 added past the user's, 2 the manager's icons instead).
struct WatcherDesktop {
    std::uint32_t manager = 0;
    std::uint32_t userDesktops = 0;
    std::uint32_t desktop = 0;
    std::uint32_t kind = 0;
    friend bool operator==(const WatcherDesktop&, const WatcherDesktop&) = default;
};

// What the program told the watcher before it died.
struct WatcherNotes {
    std::string display;       // $DISPLAY at the fork, unless the program named another
    std::uint32_t keeper = 0;  // the window whose end tells that the program has gone; 0: untold
    // The hiding desktop as the program last kept it, once it told one (nullopt inside: none):
    // the root's record of it may have been overwritten by any client.
    std::optional<std::optional<WatcherDesktop>> desktop;
};

// The watcher's work once the program has died; its result is the watcher's exit status. It runs
// in the child, which has no other thread and nothing of the program's open but stderr.
using AfterDeath = int (*)(const WatcherNotes& notes);

// Forks the watcher. Call it first in main(), before any thread or toolkit exists: the child
// must not inherit either. Returns the program's end of the pipe (closed on exec, so started
// programs do not hold it), or -1 when no watcher could be started.
int StartWatcher(AfterDeath afterDeath);

// The display the program works on, once it knows it (the command line may choose another
// than $DISPLAY at the fork).
void TellWatcherDisplay(int fd, std::string_view display);
// The window whose end tells that the program has gone: the watcher takes only the records that
// name it, whatever else another client writes on the root meanwhile.
void TellWatcherKeeper(int fd, std::uint32_t keeper);
// The hiding desktop the program keeps now (nullopt: none), each time it changes.
void TellWatcherDesktop(int fd, const std::optional<WatcherDesktop>& desktop);
// The line that tells `desktop`, and what a line read back tells (nothing when it is no such
// line, or a broken one).
std::string DesktopLine(const std::optional<WatcherDesktop>& desktop);
std::optional<std::optional<WatcherDesktop>> ReadDesktopLine(std::string_view line);

// The clean end: the program has gathered its windows and ends; the watcher ends too, doing
// nothing. A pipe that closes without this (the program died) makes the watcher run its
// AfterDeath.
void EndWatcher(int fd);

}  // namespace tav
