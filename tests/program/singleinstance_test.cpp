// The one-copy rule on a server of its own: the first claim wins, later ones see it, and the
// claim goes away with its owner.
#include "engine/winsys/xcb/singleinstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/winsys/xcb/xcbconnection.h"
#include "tests/program/desktop.h"

namespace tav::test {
namespace {

TEST(SingleInstanceTest, TheFirstCopyOwnsTheDisplayUntilItEnds) {
    Desktop desk(320, 240);
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    // The program's connection, whose atom table every claim reads.
    const XcbConnection display(desk.Display().c_str());
    ASSERT_TRUE(display.Connected());

    auto first = std::make_unique<SingleInstance>(display);
    ASSERT_TRUE(first->Connected());
    EXPECT_FALSE(first->PreviousInstance());
    EXPECT_TRUE(first->Owner());

    for (int i = 0; i < 2; ++i) {
        SingleInstance later(display);
        EXPECT_TRUE(later.PreviousInstance());
        EXPECT_FALSE(later.Owner());
    }
    // A later copy going away leaves the claim alone.
    first->ProcessEvents();
    EXPECT_TRUE(first->Owner());

    first.reset();
    SingleInstance next(display);
    EXPECT_FALSE(next.PreviousInstance());
    EXPECT_TRUE(next.Owner());
}

TEST(SingleInstanceTest, ALaterCopysRequestsReachTheRunningOneInOrder) {
    using Request = SingleInstance::Request;
    using namespace std::chrono_literals;
    Desktop desk(320, 240);
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    const XcbConnection display(desk.Display().c_str());
    ASSERT_TRUE(display.Connected());

    auto first = std::make_unique<SingleInstance>(display);
    ASSERT_TRUE(first->Owner());
    // The first copy itself has no one to ask.
    EXPECT_FALSE(first->Ask(Request::Activate));

    std::vector<Request> received;
    {
        SingleInstance later(display);
        ASSERT_TRUE(later.PreviousInstance());
        // Sent before the running copy has a handler: kept for it, not lost.
        ASSERT_TRUE(later.Ask(Request::Activate));
        for (int i = 0; i < 6; ++i) {
            first->ProcessEvents();
            std::this_thread::sleep_for(50ms);
        }
        first->SetRequestHandler([&](Request r) { received.push_back(r); });
        EXPECT_EQ(received, std::vector<Request>{Request::Activate});
        ASSERT_TRUE(later.Ask(Request::Close));
        EXPECT_TRUE(desk.WaitFor([&] {
            first->ProcessEvents();
            return received.size() == 2;
        }));
        EXPECT_EQ(received, (std::vector<Request>{Request::Activate, Request::Close}));
        // Still owned: the wait runs out.
        EXPECT_FALSE(later.WaitUntilReleased(200ms));
    }

    SingleInstance waiting(display);
    ASSERT_TRUE(waiting.PreviousInstance());
    first.reset();
    EXPECT_TRUE(waiting.WaitUntilReleased(5s));
    // Its owner window went with it: a request now finds no one.
    EXPECT_FALSE(waiting.Ask(Request::Activate));
}

TEST(SingleInstanceTest, WithoutADisplayNoCopyCountsAsPrevious) {
    const XcbConnection noDisplay(":65000");
    SingleInstance none(noDisplay);
    EXPECT_FALSE(none.Connected());
    EXPECT_FALSE(none.PreviousInstance());
    EXPECT_FALSE(none.Owner());
    EXPECT_EQ(none.Fd(), -1);
}

}  // namespace
}  // namespace tav::test
