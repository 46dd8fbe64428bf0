// The settings a fresh installation starts from, laid down on the program's first start.
#pragma once

#include <string>

namespace tav {

// When the settings folder (prefix as from SettingsPrefix) holds none of progl1.dat, scrsve.dat
// and backdrop.dat, writes all three as the configuration dialog's Apply writes an untouched
// setup: no start-up programs, no screen saver, "(None)" for each of the nine wallpapers, lines
// ending in CR LF. A folder holding any of them is left alone, so a half-removed setup still
// reports its missing files. Returns true when the files were written; a FileError of the
// writing propagates.
bool CreateFirstStartSettings(const std::string& prefix);

}  // namespace tav
