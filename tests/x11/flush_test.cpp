// Moves wait in the backend's queue and leave together when the program's event loop, wired to
// the window system as the program wires it, goes idle.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "pager/x11loop.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

TEST(Flush, MovesLeaveWhenTheEventLoopGoesIdle) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(x.CreateClient({10 + 20 * i, 10, 100, 80}, "W" + std::to_string(i)));
    }
    int argc = 1;
    char name[] = "flush_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    XcbWindowSystem ws(x.Display().c_str());
    ws.SetStrictErrors(true);
    WireEventLoop(ws, &app);
    ws.EnumWindows([](WindowHandle) { return true; });

    for (std::size_t i = 0; i < windows.size(); ++i) {
        ws.MoveWindow(windows[i], -3900, 50 + 100 * static_cast<int>(i), 100, 80, true);
    }
    // Nothing has been written yet: the server still has the old places.
    x.Sync();
    EXPECT_EQ(x.AbsoluteGeometry(windows[0])->x, 10);

    QTimer::singleShot(50, &app, [] { QCoreApplication::quit(); });
    app.exec();
    x.Sync();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(x.AbsoluteGeometry(windows[i]),
                  (Geometry{-3900, 50 + 100 * static_cast<int>(i), 100, 80}));
    }
}

}  // namespace
}  // namespace tav::test
