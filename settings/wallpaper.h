// The wallpaper of each screen and the screen-saver command of the pager window.
#pragma once

#include <functional>
#include <string>

#include "engine/boxes.h"
#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// Puts the wallpaper of screen index + 1 (line `index` of `backdroplist`, "(None)" for none,
// handed over unchanged) on the desktop for this session only (action 20, last argument 0),
// then runs `processMessages` so that the desktop repaints before the caller moves windows, then
// shows "Background could not be changed" if the system refused. The caller goes on either way.
// A missing line raises ListError "List index out of bounds" before anything else happens: the
// caller's switch or close must not go on.
void SetScreenWallpaper(WindowSystem& ws, const Lines& backdroplist, int index,
                        const std::function<void()>& processMessages, MessageBoxes& boxes);

// The menu's screen-saver command. Reads `ssrunlist` afresh from scrsve.dat under `prefix` (the
// pager's copy of the settings prefix) and hands "start " + its first line, cut at 255, to
// WinExec with show command 6. Reports through message boxes only and raises nothing: "Screen
// saver not configured. Please do this first" when the file cannot be read or holds no line,
// "Screen Saver Does Not Exist. Please Configure First" for a start result below 32.
void RunScreenSaver(WindowSystem& ws, const std::string& prefix, Lines& ssrunlist,
                    MessageBoxes& boxes);

}  // namespace tav
