// win32_testpager.exe RECORD MARKER: a pager without a window for the recovery test. It starts
// the watcher, takes a census, switches to screen 3 (keeping the switch record at RECORD),
// creates MARKER and waits to be ended.
#include <windows.h>

#include <shellapi.h>

#include "engine/lines.h"
#include "engine/switching.h"
#include "engine/winsys/win32/utf16.h"
#include "engine/winsys/win32/watcher.h"
#include "engine/winsys/win32/win32windowsystem.h"

namespace {

struct Hooks : tav::StepHooks {
    void TimerOn() override {}
    void ProcessMessages() override {}
    int PagerWidth() override { return 112; }
};

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) {
        return 2;
    }
    const std::string record = tav::win32::Narrow(argv[1]);
    if (!tav::StartWatcher(record)) {
        return 3;
    }
    tav::Win32WindowSystem ws(record);
    tav::TextList titles, entries, parked, brought;
    Hooks hooks;
    tav::ScreenSwitcher switcher(ws, {titles, entries, parked, brought}, hooks);
    switcher.SwitchToScreen(3, [](int) {});
    ws.Flush();
    const HANDLE marker = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ::CloseHandle(marker);
    ::Sleep(INFINITE);
    return 0;
}
