// The operating system's side of the settings files: reading a file's bytes into lines, and
// replacing a file's bytes so that it is never seen half written. One definition per system
// (atomicfile_posix.cpp, atomicfile_win32.cpp); paths are UTF-8 in both.
#pragma once

#include <string>

#include "engine/lines.h"

namespace tav {

// Replaces the list's lines by the file's (ReadLines decides the lines). FileError "Cannot open
// file <path>" when the file cannot be opened or is a folder (list unchanged), "Stream read
// error" when reading fails; the reader's own errors pass through. Never creates a file.
void ReadFileLines(Lines& list, const std::string& path);

// Replaces the file's bytes: they go to a new file in the same folder, which reaches the disk
// before it takes the old one's name, so the old file stays whole until the new one is
// complete. What cannot be replaced so (a device) is written in place. FileError "Cannot create
// file <path>" or "Stream write error" as SaveToFile documents; on either the old file is as it
// was and no new file is left behind.
void ReplaceFileBytes(const std::string& bytes, const std::string& path);

}  // namespace tav
