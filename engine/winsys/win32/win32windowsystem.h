// The window-system interface on Win32: the census of other programs' top-level windows and
// their moves, program starts, the wallpaper, the settings folder and the switch record. Moves
// are queued and sent in one DeferWindowPos batch, bottom of the stacking first, before
// anything reads a window's place again (a census, GetWindowRect, the record) and at Flush().
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/winsys/win32/changewatch.h"
#include "engine/winsys/win32/switchrecordfile.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

class Win32WindowSystem : public WindowSystem {
  public:
    // The switch record lives in `recordPath` (UTF-8); empty: switchrecord.txt in the settings
    // folder.
    explicit Win32WindowSystem(std::string recordPath = {});

    // Sends the queued moves. The program calls it when its message loop is about to wait.
    void Flush() { SendMoves(); }

    // The program's own top-level windows, which no census lists.
    void SetOwnWindows(std::vector<WindowHandle> windows) { own_ = std::move(windows); }

    // Windows whose moves the system refused since the last call: on Windows a program that is
    // not elevated may not move the windows of one that is (User Interface Privilege
    // Isolation). They stay where they are; the program says so once.
    std::vector<WindowHandle> TakeRefusedWindows();

    // The record of the switch in progress, for the watcher and a recovery.
    const std::string& RecordPath() const { return record_.Path(); }

    // Top-level windows that are visible (minimized ones included), have no owner and are no
    // tool window (no taskbar button: palettes, the shell's own bars), topmost first.
    void EnumWindows(const std::function<bool(WindowHandle)>& callback) override;
    int GetWindowText(WindowHandle window, std::string& text, int bufferSize) override;
    // A minimized window's rectangle is the one it takes when restored.
    bool GetWindowRect(WindowHandle window, Rect& rect) override;
    // Visible and not minimized: a minimized window is in no census.
    bool IsWindowVisible(WindowHandle window) override;
    bool IsIconic(WindowHandle window) override;
    // Queued; a minimized window gets the new rectangle as the one it is restored to.
    bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                    bool repaint) override;
    // Sends the queued moves, then writes the record (flushed to the disk).
    void KeepSwitchRecord(const std::vector<RecordedMove>& moves) override;
    // CreateProcessW with the show command as the first window's show state; the error codes
    // of the old WinExec (2 file not found, 3 path not found, 5 access denied, 11 not a
    // program, 0 out of memory).
    unsigned WinExec(std::string_view commandLine, unsigned showCommand) override;
    // %APPDATA%\Tavrinth, made when missing; empty when there is no such folder.
    std::string GetWindowsDirectory() override;
    // SPI_SETDESKWALLPAPER; "(None)" takes the wallpaper away.
    int SystemParametersInfo(unsigned action, unsigned param, std::string_view path,
                             unsigned winIni) override;
    int DisplayWidth() override;
    int DisplayHeight() override;
    Rect WorkArea() override;
    std::vector<Monitor> Monitors() override;
    // Moves on with every change of another program's top-level windows that the system
    // reports (ChangeWatch) and with each batch of this program's own moves; nullopt where the
    // system reports none.
    std::optional<std::uint64_t> CensusRevision() override { return changes_.Revision(); }

  private:
    struct QueuedMove {
        HWND window = nullptr;
        RECT rect{};
        bool repaint = true;
    };
    void SendMoves();
    bool IsOwn(HWND window) const;

    SwitchRecordFile record_;
    ChangeWatch changes_;
    std::vector<WindowHandle> own_;
    std::vector<QueuedMove> queued_;
    std::set<WindowHandle> refused_;
    std::set<WindowHandle> refusedBefore_;  // told once already
};

}  // namespace tav
