// --gather: every window back onto the display without a pager on screen. The running copy, if
// any, is asked to close (its close gathers); otherwise this process gathers from a fresh census.
#pragma once

namespace tav {

class SingleInstance;
class XcbWindowSystem;

// The whole command, with the program's claim and window system on one display; the program's
// exit code.
int RunGather(SingleInstance& instance, XcbWindowSystem& ws);

}  // namespace tav
