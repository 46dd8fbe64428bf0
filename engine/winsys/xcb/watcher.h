// The watcher: a small process, forked when the program starts, that puts the windows of an
// unfinished switch back should the program die without closing (kill -9, a crash, the
// out-of-memory killer). It holds one end of a pipe and does nothing until that pipe closes.
#pragma once

#include <string_view>

namespace tav {

// Forks the watcher. Call it first in main(), before any thread or toolkit exists: the child
// must not inherit either. Returns the program's end of the pipe (closed on exec, so started
// programs do not hold it), or -1 when no watcher could be started.
int StartWatcher();

// The display the program works on, once it knows it (the command line may choose another
// than $DISPLAY at the fork).
void TellWatcherDisplay(int fd, std::string_view display);
// The window whose end tells that the program has gone: the watcher takes only the records that
// name it, whatever else another client writes on the root meanwhile.
void TellWatcherKeeper(int fd, unsigned keeper);

// The clean end: the program has gathered its windows and ends; the watcher ends too, doing
// nothing. A pipe that closes without this (the program died) makes the watcher connect to the
// display and put back every window of the switch record the program left there.
void EndWatcher(int fd);

}  // namespace tav
