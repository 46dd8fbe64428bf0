/*
 * Decides by a named mutex which copy is the running one, and carries requests to it from later
 * copies. The constructor makes the mutex first, and only the copy that created it goes on to make
 * the window. Ask finds that window by class name and posts to it; WindowProc passes the request
 * to Received, which calls the handler or keeps the request until SetRequestHandler supplies one.
 */
#include "engine/winsys/win32/singleinstance.h"

#include <utility>

namespace tav {

namespace {

// Sender and receiver are separate processes, so both must agree on this number.
constexpr UINT kRequestMessage = WM_APP + 27;

}  // namespace

Win32SingleInstance::Win32SingleInstance(const std::wstring& name)
    : mutexName_(L"Local\\" + name + L".Instance"), className_(name + L".InstanceWindow") {
    mutex_ = ::CreateMutexW(nullptr, FALSE, mutexName_.c_str());
    // GetLastError must be read before any other system call can change it. The mutex is never
    // locked: its existence alone is the sign.
    previous_ = mutex_ != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex_ == nullptr || previous_) {
        return;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Win32SingleInstance::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className_.c_str();
    ::RegisterClassW(&windowClass);
    window_ = ::CreateWindowExW(0, className_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    // WindowProc is static and finds the object through this pointer; until it is set, requests
    // are dropped there.
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

Win32SingleInstance::~Win32SingleInstance() {
    // The window goes before its class, which cannot be unregistered while a window uses it, and
    // before the mutex, so a copy waiting for the mutex to vanish finds no old window either.
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
        ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
    }
    if (mutex_ != nullptr) {
        ::CloseHandle(mutex_);
    }
}

// True means only that the request was posted; nothing waits for it to be handled.
bool Win32SingleInstance::Ask(Request request) {
    const HWND running = ::FindWindowExW(HWND_MESSAGE, nullptr, className_.c_str(), nullptr);
    return running != nullptr &&
           ::PostMessageW(running, kRequestMessage, static_cast<WPARAM>(request), 0) != 0;
}

bool Win32SingleInstance::WaitUntilReleased(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The mutex exists while any copy holds it; this copy's own handle is dropped first.
        if (mutex_ != nullptr) {
            ::CloseHandle(mutex_);
            mutex_ = nullptr;
        }
        // Opens but never creates, so the check does not itself keep the name alive. It runs
        // before the time is tested, so a zero timeout still checks once.
        const HANDLE other = ::OpenMutexW(SYNCHRONIZE, FALSE, mutexName_.c_str());
        if (other == nullptr) {
            return true;
        }
        ::CloseHandle(other);
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        ::Sleep(20);
    }
}

void Win32SingleInstance::SetRequestHandler(std::function<void(Request)> handler) {
    onRequest_ = std::move(handler);
    if (onRequest_) {
        std::vector<Request> waiting;
        // Emptied before the calls, so each kept request is handed over once.
        waiting.swap(unhandled_);
        for (Request r : waiting) {
            onRequest_(r);
        }
    }
}

void Win32SingleInstance::Received(Request request) {
    if (onRequest_) {
        onRequest_(request);
    } else {
        unhandled_.push_back(request);
    }
}

LRESULT CALLBACK Win32SingleInstance::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == kRequestMessage) {
        auto* self =
            reinterpret_cast<Win32SingleInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // Only values that Request names may be cast to it.
        if (self != nullptr && (wParam == 1 || wParam == 2)) {
            self->Received(static_cast<Request>(wParam));
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tav
