// The one-copy rule on a server of its own: the first claim wins, later ones see it, and the
// claim goes away with its owner.
#include "engine/winsys/singleinstance.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/program/desktop.h"

namespace tav::test {
namespace {

TEST(SingleInstanceTest, TheFirstCopyOwnsTheDisplayUntilItEnds) {
    Desktop desk(320, 240);
    ASSERT_TRUE(desk.Ready()) << desk.Problem();
    const char* display = desk.Display().c_str();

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

TEST(SingleInstanceTest, WithoutADisplayNoCopyCountsAsPrevious) {
    SingleInstance none(":65000");
    EXPECT_FALSE(none.Connected());
    EXPECT_FALSE(none.PreviousInstance());
    EXPECT_FALSE(none.Owner());
    EXPECT_EQ(none.Fd(), -1);
}

}  // namespace
}  // namespace tav::test
