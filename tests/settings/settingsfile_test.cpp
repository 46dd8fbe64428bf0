// The settings files: where they live, how their bytes become lines and lines become bytes.
#include "settings/settingsfile.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/winsys/fakedesktop.h"
#include "settingstestutil.h"

namespace tav {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}
// The length comes from the view, so a NUL inside the text survives; a string built straight from
// the literal would stop at it and keep only "a", LF and "b".
std::string Bytes(std::string_view text) {
    return std::string(text);
}

TEST(SettingsPrefix, AppendsTheSeparatorOfTheDirectoryKind) {
    // One slash and 300 letters make 301 characters, so the expected prefix has 302.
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
    // Counted after the path was built as well: the directory is asked for once, for the prefix,
    // and joining a file name to it asks nothing more.
    EXPECT_EQ(ws.CallsOf("GetWindowsDirectory").size(), 1u);
    ws.SetWindowsDirectory("C:\\");
    EXPECT_EQ(SettingsPath(SettingsPrefix(ws), "backdrop.dat"), "C:\\backdrop.dat");
}

// One file and what a load must leave behind. The lines are checked for a failing load too, so a
// row with an error also says which lines the list keeps.
struct LoadCase {
    const char* name;
    std::string bytes;
    Strings lines;
    std::optional<std::string> error;  // the message, none for a load that succeeds
};

// One CR LF cut by the first window's edge: "a" LF, a long line, CR as byte 4095, LF as 4096.
std::string SplitCrLf(bool lfFollows) {
    // The "a", its LF and 4093 times "b" fill offsets 0 to 4094, which puts the CR at 4095. Only
    // the byte at 4096 tells whether that CR ends the line alone or together with an LF; both
    // forms must give the same three lines, with no empty one between.
    return "a\n" + Repeat('b', 4093) + "\r" + (lfFollows ? "\n" : "") + "c";
}

std::vector<LoadCase> LoadCases() {
    std::string crOnly;
    // 1024 rounds of 4 bytes give exactly 4096 bytes without a single LF. Cut to 4095 they lose
    // the last CR: 1023 ended lines and a final "abc" are still 1024 lines.
    while (crOnly.size() < 4096) {
        crOnly += "abc\r";
    }
    // Two limits meet in the long rows. A stored line is cut at 255 characters without an error,
    // while a run of 4096 bytes with no LF in it raises. So 4095 letters and LF just fit, and 4095
    // letters with CR LF, whose LF is byte 4097, do not. Ctrl-Z ends the text before the limit
    // counts: 4000 letters, Ctrl-Z and 200 more are 4201 bytes, yet they load as one line.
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
        // The list starts with a line of its own, so each row also shows that a load replaces the
        // contents, even when it fails halfway or the file is empty.
        TextList list({"old"});
        // Stays empty when nothing is thrown, so one comparison covers both outcomes. An exception
        // of another type is not caught here and fails the test.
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
    // Room for two of the file's three lines: the third insert raises the list's own ListError,
    // not a FileError, and the two lines already taken stay.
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
    std::filesystem::create_directory(dir.File("sub"));
    // One name that does not exist and one that is a folder. Both must fail as a file that cannot
    // be opened, before the list is cleared; a failure later in the load would already have lost
    // the old lines.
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
        // These 27 bytes are longer than what the first three rows write (0, 2 and 24 bytes), so a
        // save that did not cut the old contents off would leave a tail to be seen.
        dir.Write("f.dat", "older and longer contents\r\n");
        SaveToFile(TextList(c.lines), dir.File("f.dat"));
        EXPECT_EQ(dir.Read("f.dat"), c.bytes);
    }
}

TEST(SaveToFile, Failures) {
    TempDir dir;
    // Two folders are missing on the way. The save makes neither of them, and the message carries
    // the path as it was given.
    const std::string inMissingFolder = dir.File("no/such/progl1.dat");
    try {
        SaveToFile(TextList({"x"}), inMissingFolder);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + inMissingFolder);
    }
}

TEST(SettingsFile, RoundTrips) {
    TempDir dir;
    // Lines a careless reader or writer would change: a blank at the end, an empty line, a leading
    // TAB, a byte that is not UTF-8, and one of exactly 255 characters. A longer one could not
    // come back, since loading cuts it.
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
