// The start-up step: which files it reads, which programs it starts, which box it shows.
#include "settings/launcher.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/winsys/fakedesktop.h"
#include "settingstestutil.h"
#include "tests/support/recordingboxes.h"

namespace tav {
namespace {

using test::RecordingBoxes;
using testing::TempDir;
using Strings = std::vector<std::string>;

// Runs the start-up step against a temporary folder, a fake desktop that logs its calls and boxes
// that record what they show. Each start-up test writes progl1.dat and backdrop.dat, scripts any
// launch failures, runs the step, then checks the launches, the boxes and the two lists. The start
// list is handed over by its owning pointer, so the tests can also see whether it was released. A
// separate table test pins the message text for each launch code below 32.
const char kNineWallpapers[] =
    "(None)\r\n/w/2.png\r\n(None)\r\n(None)\r\n/w/"
    "5.png\r\n(None)\r\n(None)\r\n(None)\r\n(None)\r\n";

class Startup : public ::testing::Test {
  protected:
    // The files and scripted launch results must be in place before this call. On a normal return
    // startlist_ is null, so look at the launches through ws_, not through the list.
    void Run() { RunStartup(ws_, dir_.Prefix(), startlist_, backdroplist_, boxes_); }

    TempDir dir_;
    FakeDesktop ws_;
    std::unique_ptr<TextList> startlist_ = std::make_unique<TextList>();
    TextList backdroplist_;
    RecordingBoxes boxes_;
};

TEST_F(Startup, StartsEveryLineWholeAndMinimized) {
    // The prefix is 7 characters, so 7 + 248 makes 255, the longest line the reader keeps without
    // cutting.
    const std::string line255 = "/opt/p " + std::string(248, 'a');
    dir_.Write("progl1.dat", "C:\\APPS\\EDIT.EXE C:\\NOTES.TXT\r\n\r\n/usr/bin/xterm -e top \r\n" +
                                 line255 + "\r\n");
    dir_.Write("backdrop.dat", kNineWallpapers);
    Run();
    // The blank second line still counts as an entry and is launched as an empty command, and the
    // trailing space after "top" is kept.
    EXPECT_EQ(ws_.CallsOf("WinExec"),
              (Strings{"WinExec(C:\\APPS\\EDIT.EXE C:\\NOTES.TXT,6)", "WinExec(,6)",
                       "WinExec(/usr/bin/xterm -e top ,6)", "WinExec(" + line255 + ",6)"}));
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(backdroplist_.Count(), 9);
    // Indexes start at 0, so 4 is the fifth line.
    EXPECT_EQ(backdroplist_.Get(4), "/w/5.png");
    EXPECT_EQ(startlist_, nullptr);
}

TEST_F(Startup, EmptyStartListStartsNothing) {
    // An empty file is a valid list of no lines, unlike a missing one, which raises an error.
    dir_.Write("progl1.dat", "");
    dir_.Write("backdrop.dat", kNineWallpapers);
    Run();
    EXPECT_TRUE(ws_.CallsOf("WinExec").empty());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(backdroplist_.Count(), 9);
    EXPECT_EQ(startlist_, nullptr);
}

TEST_F(Startup, FirstFailureShowsOneBoxAndStopsTheList) {
    dir_.Write("progl1.dat", "good1\r\nmissing\r\nalso-bad\r\ngood2\r\n");
    dir_.Write("backdrop.dat", kNineWallpapers);
    ws_.ScriptWinExec("missing", 2);
    // This result must never be used: reaching it would log a third launch and show a second box.
    ws_.ScriptWinExec("also-bad", 3);
    Run();
    EXPECT_EQ(ws_.CallsOf("WinExec"), (Strings{"WinExec(good1,6)", "WinExec(missing,6)"}));
    EXPECT_EQ(boxes_.shown, Strings{"message:File was not found."});
    // The list is released even when a launch fails partway through.
    EXPECT_EQ(startlist_, nullptr);
}

TEST_F(Startup, MissingFileRaisesAndStartsNothing) {
    const struct {
        const char* name;
        bool hasStartList;
        bool hasBackdrop;
        const char* failing;
    } cases[] = {
        {"no progl1.dat", false, true, "progl1.dat"},
        {"no backdrop.dat", true, false, "backdrop.dat"},
    };
    // Each case builds its own folder, desktop and boxes, so nothing recorded in one can satisfy
    // or spoil the checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeDesktop ws;
        RecordingBoxes boxes;
        auto startlist = std::make_unique<TextList>();
        // The marker line would disappear if a failed start replaced the list's contents.
        TextList backdrop({"before"});
        if (c.hasStartList) {
            dir.Write("progl1.dat", "prog\r\n");
        }
        if (c.hasBackdrop) {
            dir.Write("backdrop.dat", kNineWallpapers);
        }
        try {
            RunStartup(ws, dir.Prefix(), startlist, backdrop, boxes);
            FAIL() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.File(c.failing));
        }
        EXPECT_TRUE(ws.CallsOf("WinExec").empty());
        EXPECT_TRUE(boxes.shown.empty());                   // the caller's error box reports it
        EXPECT_EQ(backdrop.ToVector(), Strings{"before"});  // never read, or unreadable
        ASSERT_NE(startlist, nullptr);                      // stays behind unused
        // With backdrop.dat missing, the one line of progl1.dat is already loaded, yet nothing has
        // been launched: both files are read before the first program starts.
        EXPECT_EQ(startlist->Count(), c.hasStartList ? 1 : 0);
    }
}

TEST(WinExecErrorMessage, EveryCodeBelow32) {
    const std::vector<std::pair<unsigned, std::string>> known = {
        {0, "System was out of memory, executable file was corrupt, or relocations were invalid."},
        {2, "File was not found."},
        {3, "Path was not found."},
        {5,
         "Attempt was made to dynamically link to a task, or there was a \r\nsharing or "
         "network-protection error."},
        {6, "Library required separate data segments for each task."},
        {8, "There was insufficient memory to start the application."},
        {10, "Windows version was incorrect."},
        {11,
         "Executable file was invalid. Either it was not a Windows \r\n application or there "
         "was an error in the .EXE image."},
        {12, "Application was designed for a different operating system."},
        {13, "Application was designed for MS-DOS 4.0."},
        {14, "Type of executable file was unknown."},
        {15,
         "Attempt was made to load a real-mode application (developed \r\nfor an earlier "
         "version of Windows)."},
        {16,
         "Attempt was made to load a second instance of an executable \r\nfile containing "
         "multiple data segments that were not marked read-only."},
        {19,
         "Attempt was made to load a compressed executable file. \r\nThe file must be "
         "decompressed before it can be loaded."},
        {20,
         "Dynamic-link library (DLL) file was invalid. One of the \r\nDLLs required to run this "
         "application was corrupt."},
        {21, "Application requires 32-bit extensions."},
    };
    for (unsigned code = 0; code < 32; ++code) {
        // Codes absent from the table, such as 1, 4 or 22, must give this fallback.
        std::string expected = "Unknown Error";
        for (const auto& [k, text] : known) {
            if (k == code) {
                expected = text;
            }
        }
        EXPECT_EQ(WinExecErrorMessage(code), expected) << code;
    }
    // 32 is the first code that means success, so from there on the message is empty.
    for (unsigned started : {32u, 33u, 65535u}) {
        EXPECT_TRUE(WinExecErrorMessage(started).empty()) << started;
    }
}

TEST_F(Startup, UnknownCodesReachTheBox) {
    dir_.Write("progl1.dat", "p\r\n");
    dir_.Write("backdrop.dat", kNineWallpapers);
    // 22 has no text of its own, so the failure must still show a box, with the fallback message.
    ws_.ScriptWinExec("p", 22);
    Run();
    EXPECT_EQ(boxes_.shown, Strings{"message:Unknown Error"});
}

}  // namespace
}  // namespace tav
