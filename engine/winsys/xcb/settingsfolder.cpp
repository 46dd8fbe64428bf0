// The settings folder from the environment's values.
#include "engine/winsys/xcb/settingsfolder.h"

namespace tav {

namespace {

void DropTrailingSlashes(std::string& path) {
    // A lone "/" stays, so the root folder does not become an empty path.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

}  // namespace

std::string SettingsFolder(const char* xdgConfigHome, const char* home) {
    std::string base;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        base = xdgConfigHome;
    } else if (home != nullptr && home[0] != '\0') {
        std::string h = home;
        DropTrailingSlashes(h);
        // With "/" as home this gives "/.config", not "//.config"; "/home/u/" gives
        // "/home/u/.config".
        base = (h == "/" ? "" : h) + "/.config";
    } else {
        base = "/tmp";
    }
    DropTrailingSlashes(base);
    return base + "/tavrinth";
}

}  // namespace tav
