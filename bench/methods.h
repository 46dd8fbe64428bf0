// The ways of showing another screen under managers with desktops, side by side: the manager's
// own desktop switch (wmctrl -s), the program with the nine screens as the manager's desktops
// (hide=desktops) and with one hiding desktop (hide=desktop). Each is timed from the click (or
// the tool's start) until every window concerned is unmapped or mapped, and the display's
// distinct states during one switch are counted from another client's pictures of the root.
//
//     tavrinth_bench --methods openbox,xfwm4 [--counts 100,1000] [--rounds 3] [--switches 3]
//                    [--ways wmctrl,desktops,desktop] [--program PATH]
#pragma once

namespace tav::bench {

// Runs the comparison from the command line (argv[1] is "--methods"); the exit status.
int RunMethodBench(int argc, char** argv);

}  // namespace tav::bench
