// What the program's real loader needs from this folder: the notification area behind
// shell32's Shell_NotifyIcon (StatusNotifierItems or the X11 system tray), and the Qt Yes/No
// box of a failed bridged call.
#pragma once

#include <cstdint>

#include "trayicon/notifyicondata.h"

namespace tav {

// Registers both with the real loader; safe to call more than once.
void InstallTrayServices();

// The Shell_NotifyIcon the loader hands out: non-zero when the notification area did it.
std::int32_t ShellNotifyIcon(std::int32_t message, NotifyIconData* data);

}  // namespace tav
