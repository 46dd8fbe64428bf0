// The xcb backend's display: its size, a lost connection and no server at all.
#include <gtest/gtest.h>

#include "tests/x11/windowsfixture.h"

namespace tav::test {
namespace {

TEST(Display, SizeIsTheRootWindowsSize) {
    XServer x(1920, 1080);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto ws = Backend(x);
    EXPECT_EQ(ws->DisplayWidth(), 1920);
    EXPECT_EQ(ws->DisplayHeight(), 1080);
}

TEST(Connection, LostConnectionIsReportedOnce) {
    XServer x(320, 240);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto ws = Backend(x);
    int reports = 0;
    ws->SetConnectionLost([&] { ++reports; });
    ASSERT_TRUE(ws->Connected());
    x.StopServer();
    ws->ProcessEvents();
    Enumerated(*ws);  // also notices it
    ws->ProcessEvents();
    EXPECT_TRUE(ws->ConnectionLost());
    EXPECT_FALSE(ws->Connected());
    EXPECT_EQ(reports, 1);
    // Every call still answers, without a window.
    Rect r;
    EXPECT_FALSE(ws->GetWindowRect(1, r));
    EXPECT_TRUE(Enumerated(*ws).empty());
    EXPECT_FALSE(ws->MoveWindow(1, 0, 0, 10, 10, true));
}

TEST(Connection, NoServerMeansNotConnected) {
    XcbWindowSystem ws("no such display");
    EXPECT_FALSE(ws.Connected());
    EXPECT_EQ(ws.Fd(), -1);
    EXPECT_TRUE(Enumerated(ws).empty());
}

}  // namespace
}  // namespace tav::test
