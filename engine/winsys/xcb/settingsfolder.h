// Where the settings files live: worked out from the environment alone, so that it is the same
// for the program, its run command and its tests.
#pragma once

#include <string>

namespace tav {

// The settings folder for the values of XDG_CONFIG_HOME and HOME (null when unset), without a
// trailing '/': $XDG_CONFIG_HOME/tavrinth when that is an absolute path (a relative one is
// ignored), else $HOME/.config/tavrinth, else /tmp/tavrinth.
std::string SettingsFolder(const char* xdgConfigHome, const char* home);

}  // namespace tav
