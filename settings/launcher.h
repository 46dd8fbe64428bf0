// The start-up step of the pager window: read the start-up and wallpaper lists and start the
// listed programs, minimized, in file order.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/boxes.h"
#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The message for a start result below 32 ("Unknown Error" for the codes without a text of their
// own); an empty view for 32 and above, which mean the program started.
std::string_view WinExecErrorMessage(unsigned result);

// Runs once, as the last step of the pager window's creation. `prefix` is the pager's copy of
// SettingsPrefix(ws). Loads `startlist` from progl1.dat and `backdroplist` from backdrop.dat,
// then hands each start-up line whole to WinExec with show command 6; the first result below 32
// shows its message (the call returns only after the box is closed) and no later line is
// started. At the end `startlist` is destroyed (reset); a null `startlist` gets a fresh list.
//
// A settings file that cannot be read raises its FileError / ListError out of this call, for the
// standard error box: if progl1.dat fails, backdrop.dat is not read; if either fails, nothing is
// started and `startlist` stays behind unused.
void RunStartup(WindowSystem& ws, const std::string& prefix, std::unique_ptr<TextList>& startlist,
                Lines& backdroplist, MessageBoxes& boxes);

}  // namespace tav
