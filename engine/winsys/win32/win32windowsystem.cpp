#include "engine/winsys/win32/win32windowsystem.h"

#include <shlobj.h>

#include <algorithm>
#include <unordered_map>

#include "engine/shortstring.h"
#include "engine/winsys/win32/utf16.h"

namespace tav {

using win32::HandleOf;
using win32::Narrow;
using win32::Widen;
using win32::WindowOf;

namespace {

// A program whose manifest asks for elevation (winerror.h of mingw-w64 lacks the name).
constexpr DWORD kErrorElevationRequired = 740;

Rect ToRect(const RECT& r) {
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
            static_cast<int>(r.bottom)};
}

// A minimized window's restored place is kept in workspace coordinates: screen coordinates
// less the offset of its monitor's work area (a taskbar at the top or left).
POINT WorkspaceOffset(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info) == 0) {
        return {0, 0};
    }
    return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

bool IsTrimmedNone(std::string_view path) {
    while (!path.empty() && path.front() == ' ') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == ' ') {
        path.remove_suffix(1);
    }
    constexpr std::string_view none = "(none)";
    return path.size() == none.size() &&
           std::equal(path.begin(), path.end(), none.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// Whether the folder named in the command line's program (its first word, quoted or not)
// exists; true for a bare name, which is looked for along the path. A program in a folder that
// does not exist is "path not found", as on X11.
bool FolderOfProgramExists(const std::wstring& commandLine) {
    const std::size_t start = commandLine.find_first_not_of(L" \t");
    std::wstring program;
    if (commandLine[start] == L'"') {
        const std::size_t close = commandLine.find(L'"', start + 1);
        program = commandLine.substr(
            start + 1, close == std::wstring::npos ? std::wstring::npos : close - start - 1);
    } else {
        const std::size_t end = commandLine.find_first_of(L" \t", start);
        program =
            commandLine.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    }
    const std::size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return true;
    }
    const std::wstring folder = slash == 0 ? program.substr(0, 1) : program.substr(0, slash);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string DefaultRecordPath(Win32WindowSystem& ws) {
    const std::string folder = ws.GetWindowsDirectory();
    return folder.empty() ? std::string() : folder + "\\switchrecord.txt";
}

}  // namespace

Win32WindowSystem::Win32WindowSystem(std::string recordPath) : record_(std::move(recordPath)) {
    if (record_.Path().empty()) {
        record_.SetPath(DefaultRecordPath(*this));
    }
}

bool Win32WindowSystem::IsOwn(HWND window) const {
    return std::find(own_.begin(), own_.end(), HandleOf(window)) != own_.end();
}

void Win32WindowSystem::EnumWindows(const std::function<bool(WindowHandle)>& callback) {
    SendMoves();
    // The windows are listed first and handed on after: the callback may move windows, which
    // must not change the order of an enumeration in progress.
    std::vector<HWND> windows;
    ::EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    const HWND shell = ::GetShellWindow();
    for (HWND window : windows) {
        if (window == shell || IsOwn(window) || !::IsWindowVisible(window) ||
            ::GetWindow(window, GW_OWNER) != nullptr ||
            (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) {
            continue;
        }
        if (!callback(HandleOf(window))) {
            return;
        }
    }
}

int Win32WindowSystem::GetWindowText(WindowHandle window, std::string& text, int bufferSize) {
    text.clear();
    if (bufferSize <= 1) {
        return 0;
    }
    const HWND hwnd = WindowOf(window);
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0) {
        return 0;
    }
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, title.data(), length + 1);
    title.resize(static_cast<std::size_t>(std::max(got, 0)));
    text = Utf8Prefix(Narrow(title), static_cast<std::size_t>(bufferSize - 1));
    return static_cast<int>(Utf8Length(text));
}

bool Win32WindowSystem::GetWindowRect(WindowHandle window, Rect& rect) {
    SendMoves();
    const HWND hwnd = WindowOf(window);
    if (!::IsWindow(hwnd)) {
        return false;
    }
    if (::IsIconic(hwnd)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (::GetWindowPlacement(hwnd, &placement) != 0) {
            const POINT offset = WorkspaceOffset(hwnd);
            RECT r = placement.rcNormalPosition;
            ::OffsetRect(&r, offset.x, offset.y);
            rect = ToRect(r);
            return true;
        }
    }
    RECT r{};
    if (::GetWindowRect(hwnd, &r) == 0) {
        return false;
    }
    rect = ToRect(r);
    return true;
}

bool Win32WindowSystem::IsWindowVisible(WindowHandle window) {
    const HWND hwnd = WindowOf(window);
    return ::IsWindowVisible(hwnd) != 0 && ::IsIconic(hwnd) == 0;
}

bool Win32WindowSystem::IsIconic(WindowHandle window) {
    return ::IsIconic(WindowOf(window)) != 0;
}

bool Win32WindowSystem::MoveWindow(WindowHandle window, int x, int y, int width, int height,
                                   bool repaint) {
    const HWND hwnd = WindowOf(window);
    if (!::IsWindow(hwnd)) {
        return false;
    }
    const RECT r{x, y, x + width, y + height};
    // Only the last move of a window counts.
    for (QueuedMove& queued : queued_) {
        if (queued.window == hwnd) {
            queued.rect = r;
            queued.repaint = repaint;
            return true;
        }
    }
    queued_.push_back({hwnd, r, repaint});
    return true;
}

void Win32WindowSystem::SendMoves() {
    if (queued_.empty()) {
        return;
    }
    std::vector<QueuedMove> moves;
    moves.swap(queued_);
    // Counted at once: the moves' own events arrive only when the thread next looks at its queue.
    changes_.Bump();

    // Bottom of the stacking first: a window taken away then exposes only what lies below it
    // once, instead of each window above it being clipped again.
    std::unordered_map<HWND, int> depth;
    int next = 0;
    for (HWND w = ::GetTopWindow(nullptr); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
        depth[w] = next++;
    }
    std::stable_sort(moves.begin(), moves.end(),
                     [&depth](const QueuedMove& a, const QueuedMove& b) {
                         return depth[a.window] > depth[b.window];
                     });

    std::vector<QueuedMove> plain;
    for (const QueuedMove& m : moves) {
        if (::IsIconic(m.window)) {
            // A minimized window stays an icon; it comes back to the new place when restored.
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            if (::GetWindowPlacement(m.window, &placement) != 0) {
                const POINT offset = WorkspaceOffset(m.window);
                placement.rcNormalPosition = m.rect;
                ::OffsetRect(&placement.rcNormalPosition, -offset.x, -offset.y);
                placement.showCmd = SW_SHOWMINNOACTIVE;
                if (::SetWindowPlacement(m.window, &placement) == 0 &&
                    ::GetLastError() == ERROR_ACCESS_DENIED) {
                    refused_.insert(HandleOf(m.window));
                }
            }
        } else {
            plain.push_back(m);
        }
    }
    if (plain.empty()) {
        return;
    }
    const auto flagsOf = [](const QueuedMove& m) {
        return SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | (m.repaint ? 0u : SWP_NOREDRAW);
    };
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(plain.size()));
    for (const QueuedMove& m : plain) {
        if (batch == nullptr) {
            break;
        }
        batch =
            ::DeferWindowPos(batch, m.window, nullptr, m.rect.left, m.rect.top,
                             m.rect.right - m.rect.left, m.rect.bottom - m.rect.top, flagsOf(m));
    }
    if (batch != nullptr && ::EndDeferWindowPos(batch) != 0) {
        return;
    }
    // One window that closed meanwhile, or one the system does not let this program move,
    // fails the whole batch (which is then dropped): each window on its own.
    for (const QueuedMove& m : plain) {
        if (::SetWindowPos(m.window, nullptr, m.rect.left, m.rect.top, m.rect.right - m.rect.left,
                           m.rect.bottom - m.rect.top, flagsOf(m)) == 0 &&
            ::GetLastError() == ERROR_ACCESS_DENIED) {
            refused_.insert(HandleOf(m.window));
        }
    }
}

std::vector<WindowHandle> Win32WindowSystem::TakeRefusedWindows() {
    SendMoves();
    std::vector<WindowHandle> fresh;
    for (WindowHandle w : refused_) {
        if (refusedBefore_.insert(w).second) {
            fresh.push_back(w);
        }
    }
    refused_.clear();
    return fresh;
}

void Win32WindowSystem::KeepSwitchRecord(const std::vector<RecordedMove>& moves) {
    // The moves asked for so far belong to the record kept before; they land first.
    SendMoves();
    record_.Keep(moves);
}

unsigned Win32WindowSystem::WinExec(std::string_view commandLine, unsigned showCommand) {
    SendMoves();
    std::optional<std::wstring> wide = Widen(commandLine);
    if (!wide || wide->find_first_not_of(L" \t") == std::wstring::npos) {
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line.
    if (::CreateProcessW(nullptr, wide->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process) == 0) {
        switch (::GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
                return FolderOfProgramExists(*wide) ? 2 : 3;
            case ERROR_PATH_NOT_FOUND:
            case ERROR_DIRECTORY:
                return 3;
            case ERROR_ACCESS_DENIED:
            case kErrorElevationRequired:
                return 5;
            case ERROR_BAD_EXE_FORMAT:
            case ERROR_EXE_MACHINE_TYPE_MISMATCH:
                return 11;
            case ERROR_NOT_ENOUGH_MEMORY:
            case ERROR_OUTOFMEMORY:
                return 0;
            default:
                return 2;
        }
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 33;
}

std::string Win32WindowSystem::GetWindowsDirectory() {
    PWSTR roaming = nullptr;
    std::wstring folder;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming) == S_OK) {
        folder = roaming;
    }
    ::CoTaskMemFree(roaming);
    if (folder.empty()) {
        return {};
    }
    folder += L"\\Tavrinth";
    if (::CreateDirectoryW(folder.c_str(), nullptr) == 0 &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    return Narrow(folder);
}

int Win32WindowSystem::SystemParametersInfo(unsigned action, unsigned /*param*/,
                                            std::string_view path, unsigned winIni) {
    if (action != kSetDeskWallpaper) {
        return 0;
    }
    SendMoves();  // the last switch's moves before this switch's wallpaper
    std::optional<std::wstring> wide =
        IsTrimmedNone(path) ? std::optional<std::wstring>(std::wstring()) : Widen(path);
    if (!wide) {
        return 0;
    }
    return ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wide->data(), winIni) != 0 ? 1 : 0;
}

int Win32WindowSystem::DisplayWidth() {
    return ::GetSystemMetrics(SM_CXSCREEN);
}

int Win32WindowSystem::DisplayHeight() {
    return ::GetSystemMetrics(SM_CYSCREEN);
}

Rect Win32WindowSystem::WorkArea() {
    RECT r{};
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0) == 0) {
        return WindowSystem::WorkArea();
    }
    return ToRect(r);
}

std::vector<Monitor> Win32WindowSystem::Monitors() {
    std::vector<Monitor> monitors;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            if (::GetMonitorInfoW(monitor, &info) != 0) {
                reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
                    {Narrow(info.szDevice), ToRect(info.rcMonitor),
                     (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    // Each within the display (the primary monitor's coordinates); one of the whole display
    // when the system lists none.
    const Rect display{0, 0, DisplayWidth(), DisplayHeight()};
    std::erase_if(monitors, [&display](Monitor& m) {
        m.rect.left = std::max(m.rect.left, display.left);
        m.rect.top = std::max(m.rect.top, display.top);
        m.rect.right = std::min(m.rect.right, display.right);
        m.rect.bottom = std::min(m.rect.bottom, display.bottom);
        return m.rect.left >= m.rect.right || m.rect.top >= m.rect.bottom;
    });
    if (monitors.empty()) {
        return WindowSystem::Monitors();
    }
    return monitors;
}

}  // namespace tav
