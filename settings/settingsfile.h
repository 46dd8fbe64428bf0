// The three settings files (progl1.dat, scrsve.dat, backdrop.dat): where they live and how a
// list of lines is read from and written to one.
#pragma once

#include <string>
#include <string_view>

#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The folder of the settings files with its separator appended (none added when the directory
// already ends with one): "C:\WINDOWS" gives "C:\WINDOWS\", "C:\" stays, "/home/u/.config/x"
// gives "/home/u/.config/x/". A directory starting with a drive letter takes "\", any other "/".
std::string SettingsPrefix(std::string_view windowsDirectory);
// The same for the window system's directory (GetWindowsDirectory), cut to a short string.
std::string SettingsPrefix(WindowSystem& ws);

// prefix + name.
std::string SettingsPath(std::string_view prefix, std::string_view name);

// Replaces the list's lines by the file's. FileError "Cannot open file <path>" (list unchanged),
// FileError "Line too long" or ListError "Unable to insert a line" (the lines read so far stay).
void LoadFromFile(Lines& list, const std::string& path);

// Replaces the file by the list's lines, each followed by CR LF. FileError "Cannot create file
// <path>" or "Stream write error".
void SaveToFile(const Lines& list, const std::string& path);

}  // namespace tav
