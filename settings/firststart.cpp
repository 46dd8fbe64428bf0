// First start: the three settings files of an untouched setup.
#include "settings/firststart.h"

#include <filesystem>
#include <system_error>

#include "engine/lines.h"
#include "settings/settingsfile.h"

namespace tav {

bool CreateFirstStartSettings(const std::string& prefix) {
    constexpr const char* kFiles[] = {"progl1.dat", "scrsve.dat", "backdrop.dat"};
    for (const char* name : kFiles) {
        std::error_code ec;
        // Anything by that name, even a folder or a dangling link, means the setup exists.
        if (std::filesystem::symlink_status(SettingsPath(prefix, name), ec).type() !=
            std::filesystem::file_type::not_found) {
            return false;
        }
    }
    TextList wallpapers;
    for (int screen = 1; screen <= 9; ++screen) {
        wallpapers.Add("(None)");
    }
    // The order of the dialog's Apply.
    SaveToFile(TextList(), SettingsPath(prefix, "progl1.dat"));
    SaveToFile(TextList(), SettingsPath(prefix, "scrsve.dat"));
    SaveToFile(wallpapers, SettingsPath(prefix, "backdrop.dat"));
    return true;
}

}  // namespace tav
