// What the Windows tests share: the programs beside the test program, waiting while this
// thread's messages are handled, a started process ended with the test, and window places.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace tav::test {

inline std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring folder = self;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// Waits up to `ms` for `done`, handling this thread's messages meanwhile.
template <typename Fn>
bool WaitFor(Fn&& done, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
    return true;
}

// A started program, ended with the test unless it has ended by itself.
class Process {
  public:
    explicit Process(std::wstring commandLine, WORD show = SW_SHOWNORMAL) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        PROCESS_INFORMATION info{};
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &info) != 0) {
            ::CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
    }
    ~Process() {
        if (process_ != nullptr) {
            Kill();
            ::CloseHandle(process_);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Started() const { return process_ != nullptr; }
    // As kill -9 does: no clean-up of its own runs.
    void Kill() {
        ::TerminateProcess(process_, 9);
        ::WaitForSingleObject(process_, 5000);
    }
    bool Ended(DWORD ms) const { return ::WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process_, &code);
        return code;
    }

  private:
    HANDLE process_ = nullptr;
};

inline RECT RectOf(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
}
inline bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool OffDisplay(HWND window) {
    const RECT r = RectOf(window);
    return r.right <= 0 || r.bottom <= 0 || r.left >= ::GetSystemMetrics(SM_CXSCREEN) ||
           r.top >= ::GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace tav::test
