// The watcher on Windows: a small process, started with the program, that puts the windows of an
// unfinished switch back should the program die without closing (ended from the task manager, a
// crash). It holds a handle of the program's process and waits for its end; a clean close has
// removed the switch record by then, so it finds nothing to do.
#pragma once

#include <string>

namespace tav {

// The watcher program's file name, looked for beside the running program.
inline constexpr const wchar_t* kWatcherProgram = L"tavrinth-watch.exe";

// Starts the watcher for this process and the switch record at recordPath (UTF-8). False when
// it could not be started; the program runs on without one.
bool StartWatcher(const std::string& recordPath);

// The watcher's main: the arguments are the inherited handle of the process to watch (in
// decimal) and the record's path. Returns its exit status: 0 when it put windows back or had
// nothing to do, 2 for wrong arguments.
int WatcherMain(int argc, wchar_t** argv);

}  // namespace tav
