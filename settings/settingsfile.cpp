// Reading and writing the settings files, and where they live.
#include "settings/settingsfile.h"

#include <cctype>
#include <string>

#include "settings/atomicfile.h"

namespace tav {
namespace {

bool StartsWithDriveLetter(std::string_view dir) {
    return dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dir[0])) != 0 &&
           dir[1] == ':';
}

}  // namespace

std::string SettingsPrefix(std::string_view windowsDirectory) {
    std::string prefix(windowsDirectory);
    if (prefix.empty()) {
        return prefix;  // no directory: the names alone, relative to the working folder
    }
    const bool drive = StartsWithDriveLetter(prefix);
    const char last = prefix.back();
    if (last == '/' || (drive && last == '\\')) {
        return prefix;  // a root directory comes with its separator
    }
    prefix += drive ? '\\' : '/';
    return prefix;
}

std::string SettingsPrefix(WindowSystem& ws) {
    // The directory is taken whole: a path cut at 255 bytes would name another folder.
    return SettingsPrefix(ws.GetWindowsDirectory());
}

std::string SettingsPath(std::string_view prefix, std::string_view name) {
    std::string path(prefix);
    path += name;
    return path;
}

void LoadFromFile(Lines& list, const std::string& path) {
    ReadFileLines(list, path);
}

void SaveToFile(const Lines& list, const std::string& path) {
    std::string buffer;
    for (int i = 0; i < list.Count(); ++i) {
        buffer += list.Get(i);
        buffer += "\r\n";
    }
    SaveTextToFile(buffer, path);
}

void SaveTextToFile(const std::string& buffer, const std::string& path) {
    ReplaceFileBytes(buffer, path);
}

}  // namespace tav
