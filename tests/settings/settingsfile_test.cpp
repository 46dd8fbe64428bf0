// The settings files: where they live, how their bytes become lines and lines become bytes.
#include "settings/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/winsys/fakedesktop.h"
#include "settingstestutil.h"
#include "smallfs.h"

namespace tav {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}
std::string Bytes(std::string_view text) {
    return std::string(text);
}

TEST(SettingsPrefix, AppendsTheSeparatorOfTheDirectoryKind) {
    const std::string longDir = "/" + Repeat('d', 300);
    const struct {
        std::string dir;
        std::string prefix;
    } cases[] = {
        {"C:\\WINDOWS", "C:\\WINDOWS\\"},
        {"C:\\", "C:\\"},
        {"c:\\win", "c:\\win\\"},
        {"/a", "/a/"},  // a short POSIX folder is not a root
        {"/", "/"},
        {"/home/u/.config/tavrinth", "/home/u/.config/tavrinth/"},
        {"/home/u/.config/tavrinth/", "/home/u/.config/tavrinth/"},
        {"rel\\dir", "rel\\dir/"},  // no drive letter: a backslash is an ordinary character
        {longDir, longDir + "/"},   // never cut: a cut directory names another folder
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsPrefix(c.dir), c.prefix) << c.dir;
    }
}

TEST(SettingsPrefix, PathsOfTheWindowsDirectory) {
    FakeDesktop ws;
    const std::string prefix = SettingsPrefix(ws);
    EXPECT_EQ(SettingsPath(prefix, "progl1.dat"), "C:\\WINDOWS\\progl1.dat");
    EXPECT_EQ(ws.CallsOf("GetWindowsDirectory").size(), 1u);
    ws.SetWindowsDirectory("C:\\");
    EXPECT_EQ(SettingsPath(SettingsPrefix(ws), "backdrop.dat"), "C:\\backdrop.dat");
}

struct LoadCase {
    const char* name;
    std::string bytes;
    Strings lines;
    std::optional<std::string> error;  // the message, none for a load that succeeds
};

// One CR LF cut by the first window's edge: "a" LF, a long line, CR as byte 4095, LF as 4096.
std::string SplitCrLf(bool lfFollows) {
    return "a\n" + Repeat('b', 4093) + "\r" + (lfFollows ? "\n" : "") + "c";
}

std::vector<LoadCase> LoadCases() {
    std::string crOnly;
    while (crOnly.size() < 4096) {
        crOnly += "abc\r";
    }
    return {
        {"empty file", "", {}, {}},
        {"last line without end", "one\r\ntwo", {"one", "two"}, {}},
        {"final CR LF adds no line", "one\r\n", {"one"}, {}},
        {"final LF", "one\n", {"one"}, {}},
        {"final CR", "one\r", {"one"}, {}},
        {"mixed line ends", "one\rtwo\nthree\r\nfour", {"one", "two", "three", "four"}, {}},
        {"empty lines", "\r\n\n\r\rx", {"", "", "", "", "x"}, {}},
        {"LF CR is two ends", "\n\r", {"", ""}, {}},
        {"Ctrl-Z ends the text", "a\r\nb\x1a\r\nc", {"a", "b"}, {}},
        {"NUL ends the text", Bytes(std::string_view("a\nb\0c\n", 6)), {"a", "b"}, {}},
        {"Ctrl-Z first",
         "\x1a"
         "a\r\n",
         {},
         {}},
        {"blanks and TAB kept", "  C:\\APP.EXE \t\r\n ", {"  C:\\APP.EXE \t", " "}, {}},
        {"other bytes kept", "\x01\x7f\xff\xe9\r\n", {"\x01\x7f\xff\xe9"}, {}},
        {"UTF-8 path untouched",
         "/home/j\xc3\xbcrgen/\xe2\x82\xac.png\n",
         {"/home/j\xc3\xbcrgen/\xe2\x82\xac.png"},
         {}},
        {"300 characters cut at 255",
         Repeat('a', 300) + "\r\nnext",
         {Repeat('a', 255), "next"},
         {}},
        {"CR LF split across two fills", SplitCrLf(true), {"a", Repeat('b', 255), "c"}, {}},
        {"CR at a fill's end, no LF", SplitCrLf(false), {"a", Repeat('b', 255), "c"}, {}},
        {"line of 4095 and LF fits", Repeat('a', 4095) + "\n", {Repeat('a', 255)}, {}},
        {"line of 4096 too long", Repeat('a', 4096), {}, "Line too long"},
        {"line of 4095 and CR LF too long", Repeat('a', 4095) + "\r\n", {}, "Line too long"},
        {"lines before a long line stay", "ok\n" + Repeat('x', 4096), {"ok"}, "Line too long"},
        {"lone CRs under 4096 bytes", crOnly.substr(0, 4095), Strings(1024, "abc"), {}},
        {"lone CRs from 4096 bytes", crOnly, {}, "Line too long"},
        {"Ctrl-Z keeps a long tail out",
         Repeat('a', 4000) + "\x1a" + Repeat('a', 200),
         {Repeat('a', 255)},
         {}},
    };
}

TEST(LoadFromFile, BytesToLines) {
    TempDir dir;
    for (const auto& c : LoadCases()) {
        SCOPED_TRACE(c.name);
        dir.Write("f.dat", c.bytes);
        TextList list({"old"});
        std::optional<std::string> error;
        try {
            LoadFromFile(list, dir.File("f.dat"));
        } catch (const FileError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(list.ToVector(), c.lines);
    }
}

TEST(LoadFromFile, FullListStopsWithTheLinesItTook) {
    TempDir dir;
    dir.Write("f.dat", "1\n2\n3\n");
    TextList list;
    list.SetCapacity(2);
    try {
        LoadFromFile(list, dir.File("f.dat"));
        FAIL() << "no error";
    } catch (const ListError& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    EXPECT_EQ(list.ToVector(), (Strings{"1", "2"}));
}

TEST(LoadFromFile, UnopenableFileLeavesListAndFolderAlone) {
    TempDir dir;
    ::mkdir(dir.File("sub").c_str(), 0700);
    for (const std::string name : {"missing.dat", "sub"}) {
        TextList list({"kept", "lines"});
        const std::string path = dir.File(name);
        try {
            LoadFromFile(list, path);
            FAIL() << "no error for " << name;
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
        }
        EXPECT_EQ(list.ToVector(), (Strings{"kept", "lines"}));
    }
    EXPECT_FALSE(dir.Exists("missing.dat"));  // a reader never creates a file
}

TEST(SaveToFile, LinesToBytes) {
    TempDir dir;
    const struct {
        const char* name;
        Strings lines;
        std::string bytes;
    } cases[] = {
        {"empty list gives 0 bytes", {}, ""},
        {"one empty line", {""}, "\r\n"},
        {"CR LF after every line",
         {"C:\\A.EXE", "C:\\B.EXE /x "},
         "C:\\A.EXE\r\nC:\\B.EXE /x \r\n"},
        {"nine wallpapers", Strings(9, "(None)"),
         "(None)\r\n(None)\r\n(None)\r\n(None)\r\n(None)\r\n(None)\r\n(None)\r\n(None)\r\n(None)"
         "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("f.dat", "older and longer contents\r\n");
        SaveToFile(TextList(c.lines), dir.File("f.dat"));
        EXPECT_EQ(dir.Read("f.dat"), c.bytes);
    }
}

TEST(SaveToFile, Failures) {
    TempDir dir;
    const std::string inMissingFolder = dir.File("no/such/progl1.dat");
    try {
        SaveToFile(TextList({"x"}), inMissingFolder);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + inMissingFolder);
    }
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

TEST(SettingsFile, RoundTrips) {
    TempDir dir;
    const Strings lines = {"C:\\APPS\\EDIT.EXE C:\\NOTES.TXT", "prog ",         "", "\tx\xe9",
                           "/home/j\xc3\xbcrgen/a b.png",      Repeat('z', 255)};
    SaveToFile(TextList(lines), dir.File("a.dat"));
    TextList loaded;
    LoadFromFile(loaded, dir.File("a.dat"));
    EXPECT_EQ(loaded.ToVector(), lines);

    // A file this program wrote comes back byte for byte.
    const std::string written = dir.Read("a.dat");
    SaveToFile(loaded, dir.File("b.dat"));
    EXPECT_EQ(dir.Read("b.dat"), written);
}

}  // namespace
}  // namespace tav
