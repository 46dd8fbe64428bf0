// --gather: every window back onto the display without a pager on screen. The running copy, if
// any, is asked to close (its close gathers); otherwise this process gathers from a fresh census.
#pragma once

namespace tav {

class SingleInstance;
class WindowSystem;

// The close's gather on a census taken now: windows parked to the left and windows of the other
// eight screens come onto the display by their places; nothing is started, nothing is shown.
void GatherCensusedWindows(WindowSystem& ws);

// The whole command, on the display `instance` is connected to; the program's exit code.
int RunGather(SingleInstance& instance);

}  // namespace tav
