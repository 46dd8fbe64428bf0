// The note of the window managers the user has been told about, in tavrinth.conf: the `warned`
// line added to whatever the user's file holds, and read back at the next start.
#include "settings/toldmanagers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settingstestutil.h"

namespace tav {
namespace {

using Names = std::vector<std::string>;

TEST(ToldManagers, TheWarnedLineIsAddedAndTheRestOfTheFileKept) {
    struct Case {
        const char* what;
        const char* before;
        const char* manager;
        const char* after;
        Names readBack;  // what the reader finds in `after`
    };
    // A new line goes directly below its section's header and takes the file's line ends; a
    // missing section is added at the end, after an empty line if the file holds anything. A line
    // that gets a name is written anew, so "  Warned =compiz,dwm " becomes "warned = compiz, dwm,
    // xmonad". As commas separate the names, a comma inside a name turns into a blank, and with
    // the blank already after it two stand there.
    const Case cases[] = {
        {"no file yet", "", "compiz", "[window-manager]\nwarned = compiz\n", {"compiz"}},
        {"other sections, no line end at the end",
         "[keys]\nshow-screen-1 = F1",
         "dwm",
         "[keys]\nshow-screen-1 = F1\n\n[window-manager]\nwarned = dwm\n",
         {"dwm"}},
        {"the section without the line, CR LF kept",
         "; mine\r\n[Window-Manager]\r\nhide = move\r\n[keys]\r\n",
         "dwm",
         "; mine\r\n[Window-Manager]\r\nwarned = dwm\r\nhide = move\r\n[keys]\r\n",
         {"dwm"}},
        {"a name added to the list",
         "[window-manager]\n  Warned =compiz,dwm \nhide = auto\n",
         "xmonad",
         "[window-manager]\nwarned = compiz, dwm, xmonad\nhide = auto\n",
         {"compiz", "dwm", "xmonad"}},
        {"a name the list holds",
         "[window-manager]\nwarned = compiz, dwm\n",
         "dwm",
         "[window-manager]\nwarned = compiz, dwm\n",
         {"compiz", "dwm"}},
        {"the line of another section is not the one",
         "[keys]\nwarned = x\n[window-manager]\nhide = auto\n",
         "dwm",
         "[keys]\nwarned = x\n[window-manager]\nwarned = dwm\nhide = auto\n",
         {"dwm"}},
        {"the later of two lines is the one read",
         "[window-manager]\nwarned = a\n[window-manager]\nwarned = b\n",
         "c",
         "[window-manager]\nwarned = a\n[window-manager]\nwarned = b, c\n",
         {"b", "c"}},
        {"a comma in a name",
         "",
         "Window Maker, 0.95",
         "[window-manager]\nwarned = Window Maker  0.95\n",
         {"Window Maker  0.95"}},
    };
    for (const Case& c : cases) {
        const std::string after = WithWarnedManager(c.before, c.manager);
        EXPECT_EQ(after, c.after) << c.what;
        // Reads the text just made with the real reader, so the written form and the read form
        // cannot drift apart unnoticed.
        EXPECT_EQ(WarnedManagers(ParseIni(after)), c.readBack) << c.what;
    }
}

TEST(ToldManagers, TheNoteOutlivesTheRunAndKeepsTheUsersEdits) {
    testing::TempDir dir;
    const std::string path = dir.File("tavrinth.conf");
    {
        // This object is gone at the end of the block, so the next one can know the name only from
        // the file.
        ConfToldManagers told(path);
        EXPECT_FALSE(told.Told("compiz"));
        told.NoteTold("compiz");
        EXPECT_TRUE(told.Told("compiz"));
        EXPECT_TRUE(told.LastNoteSaved());
    }
    // The user edits the file while the next run goes on; its note keeps the edit.
    ConfToldManagers next(path);
    EXPECT_TRUE(next.Told("compiz"));
    EXPECT_FALSE(next.Told("dwm"));
    // Written after "next" was constructed. The note must therefore start from the file as it is
    // now; text kept from the construction would lose the "hide" line and the CR LF line ends.
    dir.Write("tavrinth.conf", "[window-manager]\r\nwarned = compiz\r\nhide = move\r\n");
    next.NoteTold("dwm");
    EXPECT_EQ(dir.Read("tavrinth.conf"),
              "[window-manager]\r\nwarned = compiz, dwm\r\nhide = move\r\n");
    // A third object proves that the second name reached the file and not just the memory of
    // "next".
    EXPECT_EQ(ConfToldManagers(path).Told("dwm"), true);
}

TEST(ToldManagers, ANoteThatCannotBeSavedHoldsForTheRun) {
    testing::TempDir dir;
    // A folder where the file should be: nothing can be saved there.
    std::filesystem::create_directory(dir.File("tavrinth.conf"));
    ConfToldManagers told(dir.File("tavrinth.conf"));
    // The failure is not thrown: it shows only in LastNoteSaved, and the name counts as told for
    // as long as this object lives.
    told.NoteTold("compiz");
    EXPECT_FALSE(told.LastNoteSaved());
    EXPECT_TRUE(told.Told("compiz"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("tavrinth.conf")));
    // The one entry is the folder made above, so the failed save left no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Prefix()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace tav
