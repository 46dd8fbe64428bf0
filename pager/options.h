// The program's command line: read before anything connects to a display or starts a program,
// so that --help, --version and a mistyped option never start the pager.
#pragma once

#include <string>
#include <vector>

namespace tav {

struct Options {
    enum class Action {
        Run,      // the pager (or, when one already runs on the display, bring that one forward)
        Gather,   // bring every window back onto the display and end
        Help,     // print the usage and end
        Version,  // print the version and end
        Error,    // a bad command line: print `error` and the usage line, end with exit code 2
    };
    Action action = Action::Run;
    std::string display;  // --display NAME; empty: $DISPLAY
    std::string error;    // one line naming the offending argument, for Action::Error
};

// Reads the arguments after the program's name. Options: -h/--help, --version, --gather,
// --display NAME (also --display=NAME and the X programs' -display NAME), and -session ID (also
// --session ID, -session=ID and --session=ID), which a session manager may add and which is
// ignored. Anything else, a stray argument included, is an error; --help and --version win over
// everything after them.
Options ParseOptions(const std::vector<std::string>& args);

// "Usage: tavrinth [--display NAME] [--gather]" and the full help text.
std::string UsageLine();
std::string HelpText();

}  // namespace tav
