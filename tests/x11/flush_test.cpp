// Moves wait in the backend's queue and leave together when the program's event loop, wired to
// the window system as the program wires it, goes idle.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
        windows.push_back(
            x.CreateClient({10 + 20 * i, 10, 100, 80}, std::string("W").append(std::to_string(i))));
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

// For a while after a batch of moves the loop reads the connection only when it is about to wait;
// with nothing else waking it, it still has to hear by itself that the connection broke: at once
// on a quiet desktop, once that while is over after moves.
TEST(Flush, TheIdleLoopNoticesABrokenConnection) {
    struct Case {
        const char* name;
        bool movedFirst;
        qint64 withinMs;  // after the break
    };
    for (const Case& c : {Case{"quiet", false, 700}, Case{"after a batch of moves", true, 2500}}) {
        SCOPED_TRACE(c.name);
        XServer x(640, 480);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        std::vector<xcb_window_t> windows;
        // Enough windows for a batch after which the loop reads later.
        for (int i = 0; i < 120; ++i) {
            windows.push_back(x.CreateClient({10 + 2 * i, 10, 100, 80},
                                             std::string("W").append(std::to_string(i))));
        }
        int argc = 1;
        char name[] = "flush_test";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        XcbWindowSystem ws(x.Display().c_str());
        WireEventLoop(ws, &app);
        ws.EnumWindows([](WindowHandle) { return true; });
        if (c.movedFirst) {
            for (std::size_t i = 0; i < windows.size(); ++i) {
                ws.MoveWindow(windows[i], -3900, 10, 100, 80, true);
            }
        }
        // A resource of the backend's connection, by which another client has the server end it
        // while the loop waits (the break must not come from inside the loop, which would look at
        // the connection right after).
        xcb_connection_t* own = ws.Connection().Get();
        const xcb_window_t resource = xcb_generate_id(own);
        xcb_create_window(own, XCB_COPY_FROM_PARENT, resource, x.Root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        ws.Sync();
        constexpr auto kBreakAfter = std::chrono::milliseconds(400);
        const pid_t breaker = fork();
        if (breaker == 0) {
            std::this_thread::sleep_for(kBreakAfter);
            xcb_connection_t* other = xcb_connect(x.Display().c_str(), nullptr);
            std::free(xcb_request_check(other, xcb_kill_client_checked(other, resource)));
            xcb_disconnect(other);
            _exit(0);
        }
        ASSERT_GT(breaker, 0);
        QElapsedTimer clock;
        clock.start();
        qint64 noticedAt = -1;
        ws.SetConnectionLost([&] {
            noticedAt = clock.elapsed();
            QCoreApplication::quit();
        });
        QTimer::singleShot(6000, &app, [] { QCoreApplication::quit(); });
        app.exec();
        waitpid(breaker, nullptr, 0);
        ASSERT_GE(noticedAt, 0) << "the loop never noticed";
        EXPECT_LT(noticedAt - std::chrono::milliseconds(kBreakAfter).count(), c.withinMs);
        if (c.movedFirst) {
            EXPECT_EQ(x.AbsoluteGeometry(windows[0])->x, -3900);
        }
    }
}

}  // namespace
}  // namespace tav::test
