// The start-up step and the texts of failed program starts.
#include "settings/launcher.h"

#include "settings/settingsfile.h"

namespace tav {

// Starts the programs of the start-up list and puts a failed start into words. RunStartup loads
// both lists before it starts anything, then works through the start-up lines until one returns a
// code that WinExecErrorMessage has to explain. The wallpaper lines are only loaded here and stay
// with the caller, while the start-up list is given up at the end of the run.
std::string_view WinExecErrorMessage(unsigned result) {
    switch (result) {
        case 0:
            return "System was out of memory, executable file was corrupt, or relocations were "
                   "invalid.";
        case 2:
            return "File was not found.";
        case 3:
            return "Path was not found.";
        case 5:
            return "Attempt was made to dynamically link to a task, or there was a \r\nsharing or "
                   "network-protection error.";
        case 6:
            return "Library required separate data segments for each task.";
        case 8:
            return "There was insufficient memory to start the application.";
        case 10:
            return "Windows version was incorrect.";
        case 11:
            return "Executable file was invalid. Either it was not a Windows \r\n application or "
                   "there was an error in the .EXE image.";
        case 12:
            return "Application was designed for a different operating system.";
        case 13:
            return "Application was designed for MS-DOS 4.0.";
        case 14:
            return "Type of executable file was unknown.";
        case 15:
            return "Attempt was made to load a real-mode application (developed \r\nfor an earlier "
                   "version of Windows).";
        case 16:
            return "Attempt was made to load a second instance of an executable \r\nfile "
                   "containing multiple data segments that were not marked read-only.";
        case 19:
            return "Attempt was made to load a compressed executable file. \r\nThe file must be "
                   "decompressed before it can be loaded.";
        case 20:
            return "Dynamic-link library (DLL) file was invalid. One of the \r\nDLLs required to "
                   "run this application was corrupt.";
        case 21:
            return "Application requires 32-bit extensions.";
        default:
            // Code 4 has no case and gives "Unknown Error", while 32 gives the empty view. Every
            // result views a string literal, so it stays valid after the call.
            return result < 32 ? "Unknown Error" : "";
    }
}

void RunStartup(WindowSystem& ws, const std::string& prefix, std::unique_ptr<TextList>& startlist,
                Lines& backdroplist, MessageBoxes& boxes) {
    if (!startlist) {
        startlist = std::make_unique<TextList>();
    }
    // Both loads come before the loop, so an exception from either leaves the function while no
    // program has been started yet.
    LoadFromFile(*startlist, SettingsPath(prefix, "progl1.dat"));
    LoadFromFile(backdroplist, SettingsPath(prefix, "backdrop.dat"));
    for (int i = 0; i < startlist->Count(); ++i) {
        const unsigned result = ws.WinExec(startlist->Get(i), kShowMinimized);
        // If the third of five lines returns 2, the box says "File was not found.", the first two
        // programs keep running and lines four and five are not tried.
        if (result < 32) {
            // One box per run: the first failure stops the list.
            boxes.ShowMessage(WinExecErrorMessage(result));
            break;
        }
    }
    // Reached after a full run and after a failed start alike, so in both cases the caller's
    // pointer is null afterwards. Only an exception skips it.
    startlist.reset();
}

}  // namespace tav
