// The first start: an empty folder gets an untouched setup that the start-up step reads without
// a box; a folder with any of the files is left as it is.
#include "settings/firststart.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/winsys/fakedesktop.h"
#include "settings/launcher.h"
#include "settingstestutil.h"
#include "tests/support/recordingboxes.h"

namespace tav {
namespace {

using test::RecordingBoxes;
using testing::TempDir;

const std::string kNineNone = [] {
    std::string lines;
    for (int i = 0; i < 9; ++i) {
        lines += "(None)\r\n";
    }
    return lines;
}();

TEST(FirstStartTest, AnEmptyFolderGetsTheUntouchedSetupAndStartsWithoutABox) {
    TempDir dir;
    ASSERT_TRUE(CreateFirstStartSettings(dir.Prefix()));
    EXPECT_EQ(dir.Read("progl1.dat"), "");
    EXPECT_EQ(dir.Read("scrsve.dat"), "");
    EXPECT_EQ(dir.Read("backdrop.dat"), kNineNone);
    EXPECT_TRUE(dir.Exists("scrsve.dat"));

    FakeDesktop ws;
    auto startlist = std::make_unique<TextList>();
    TextList backdrop;
    RecordingBoxes boxes;
    RunStartup(ws, dir.Prefix(), startlist, backdrop, boxes);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(ws.CallsOf("WinExec").empty());
    EXPECT_EQ(backdrop.Count(), 9);

    // A second start finds the files and writes nothing.
    dir.Write("backdrop.dat", "/w/1.png\r\n");
    EXPECT_FALSE(CreateFirstStartSettings(dir.Prefix()));
    EXPECT_EQ(dir.Read("backdrop.dat"), "/w/1.png\r\n");
}

class PartialSetupTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PartialSetupTest, AnyOneFileLeavesTheFolderAsItIs) {
    TempDir dir;
    const std::string present = GetParam();
    dir.Write(present, "kept\r\n");
    EXPECT_FALSE(CreateFirstStartSettings(dir.Prefix()));
    for (const char* name : {"progl1.dat", "scrsve.dat", "backdrop.dat"}) {
        EXPECT_EQ(dir.Exists(name), name == present) << name;
    }
    EXPECT_EQ(dir.Read(present), "kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(All, PartialSetupTest,
                         ::testing::Values("progl1.dat", "scrsve.dat", "backdrop.dat"));

TEST(FirstStartTest, AFolderByAFileNameCountsAsPresent) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("backdrop.dat"));
    EXPECT_FALSE(CreateFirstStartSettings(dir.Prefix()));
    EXPECT_FALSE(dir.Exists("progl1.dat"));
}

TEST(FirstStartTest, AFolderThatCannotBeWrittenRaisesTheFileError) {
    TempDir dir;
    // A prefix inside a folder that does not exist: nothing can be created there.
    EXPECT_THROW(CreateFirstStartSettings(dir.Prefix() + "missing/"), FileError);
}

}  // namespace
}  // namespace tav
