// One running copy per user session: the first copy holds a named mutex and a message-only
// window; a later copy sees the mutex, knows a previous instance runs, and can ask it through
// that window to come forward or to close.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tav {

class Win32SingleInstance {
  public:
    // `name` tells copies of different purposes apart (the tests use their own).
    explicit Win32SingleInstance(const std::wstring& name = L"Tavrinth");
    ~Win32SingleInstance();
    Win32SingleInstance(const Win32SingleInstance&) = delete;
    Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

    // True when another copy held the mutex when this object was made.
    bool PreviousInstance() const { return previous_; }
    // True while this copy is the running one (the mutex goes with the process, so a crashed
    // copy never blocks the next start).
    bool Owner() const { return window_ != nullptr; }

    enum class Request : std::uint32_t {
        Activate = 1,  // show the pager and bring it forward
        Close = 2,     // close the pager the usual way, which gathers every window
    };
    // A later copy: posts the request to the running copy; false when there is none.
    bool Ask(Request request);
    // A later copy: waits up to `timeout` for the running copy to end; true once none runs.
    bool WaitUntilReleased(std::chrono::milliseconds timeout);
    // The running copy: called from its message loop for each request. Requests that arrive
    // before a handler is set are kept for it.
    void SetRequestHandler(std::function<void(Request)> handler);

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Received(Request request);

    std::wstring mutexName_;
    std::wstring className_;
    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
    bool previous_ = false;
    std::function<void(Request)> onRequest_;
    std::vector<Request> unhandled_;
};

}  // namespace tav
