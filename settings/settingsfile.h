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
// An empty directory gives an empty prefix (the names alone, relative to the working folder).
std::string SettingsPrefix(std::string_view windowsDirectory);
// The same for the window system's directory (GetWindowsDirectory), taken whole: a directory cut
// at 255 bytes would name another folder. Worked out once by each owner, which keeps its copy.
std::string SettingsPrefix(WindowSystem& ws);

// prefix + name.
std::string SettingsPath(std::string_view prefix, std::string_view name);

// Replaces the list's lines by the file's. FileError "Cannot open file <path>" (list unchanged),
// FileError "Line too long", "Stream read error" or ListError "Unable to insert a line" (the
// lines read so far stay). A folder counts as a file that cannot be opened. Never creates a file.
void LoadFromFile(Lines& list, const std::string& path);

// Replaces the file by the list's lines, each followed by CR LF. The lines go to a new file in
// the same folder, which is synced to disk and then renamed over the old one, so the old file
// stays whole until the new one is complete; a link is followed and the file it names replaced,
// keeping its permissions. Devices and pipes, and a writable file in a folder that takes no new
// file, are written in place instead. FileError "Cannot create file <path>" (a folder, a file
// the user may not write, no new file possible, or the rename refused) or "Stream write error"
// (the system took fewer bytes than handed, or the sync or the close failed). On either error
// the old file is as it was and no new file is left behind.
void SaveToFile(const Lines& list, const std::string& path);
// The same save of text as it is (its own line ends), for files the user also edits by hand.
void SaveTextToFile(const std::string& text, const std::string& path);

}  // namespace tav
