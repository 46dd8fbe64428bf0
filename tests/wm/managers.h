// The window managers of the matrix: how each one is started on a private Xvfb, and what a run
// under it has measured that the pager cannot do there; and what the tests under them share:
// running a command, finding the pager and clicking it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/pagerbuttons.h"

namespace tav::test {

struct ManagerCase {
    const char* name;  // the ctest and gtest name: lower case, letters and digits
    // The program that must be installed for the case to run (scripts/setup.sh installs it).
    const char* program;
    // The command line; "{}" in an argument is replaced by the manager's home folder, where
    // WriteConfig has put its configuration.
    std::vector<std::string> argv;
    // The measured limits under this manager, "" for none: the checks named here are reported
    // but do not fail the run (the README's table of managers gives the same reasons).
    std::string limits;
    // Whether the manager places some new windows where the user clicks (the pointer drags
    // them until a button press), so the test clicks for them as the user would.
    bool placesByClick = false;
    // Whether the manager takes the first click on a window that is not the active one for
    // itself (it only makes that window active; the window never sees the click), so the test
    // first clicks the pager's frame, as the user would, before it presses a button.
    bool activatesByClick = false;
};

// Every manager the matrix runs, "none" first.
const std::vector<ManagerCase>& Managers();
// Those of `names` that the matrix runs, in the matrix's order.
std::vector<ManagerCase> ManagersNamed(std::initializer_list<const char*> names);

// Test names and messages show the manager's name.
inline void PrintTo(const ManagerCase& manager, std::ostream* os) {
    *os << manager.name;
}

// Writes the configuration files a manager needs into its home folder (a quiet start: no
// wallpaper, no start-up programs, no dialogs that wait for the user).
void WriteConfig(const ManagerCase& manager, const std::string& home);

class XServer;
// Runs a program on `x` to its end, for at most `limit`; whether it exited with status 0.
bool RunToEnd(XServer& x, const std::vector<std::string>& argv,
              std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
// The pager of the program started as `pid`: its one shown window of at least 50 by 50 (a box
// is smaller or not opened); 0 while there is none.
std::uint32_t ShownPagerOf(XServer& x, pid_t pid);
// Waits (at most 20 s) for the pager of the program started as `pid`, then 1.5 s more, for its
// first census and list refresh (they come within a second of the start); 0 when it did not show.
std::uint32_t WaitForShownPager(XServer& x, pid_t pid);
// Moves the pointer to `p` in the shown `pager`'s client area and clicks the first button;
// whether the pager was there and the click went out.
bool ClickOnPager(XServer& x, std::uint32_t pager, Point p);
// The child of `x`'s root that holds `window` (its frame, or the window itself); 0 when it is
// gone or not within ten levels.
std::uint32_t TopLevelOf(XServer& x, std::uint32_t window);
// Writes the manager's configuration into the server's folder and starts it there ("{}" in its
// arguments is that folder), then waits until it holds the root and `settle` more. Its pid; -1
// when it did not start or died meanwhile (its output is in the folder's children.log).
pid_t StartManagerOn(XServer& x, const ManagerCase& manager,
                     std::chrono::milliseconds settle = std::chrono::milliseconds(1000),
                     const std::vector<std::string>& env = {});
// The name the running manager publishes on its check window (_NET_WM_NAME, else WM_NAME),
// as the program notes the managers it has told about: "(unnamed)" for none.
std::string NotedManagerName(XServer& x);

}  // namespace tav::test
