// What the tests of the xcb backend's window operations share: a backend on the private Xvfb
// that reports every X error, a window's rectangle read back and shown, a move waited for, and
// the windows a census enumerates.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {

inline std::unique_ptr<XcbWindowSystem> Backend(const XServer& x) {
    auto ws = std::make_unique<XcbWindowSystem>(x.Display().c_str());
    ws->SetStrictErrors(true);
    return ws;
}

inline Rect RectOf(WindowSystem& ws, WindowHandle w) {
    Rect r{-1, -1, -1, -1};
    ws.GetWindowRect(w, r);
    return r;
}

inline std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Moves and waits until the rectangle reads back as asked (managers carry moves out later).
inline bool MoveAndWait(XServer& x, XcbWindowSystem& ws, WindowHandle w, const Rect& to) {
    ws.MoveWindow(w, to.left, to.top, to.right - to.left, to.bottom - to.top, true);
    ws.Flush();
    return x.WaitFor([&] { return RectOf(ws, w) == to; }, std::chrono::seconds(3));
}

inline std::vector<WindowHandle> Enumerated(XcbWindowSystem& ws) {
    std::vector<WindowHandle> order;
    ws.EnumWindows([&](WindowHandle w) {
        order.push_back(w);
        return true;
    });
    return order;
}

}  // namespace tav::test
