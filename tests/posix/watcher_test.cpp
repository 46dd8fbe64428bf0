// The watcher's line for the hiding desktop: what the program writes reads back the same, and a
// broken line tells nothing (a watcher must not act on half a record).
#include <gtest/gtest.h>

#include "engine/posix/watcher.h"

namespace tav {
namespace {

TEST(WatcherDesktopLine, ReadsBackWhatWasWritten) {
    const std::optional<WatcherDesktop> cases[] = {
        std::nullopt,
        WatcherDesktop{0x200007, 4, 4, 1},
        WatcherDesktop{0, 1, 0, 2},
        WatcherDesktop{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const auto& desktop : cases) {
        const std::string line = DesktopLine(desktop);
        const auto read = ReadDesktopLine(line);
        ASSERT_TRUE(read.has_value()) << line;
        EXPECT_EQ(*read, desktop) << line;
    }
}

TEST(WatcherDesktopLine, TellsNothingOfABrokenLine) {
    for (const char* line : {"", "K12", "H1 2 3", "H1 2 3 4 5", "H1 2 3 3", "H1  2 3 1", "H1 2 3 x",
                             "H4294967296 2 3 1", "H-1 2 3 1", "H1 2 3 1 "}) {
        EXPECT_FALSE(ReadDesktopLine(line).has_value()) << line;
    }
}

}  // namespace
}  // namespace tav
