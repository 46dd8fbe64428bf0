// The per-screen wallpaper and the screen-saver command.
#include "settings/wallpaper.h"

#include "engine/errors.h"
#include "engine/shortstring.h"
#include "settings/settingsfile.h"

namespace tav {

// Passes a wallpaper path or a start command to the window system and turns a refusal into a
// message box. The two functions share no state beyond what the caller hands in.
void SetScreenWallpaper(WindowSystem& ws, const Lines& backdroplist, int index,
                        const std::function<void()>& processMessages, MessageBoxes& boxes) {
    const std::string path = backdroplist.Get(index);
    const int result = ws.SystemParametersInfo(kSetDeskWallpaper, 0, path, 0);
    if (processMessages) {
        processMessages();
    }
    if (result == 0) {
        boxes.ShowMessage("Background could not be changed");
    }
}

void RunScreenSaver(WindowSystem& ws, const std::string& prefix, Lines& ssrunlist,
                    MessageBoxes& boxes) {
    std::string command;
    try {
        LoadFromFile(ssrunlist, SettingsPath(prefix, "scrsve.dat"));
        // Get(0) raises on an empty list, so a file without lines ends in the same box as an
        // unreadable one. "start " takes six of the 255 characters, leaving 249 for the line.
        command = ShortString("start " + ssrunlist.Get(0));
    } catch (const LibraryError&) {
        boxes.ShowMessage("Screen saver not configured. Please do this first");
        return;
    }
    if (ws.WinExec(command, kShowMinimized) < 32) {
        boxes.ShowMessage("Screen Saver Does Not Exist. Please Configure First");
    }
}

}  // namespace tav
