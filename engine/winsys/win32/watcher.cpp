/*
 * Both ends of the watcher: StartWatcher runs in the program and launches the process, and
 * WatcherMain runs in that process. They share only the command line, so its order, handle then
 * record path, must match on both sides.
 */
#include "engine/winsys/win32/watcher.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "engine/winsys/win32/switchrecordfile.h"
#include "engine/winsys/win32/utf16.h"
#include "engine/winsys/win32/win32windowsystem.h"

namespace tav {

namespace {

std::wstring Quoted(const std::wstring& argument) {
    // Enough for paths: they hold no quotes, and a trailing backslash is doubled.
    std::wstring quoted = L"\"" + argument;
    if (!argument.empty() && argument.back() == L'\\') {
        quoted += L'\\';
    }
    return quoted + L"\"";
}

}  // namespace

bool StartWatcher(const std::string& recordPath) {
    const std::optional<std::wstring> record = win32::Widen(recordPath);
    if (!record || record->empty()) {
        return false;
    }
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) {
            return false;
        }
        // A result equal to the buffer's size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on.
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const std::wstring program = self.substr(0, self.find_last_of(L"\\/") + 1) + kWatcherProgram;

    // A handle the watcher inherits: the process cannot end and its id be taken by another
    // before the watcher holds it.
    HANDLE inheritable = nullptr;
    // GetCurrentProcess returns a pseudo handle that would mean the watcher itself over there, so
    // a real one is made. SYNCHRONIZE is for the wait, the query right for GetProcessId.
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(),
                          &inheritable, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE,
                          0) == 0) {
        return false;
    }
    // An inherited handle has the same value in the child, so its number can travel as text.
    std::wstring commandLine = Quoted(program) + L" " +
                               std::to_wstring(static_cast<unsigned long long>(
                                   reinterpret_cast<std::uintptr_t>(inheritable))) +
                               L" " + Quoted(*record);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started =
        ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != 0;
    ::CloseHandle(inheritable);
    if (!started) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

int WatcherMain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(argv[1], &end, 10);
    if (end == argv[1] || *end != L'\0') {
        return 2;
    }
    const HANDLE watched = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    // Asked while the handle is open, and needed after the wait to recover only a record which
    // that process wrote.
    const DWORD pid = ::GetProcessId(watched);
    if (pid == 0) {
        return 2;
    }
    ::WaitForSingleObject(watched, INFINITE);
    ::CloseHandle(watched);

    const std::string record = win32::Narrow(argv[2]);
    Win32WindowSystem ws(record + ".watcher");  // its own record: none
    RecoverSwitchRecord(ws, record, pid);
    // Also 0 when there was no record to act on, the normal case after a clean close.
    return 0;
}

}  // namespace tav
