// The command line: a few fixed options, read by hand so that they are known before the
// toolkit exists (it reads arguments of its own and aborts without a display).
#include "pager/options.h"

#include <string_view>

namespace tav {

namespace {

constexpr std::string_view kDisplayOption = "--display";
constexpr std::string_view kXDisplayOption = "-display";  // the form X programs take
// What a session manager that restores a Qt program's session puts on its command line.
constexpr std::string_view kSessionOption = "-session";
constexpr std::string_view kLongSessionOption = "--session";

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    const auto fail = [&options](std::string message) {
        options.action = Options::Action::Error;
        options.error = std::move(message);
        return options;
    };
    bool gather = false;
    bool displaySeen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.action = Options::Action::Help;
            return options;
        }
        if (arg == "--version") {
            options.action = Options::Action::Version;
            return options;
        }
        if (arg == "--gather") {
            gather = true;
            continue;
        }
        // The pager keeps no session of its own to restore (its start belongs to the autostart
        // entry), so a session identifier given all the same is taken and ignored.
        if (arg == kSessionOption || arg == kLongSessionOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return fail("option '" + std::string(arg) + "' needs a session identifier");
            }
            ++i;
            continue;
        }
        if (arg.starts_with(std::string(kSessionOption) + "=") ||
            arg.starts_with(std::string(kLongSessionOption) + "=")) {
            continue;
        }
        std::string_view name;
        bool inlineValue = false;
        if (arg == kDisplayOption || arg == kXDisplayOption) {
            if (i + 1 >= args.size()) {
                return fail("option '" + std::string(arg) + "' needs a display name");
            }
            name = args[++i];
        } else if (arg.starts_with(std::string(kDisplayOption) + "=")) {
            name = arg.substr(kDisplayOption.size() + 1);
            inlineValue = true;
        } else if (arg.starts_with("-") && arg != "-") {
            return fail("unknown option '" + std::string(arg) + "'");
        } else {
            return fail("unexpected argument '" + std::string(arg) + "'");
        }
        if (name.empty()) {
            return fail("option '--display' needs a display name");
        }
        if (displaySeen) {
            return fail("option '--display' given twice");
        }
        // A name taken from the next argument that looks like an option is a forgotten value.
        if (!inlineValue && name.starts_with("-")) {
            return fail("option '" + std::string(arg) + "' needs a display name, not '" +
                        std::string(name) + "'");
        }
        displaySeen = true;
        options.display = std::string(name);
    }
    if (gather) {
        options.action = Options::Action::Gather;
    }
    return options;
}

std::string UsageLine() {
    return "Usage: tavrinth [--display NAME] [--gather] [--help] [--version]";
}

std::string HelpText() {
    return UsageLine() +
           "\n"
           "A desktop pager for X11: nine virtual screens in a 3x3 grid, made by moving other\n"
           "programs' windows. One copy runs per display; starting another brings the running\n"
           "pager forward.\n"
           "\n"
           "Options:\n"
           "  --display NAME  the X display to use instead of $DISPLAY (also -display NAME)\n"
           "  --gather        bring every window back onto the display and end: closes the\n"
           "                  running pager, or, when none runs, gathers without showing one\n"
           "  -h, --help      show this help and end\n"
           "  --version       show the version and end\n"
           "\n"
           "Settings: progl1.dat, scrsve.dat and backdrop.dat in $XDG_CONFIG_HOME/tavrinth\n"
           "(~/.config/tavrinth by default). See tavrinth(1).\n"
           "\n"
           "Exit status: 0 on success, 1 when the display cannot be used, 2 for a bad command "
           "line.\n";
}

}  // namespace tav
