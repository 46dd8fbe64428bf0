// Where the settings files live: worked out from the environment and the user's entry in the
// password database, so that it is the same for the program, its run command and its tests,
// and never a folder other users share.
#pragma once

#include <optional>
#include <string>

namespace tav {

// The settings folder, without a trailing '/', for the values of XDG_CONFIG_HOME and HOME and
// the home folder of the user's password-database entry (each null when missing):
// $XDG_CONFIG_HOME/tavrinth when that is an absolute path (a relative one is ignored), else
// $HOME/.config/tavrinth, else <entry's home>/.config/tavrinth. Nothing without any of them:
// the settings then have no place of this user's.
std::optional<std::string> SettingsFolder(const char* xdgConfigHome, const char* home,
                                          const char* passwordHome);

// The home folder of the running user's password-database entry; nullopt without an entry (or
// with an empty home in it).
std::optional<std::string> PasswordHome();

// SettingsFolder of this process's environment; the password database is asked only when
// neither variable decides.
std::optional<std::string> ThisUsersSettingsFolder();

}  // namespace tav
