// The per-screen wallpaper and the screen-saver command.
#include "settings/wallpaper.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
using Strings = std::vector<std::string>;

// Fixture for setting one screen's wallpaper. Each test gets a new fake desktop, five backdrop
// lines and boxes that record messages instead of showing them. Set runs the call with a message
// step that copies the list of calls made so far, so a test can tell what came before that step.
class Wallpaper : public ::testing::Test {
  protected:
    // The message step records which window-system calls had been made when it ran.
    void Set(int index) {
        SetScreenWallpaper(
            ws_, backdrop_, index, [this] { callsAtMessageStep_.push_back(ws_.Calls()); }, boxes_);
    }

    FakeDesktop ws_;
    // Five lines for indexes 0 to 4, so index 5 is the first without one. The last has blanks at
    // both ends and inside, to show that a line is not trimmed on its way.
    TextList backdrop_{{"(None)", "/w/2.png", "/w/broken.png", "(None)", " /w/5 blank.png "}};
    RecordingBoxes boxes_;
    std::vector<Strings> callsAtMessageStep_;
};

TEST_F(Wallpaper, HandsTheLineOverUnchangedThenProcessesMessages) {
    const struct {
        int index;
        std::string call;
    } cases[] = {
        {0, "SystemParametersInfo(20,0,(None),0)"},
        {1, "SystemParametersInfo(20,0,/w/2.png,0)"},
        {4, "SystemParametersInfo(20,0, /w/5 blank.png ,0)"},
    };
    for (const auto& c : cases) {
        // The rows share one fixture, so the records of the row before must go first.
        callsAtMessageStep_.clear();
        ws_.ClearCalls();
        Set(c.index);
        // Exactly one snapshot holding exactly one call: the step ran once, after the wallpaper
        // was handed over. The next check shows that no call followed it.
        EXPECT_EQ(callsAtMessageStep_, std::vector<Strings>{{c.call}});
        EXPECT_EQ(ws_.Calls(), Strings{c.call});
        EXPECT_EQ(ws_.Wallpaper(), backdrop_.Get(c.index));
        EXPECT_TRUE(boxes_.shown.empty());
    }
}

TEST_F(Wallpaper, RefusedWallpaperIsReportedAfterTheMessageStep) {
    // Makes the fake desktop answer 0, a refusal, for this one path.
    ws_.ScriptWallpaper("/w/broken.png", 0);
    // The step writes into the same list as the message boxes, so a single comparison gives the
    // order of both.
    SetScreenWallpaper(
        ws_, backdrop_, 2, [this] { boxes_.shown.push_back("process messages"); }, boxes_);
    EXPECT_EQ(boxes_.shown,
              (Strings{"process messages", "message:Background could not be changed"}));
}

TEST_F(Wallpaper, MissingLineRaisesBeforeAnythingHappens) {
    // Screens 6 to 9, the indexes past the five lines. The line must be fetched before anything
    // else, or a call or a message step would be on record when the error arrives.
    for (int index : {5, 6, 7, 8}) {
        ws_.ClearCalls();
        try {
            Set(index);
            FAIL() << "no error for screen " << index + 1;
        } catch (const ListError& e) {
            EXPECT_STREQ(e.what(), "List index out of bounds");
        }
        EXPECT_TRUE(ws_.Calls().empty());
        EXPECT_TRUE(callsAtMessageStep_.empty());
        EXPECT_TRUE(boxes_.shown.empty());
    }
}

// A backdrop.dat of five lines read by the start-up step: screens 1 to 5 work, 6 to 9 raise.
TEST(WallpaperFromStartup, FiveLineBackdropFile) {
    TempDir dir;
    dir.Write("progl1.dat", "");
    dir.Write("backdrop.dat", "(None)\r\n/w/2.png\r\n/w/3.png\r\n/w/4.png\r\n/w/5.png\r\n");
    FakeDesktop ws;
    RecordingBoxes boxes;
    auto startlist = std::make_unique<TextList>();
    TextList backdrop;
    RunStartup(ws, dir.Prefix(), startlist, backdrop, boxes);
    for (int index = 0; index < 9; ++index) {
        if (index < 5) {
            // No message step is given here, and the call has to work without one.
            EXPECT_NO_THROW(SetScreenWallpaper(ws, backdrop, index, {}, boxes)) << index;
        } else {
            EXPECT_THROW(SetScreenWallpaper(ws, backdrop, index, {}, boxes), ListError) << index;
        }
    }
    // Index 4 was the last to succeed; the four calls that raised after it left the wallpaper
    // alone.
    EXPECT_EQ(ws.Wallpaper(), "/w/5.png");
    EXPECT_TRUE(boxes.shown.empty());
}

// Fixture for the screen-saver command, with a folder of real files as the settings prefix. The
// list starts with a stale line: were it ever used, a start would be recorded where none is
// expected.
class ScreenSaver : public ::testing::Test {
  protected:
    void Run() { RunScreenSaver(ws_, dir_.Prefix(), ssrunlist_, boxes_); }

    TempDir dir_;
    FakeDesktop ws_;
    TextList ssrunlist_{{"stale line"}};
    RecordingBoxes boxes_;
};

TEST_F(ScreenSaver, NotConfigured) {
    const struct {
        const char* name;
        std::optional<std::string> file;  // none: no scrsve.dat at all
    } cases[] = {
        {"no file", std::nullopt},
        {"0 bytes", ""},
        {"line too long", std::string(5000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the folder, so the file of the row before has to go; removing one that is
        // not there is no error.
        std::filesystem::remove(dir_.File("scrsve.dat"));
        if (c.file) {
            dir_.Write("scrsve.dat", *c.file);
        }
        boxes_.shown.clear();
        Run();
        EXPECT_TRUE(ws_.CallsOf("WinExec").empty());
        // A missing file, an empty one and one that fails to load all end in the same message, and
        // no error reaches the caller.
        EXPECT_EQ(boxes_.shown,
                  Strings{"message:Screen saver not configured. Please do this first"});
        EXPECT_EQ(dir_.Exists("scrsve.dat"), c.file.has_value());  // a reader creates nothing
    }
}

TEST_F(ScreenSaver, StartsOnlyTheFirstLine) {
    dir_.Write("scrsve.dat", "C:\\WINDOWS\\SYSTEM\\FLYING.SCR\r\n/other/saver.scr\r\n");
    Run();
    EXPECT_EQ(ws_.CallsOf("WinExec"), Strings{"WinExec(start C:\\WINDOWS\\SYSTEM\\FLYING.SCR,6)"});
    EXPECT_TRUE(boxes_.shown.empty());
    // Both lines are loaded although only the first is started; a count of 3 would mean that the
    // stale line had stayed.
    EXPECT_EQ(ssrunlist_.Count(), 2);  // the earlier lines were replaced

    // A hand edit takes effect at the next command; the command is cut at 255 characters.
    const std::string longPath = "/s/" + std::string(260, 'p');
    dir_.Write("scrsve.dat", longPath + "\n");
    ws_.ClearCalls();
    Run();
    EXPECT_EQ(ws_.CallsOf("WinExec"),
              Strings{"WinExec(" + ("start " + longPath).substr(0, 255) + ",6)"});
}

TEST_F(ScreenSaver, FailedStartSaysTheSaverDoesNotExist) {
    dir_.Write("scrsve.dat", "/gone/saver.scr\r\n");
    // WinExec reports success with a value above 31, so 31 is the highest failure and the 32
    // scripted below the lowest success.
    for (unsigned code : {0u, 2u, 31u}) {
        boxes_.shown.clear();
        ws_.ScriptWinExec("start /gone/saver.scr", code);
        Run();
        EXPECT_EQ(boxes_.shown,
                  Strings{"message:Screen Saver Does Not Exist. Please Configure First"})
            << code;
    }
    boxes_.shown.clear();
    ws_.ScriptWinExec("start /gone/saver.scr", 32);
    Run();
    EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
}  // namespace tav
