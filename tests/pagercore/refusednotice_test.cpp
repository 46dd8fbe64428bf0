// The one message about windows the system would not let the pager move: named by their
// titles, shown the first time there are any, and never again in the same run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/winsys/fakedesktop.h"
#include "pager/core/refusednotice.h"
#include "tests/support/recordingboxes.h"

namespace tav::test {
namespace {

TEST(RefusedNotice, NamesTheWindowsOnceForTheWholeRun) {
    FakeDesktop desk{640, 480};
    desk.AddWindow(1001, "Admin console", {0, 0, 100, 100});
    desk.AddWindow(1002, "", {0, 0, 100, 100});
    RecordingBoxes boxes;
    RefusedNotice notice(boxes);

    EXPECT_FALSE(notice.Tell(desk, {}));
    EXPECT_TRUE(boxes.messages.empty());

    EXPECT_TRUE(notice.Tell(desk, {1001, 1002}));
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0],
              "These windows belong to programs that run as administrator:\r\n"
              "    Admin console\r\n"
              "    (untitled window 000003EA)\r\n"
              "Tavrinth may not move them, so they stay where they are on every screen.\r\n"
              "Run Tavrinth as administrator to page such windows too.");

    // Later refusals, of other windows too, are not told again.
    EXPECT_FALSE(notice.Tell(desk, {1001}));
    EXPECT_EQ(boxes.messages.size(), 1u);
    EXPECT_TRUE(boxes.errors.empty());
}

TEST(RefusedNotice, OneWindowIsNamedAlone) {
    EXPECT_EQ(RefusedWindowsMessage({"Task Manager"}),
              "This window belongs to a program that runs as administrator:\r\n"
              "    Task Manager\r\n"
              "Tavrinth may not move it, so it stays where it is on every screen.\r\n"
              "Run Tavrinth as administrator to page such windows too.");
}

}  // namespace
}  // namespace tav::test
