// tavrinth.exe: the pager on Windows. One copy per session (a later start brings the running
// pager forward), the watcher that puts windows back should the program die, the settings in
// %APPDATA%\Tavrinth, the keyboard shortcuts of tavrinth.conf, and the message loop, which sends
// the backend's queued moves before it waits.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/winsys/win32/hotkeys.h"
#include "engine/winsys/win32/singleinstance.h"
#include "engine/winsys/win32/switchrecordfile.h"
#include "engine/winsys/win32/utf16.h"
#include "engine/winsys/win32/watcher.h"
#include "engine/winsys/win32/win32windowsystem.h"
#include "pager/core/refusednotice.h"
#include "pager/win32/win32boxes.h"
#include "pager/win32/win32pager.h"
#include "settings/firststart.h"
#include "settings/settingsfile.h"
#include "settings/tavrinthconf.h"

namespace {

// The shortcuts of tavrinth.conf; their presses are taken from the program's loop.
void GrabKeys(tav::Win32Hotkeys& hotkeys, tav::Win32Pager& pager, const tav::IniSections& conf) {
    std::vector<tav::Win32Hotkeys::Key> keys;
    for (const tav::KeyBinding& binding : tav::KeyBindings(conf)) {
        const int screen = binding.screen;
        if (binding.action == tav::KeyBinding::Action::ShowScreen) {
            keys.push_back(
                {binding.keys, [&pager, screen] { pager.Model().ShowScreenKey(screen); }});
        } else {
            keys.push_back({binding.keys, [&pager, &hotkeys, screen] {
                                pager.Model().SendWindowKey(hotkeys.FocusedWindow(), screen);
                            }});
        }
    }
    hotkeys.Grab(keys);
}

int RunPager() {
    // One copy per session: a later start brings the running pager forward and ends.
    tav::Win32SingleInstance instance;
    if (instance.PreviousInstance()) {
        return instance.Ask(tav::Win32SingleInstance::Request::Activate) ? 0 : 1;
    }

    tav::Win32WindowSystem ws;
    tav::Win32MessageBoxes boxes;
    // This copy holds the claim, so whoever kept a switch record has ended; had its watcher
    // ended too, its windows go back now, before the first census. Then this copy's watcher.
    tav::RecoverSwitchRecord(ws, ws.RecordPath(), 0);
    if (!tav::StartWatcher(ws.RecordPath())) {
        boxes.ShowMessage(
            "tavrinth-watch.exe could not be started beside tavrinth.exe: should Tavrinth end "
            "without closing, the windows of other screens stay where they are.");
    }

    // The first start finds an empty folder: an untouched setup is laid down before the
    // start-up step reads it; should that fail, the start-up step reports the missing files.
    try {
        tav::CreateFirstStartSettings(tav::SettingsPrefix(ws));
    } catch (const tav::LibraryError&) {
    }
    const std::string confPath = ws.GetWindowsDirectory() + "\\" + tav::kTavrinthConfName;
    const tav::IniSections conf = tav::ReadIniFile(confPath).value_or(tav::IniSections{});

    tav::Win32Pager pager(ws, boxes);
    if (pager.Window() == nullptr) {
        return 1;
    }
    ws.SetOwnWindows({tav::win32::HandleOf(pager.Window())});
    pager.SetIdleHook([&ws] { ws.Flush(); });
    pager.Model().SetPagerMonitor(tav::PagerMonitorSetting(conf));
    instance.SetRequestHandler([&pager](tav::Win32SingleInstance::Request request) {
        if (request == tav::Win32SingleInstance::Request::Activate) {
            pager.BringForward();
        } else {
            pager.RequestClose();
        }
    });
    // A key that names none, or one another program holds, is said where a program without a
    // console can say it: to the debugger's output.
    tav::Win32Hotkeys hotkeys([](const std::string& line) {
        ::OutputDebugStringW((tav::win32::Widen("tavrinth: " + line + "\n").value_or(L"")).c_str());
    });
    GrabKeys(hotkeys, pager, conf);
    tav::RefusedNotice refused(boxes);

    pager.Start();
    for (;;) {
        // Before waiting: the moves queued go out, and windows that refused them are told once.
        ws.Flush();
        refused.Tell(ws, ws.TakeRefusedWindows());
        ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        hotkeys.ProcessEvents();
        if (!pager.PumpMessages()) {
            break;
        }
    }
    hotkeys.Release();
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The manifest asks for this too; without it (a renamed copy) the call does.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    return RunPager();
}
