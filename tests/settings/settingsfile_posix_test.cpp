// The settings files on POSIX: what only a POSIX system shows (a device that refuses every
// byte, a full file system, permissions, links, a reader holding the old file open).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "settings/settingsfile.h"
#include "settingstestutil.h"
#include "smallfs.h"

namespace tav {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

TEST(SaveToFile, ADeviceThatRefusesEveryByte) {
    // /dev/full opens for writing but refuses every byte.
    try {
        SaveToFile(TextList({"x"}), "/dev/full");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    // Nothing to hand over, so nothing is refused.
    EXPECT_NO_THROW(SaveToFile(TextList(), "/dev/full"));
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return bytes;
}

// The names in a folder, to see that a save leaves nothing of its own behind.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(SaveToFile, AFullDiskLeavesTheOldFileWhole) {
    testing::SmallFileSystem fs;
    if (!fs.Ready()) {
        GTEST_SKIP() << fs.Problem();
    }
    const struct {
        const char* name;
        std::optional<std::string> old;  // nullopt: the file does not exist yet
        Strings lines;
    } cases[] = {
        {"new lines need more room", "a\r\n", {"a much longer line than before", "and another"}},
        {"new lines need less room", "old line one\r\nold line two\r\n", {"x"}},
        {"a file that had to be created", std::nullopt, {"fresh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fs.File("progl1.dat");
        std::filesystem::remove(path);
        if (c.old) {
            std::ofstream(path, std::ios::binary) << *c.old;
        }
        const std::set<std::string> before = NamesIn(fs.Path());
        ASSERT_TRUE(fs.Fill());
        try {
            SaveToFile(TextList(c.lines), path);
            ADD_FAILURE() << "a full disk took the file";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "Stream write error");
        }
        fs.Empty();
        EXPECT_EQ(NamesIn(fs.Path()), before);  // no temporary file left behind
        if (c.old) {
            EXPECT_EQ(FileBytes(path), *c.old);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }

        // With room again the same save goes through.
        SaveToFile(TextList(c.lines), path);
        TextList loaded;
        LoadFromFile(loaded, path);
        EXPECT_EQ(loaded.ToVector(), c.lines);
        EXPECT_EQ(NamesIn(fs.Path()), std::set<std::string>{"progl1.dat"});
    }
}

TEST(SaveToFile, ReplacesTheWholeFileAndKeepsWhatSurroundsIt) {
    TempDir dir;
    dir.Write("progl1.dat", "old\r\n");
    ASSERT_EQ(::chmod(dir.File("progl1.dat").c_str(), 0640), 0);

    // A reader that opened the file before the save goes on reading the old file to its end,
    // never a mix of old and new bytes.
    const int reader = ::open(dir.File("progl1.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    SaveToFile(TextList({"new line"}), dir.File("progl1.dat"));
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "old\r\n");
    ::close(reader);
    EXPECT_EQ(dir.Read("progl1.dat"), "new line\r\n");

    struct stat info {};
    ASSERT_EQ(::stat(dir.File("progl1.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A link to a file kept elsewhere stays a link; the file it names takes the lines.
    std::filesystem::create_directory(dir.File("kept"));
    dir.Write("kept/real.dat", "old\r\n");
    std::filesystem::create_symlink(dir.File("kept/real.dat"), dir.File("scrsve.dat"));
    SaveToFile(TextList({"/s/x.scr"}), dir.File("scrsve.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("scrsve.dat")));
    EXPECT_EQ(dir.Read("kept/real.dat"), "/s/x.scr\r\n");
    EXPECT_EQ(NamesIn(dir.File("kept")), std::set<std::string>{"real.dat"});
    EXPECT_EQ(NamesIn(dir.Prefix()), (std::set<std::string>{"kept", "progl1.dat", "scrsve.dat"}));
}

}  // namespace
}  // namespace tav
