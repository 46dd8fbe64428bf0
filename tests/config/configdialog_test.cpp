// The configuration dialog over real settings files in a temporary folder, with FakeDesktop as
// the window system and recorded answers for its pickers, input query and boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "engine/winsys/fakedesktop.h"
#include "scaling/resfix.h"
#include "settings/config.h"
#include "tests/config/recorder.h"
#include "tests/settings/smallfs.h"

namespace tav::test {
namespace {

// Drives TConfigDialog by clicking its named widgets, then checks the lists it shows, the boxes it
// raised and the bytes on disk. The fixture joins a temporary folder, a FakeDesktop that reports
// this folder as the windows directory, and a Recorder whose `files` and `params` answers must be
// queued before the click that uses them. One dialog lives through several Open calls, so tests
// can see what survives hiding; dialog_.reset() is how a test starts over with a new one.
const std::string kNoScreenSaver =
    "You haven't yet configured a screensaver to run.\r\nPlease use the configuration option "
    "from the Tavrinth menu.";

// The bytes of backdrop.dat for `count` screens without a wallpaper. Tests that set one line use a
// smaller count for the rest, so that the file still has nine lines.
std::string NoneLines(int count = 9) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "(None)\r\n";
    }
    return bytes;
}

class ConfigDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        // Set before a dialog exists, because each owner works out its settings prefix once and
        // keeps that copy.
        desktop_.SetWindowsDirectory(folder_);
    }

    // Built on first use, so a test can write its files or change the windows directory
    // beforehand. After dialog_.reset() the next call builds a new dialog with the same desktop
    // and recorder.
    TConfigDialog& Dialog() {
        if (!dialog_) {
            dialog_ = std::make_unique<TConfigDialog>(nullptr, desktop_, boxes_);
        }
        return *dialog_;
    }
    // The pager's configure command.
    void Open() { Dialog().Present(); }

    std::string FilePath(const std::string& name) const { return folder_ + "/" + name; }
    // Opening with WriteOnly empties an existing file, so this replaces its content. Without the
    // Text flag the bytes go out untranslated and CR LF stays as given.
    void WriteFile(const std::string& name, const std::string& bytes) {
        QFile file(QString::fromStdString(FilePath(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // nullopt means the file cannot be opened, while an empty string means it is there with no
    // bytes. Tests rely on that difference to tell "never written" from "written empty".
    std::optional<std::string> ReadFile(const std::string& name) const {
        QFile file(QString::fromStdString(FilePath(name)));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return file.readAll().toStdString();
    }

    template <class W = QAbstractButton>
    W* Find(const char* name) {
        // findChild matches the class as well as the object name. EXPECT is used because ASSERT
        // cannot leave a function that returns a value; callers may therefore get null.
        W* widget = Dialog().findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // click() works on a hidden dialog too, and does nothing when the button is disabled.
    void Click(const char* name) {
        if (auto* button = Find(name)) {
            button->click();
        }
    }
    std::vector<std::string> Shown(const char* list) {
        std::vector<std::string> lines;
        if (auto* widget = Find<QListWidget>(list)) {
            for (int i = 0; i < widget->count(); ++i) {
                lines.push_back(widget->item(i)->text().toStdString());
            }
        }
        return lines;
    }
    void Select(int row) { Find<QListWidget>("ProgList")->setCurrentRow(row); }

    QTemporaryDir dir_;
    std::string folder_;
    FakeDesktop desktop_;
    Recorder boxes_;
    // Declared last, so it is destroyed first, while the desktop and the recorder it was built
    // with still exist.
    std::unique_ptr<TConfigDialog> dialog_;
};

// Only Dialog() is reached here, never Open, so the checks see the layout as constructed, before
// any showing.
TEST_F(ConfigDialogTest, ControlsStandWherePlaced) {
    struct Control {
        const char* name;
        const char* parent;
        QRect place;  // an empty size: only the position is fixed (labels)
        // nullptr for the lists and the memo; only the button and label branches below read this
        // field.
        const char* text;
        const char* hint;
    };
    const Control controls[] = {
        {"Label1", "StartupPage", {24, 8, 0, 0}, "Programs to run on startup", ""},
        {"ProgList", "StartupPage", {24, 32, 373, 65}, nullptr, ""},
        {"AddBtn",
         "StartupPage",
         {24, 108, 89, 33},
         "&Add",
         "Add a program to run on startup to the selected group"},
        {"RemBtn",
         "StartupPage",
         {121, 108, 89, 33},
         "&Remove",
         "Remove a program from the selected group"},
        {"ParamBtn",
         "StartupPage",
         {220, 107, 81, 33},
         "&Params",
         "Add parameters to selected program"},
        {"BitBtn1", "StartupPage", {308, 107, 89, 33}, "&Clear", ""},
        {"sslabel", "MiscPage", {20, 12, 0, 0}, "Screen Saver", ""},
        {"SSList", "MiscPage", {20, 33, 317, 18}, nullptr, ""},
        {"BitBtn2", "MiscPage", {20, 60, 97, 21}, "&Change...", ""},
        {"C1Btn", "MiscPage", {52, 100, 25, 25}, "1", "Select Background for Region "},
        {"C2Btn", "MiscPage", {80, 100, 25, 25}, "2", "Select Background for Region 2"},
        {"C3Btn", "MiscPage", {108, 100, 25, 25}, "3", "Select Background for Region 3"},
        {"C4Btn", "MiscPage", {52, 128, 25, 25}, "4", "Select Background for Region 4"},
        {"C5Btn", "MiscPage", {80, 128, 25, 25}, "5", "Select Background for Region 5"},
        {"C6Btn", "MiscPage", {108, 128, 25, 25}, "6", "Select Background for Region 6"},
        {"C7Btn", "MiscPage", {52, 156, 25, 25}, "7", "Select Background for Region 7"},
        {"C8Btn", "MiscPage", {80, 156, 25, 25}, "8", "Select Background for Region 8"},
        {"C9Btn", "MiscPage", {108, 156, 25, 25}, "9", "Select Background for Region 9"},
        {"InstructMemo", "MiscPage", {152, 88, 189, 101}, nullptr, ""},
        {"ApplyBtn", "ConfigDialog", {40, 226, 77, 27}, "Appl&y", ""},
        {"CancelBtn", "ConfigDialog", {124, 226, 77, 27}, "Cl&ose", ""},
        {"HelpBtn", "ConfigDialog", {212, 226, 77, 27}, "&Help", ""},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = Find<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), c.parent);
        if (c.place.isEmpty()) {
            EXPECT_EQ(widget->pos(), c.place.topLeft());
        } else {
            // geometry() is relative to the parent widget, so the places of controls on a page are
            // counted from that page's corner, not the dialog's.
            EXPECT_EQ(widget->geometry(), c.place);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // text() returns the mnemonic marker as well, which is why the table spells "&Add" and
            // "Appl&y".
            EXPECT_EQ(button->text().toStdString(), c.text);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text().toStdString(), c.text);
        }
        EXPECT_EQ(widget->toolTip().toStdString(), c.hint);
    }
    for (const char* name : {"ApplyBtn", "CancelBtn", "HelpBtn"}) {
        EXPECT_TRUE(Find<QWidget>(name)->font().bold()) << name;
        EXPECT_EQ(Find<QWidget>(name)->font().pointSize(), 8) << name;
    }
    // The line breaks are part of the stored text, not wrapping done by the widget, so they are
    // compared too, as are the trailing blanks.
    EXPECT_EQ(Find<QPlainTextEdit>("InstructMemo")->toPlainText().toStdString(),
              "These buttons correspond to \nthe buttons on the desktop \npanel. Please click "
              "each one \nand select the appropriate \nwallpaper  ");
    EXPECT_FALSE(Find<QPlainTextEdit>("InstructMemo")->isEnabled());

    TConfigDialog& dialog = Dialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Tavrinth Configuration");
    EXPECT_EQ(dialog.size(), QSize(427, 287));
    EXPECT_EQ(dialog.pos(), QPoint(300, 189));
    const Qt::WindowFlags flags = dialog.windowFlags();
    // The mask joins the hints with "or", so a single one of them being set makes the check fail.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    EXPECT_FALSE(dialog.isModal());
    ASSERT_NE(dialog.ResolutionFix1(), nullptr);
    EXPECT_EQ(dialog.ResolutionFix1()->objectName().toStdString(), "ResolutionFix1");
    EXPECT_EQ(dialog.ResolutionFix1()->DesignRes(), 120);

    auto* notebook = Find<QTabWidget>("TabbedNotebook1");
    ASSERT_EQ(notebook->count(), 2);
    EXPECT_EQ(notebook->tabText(0).toStdString(), "Startup");
    EXPECT_EQ(notebook->tabText(1).toStdString(), "Misc.");
    EXPECT_EQ(notebook->geometry(), QRect(0, 0, 427, 287));
    EXPECT_EQ(notebook->currentIndex(), 0);
}

TEST_F(ConfigDialogTest, FocusStartsOnApplyAndTheChosenPageStays) {
    Open();
    // focusWidget() names the child that last took the focus inside the dialog, even if the window
    // itself is not active, so the check does not depend on a window manager.
    EXPECT_EQ(Dialog().focusWidget(), Find<QWidget>("ApplyBtn"));
    auto* notebook = Find<QTabWidget>("TabbedNotebook1");
    notebook->setCurrentIndex(1);
    Click("CancelBtn");
    EXPECT_TRUE(Dialog().isHidden());
    Open();
    // The page survives because closing only hides the dialog: the same object is shown again.
    EXPECT_EQ(notebook->currentIndex(), 1);
}

TEST_F(ConfigDialogTest, FirstUseShowsOneMessageAndApplyWritesEmptyFiles) {
    Open();
    // Of the files absent at this point, only the screen saver's gives a message.
    EXPECT_EQ(boxes_.messages, std::vector<std::string>{kNoScreenSaver});
    EXPECT_TRUE(Shown("ProgList").empty());
    EXPECT_TRUE(Shown("SSList").empty());
    EXPECT_FALSE(ReadFile("progl1.dat"));  // showing never creates a file

    Click("ApplyBtn");
    EXPECT_TRUE(boxes_.errors.empty());
    EXPECT_EQ(ReadFile("progl1.dat"), "");
    EXPECT_EQ(ReadFile("scrsve.dat"), "");
    // The backdrop file differs from the other two: with nothing chosen it still gets a "(None)"
    // line for each of the nine screens, not zero bytes.
    EXPECT_EQ(ReadFile("backdrop.dat"), NoneLines());
    EXPECT_TRUE(Dialog().isVisible());
    // Still the one message from opening; Apply added none.
    EXPECT_EQ(boxes_.messages.size(), 1u);
}

TEST_F(ConfigDialogTest, ParamsAppendABlankAndTheTextToTheSelectedLine) {
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> answers;
        std::string line;
    };
    const std::string program = "C:\\APPS\\EDIT.EXE";
    // The program is 16 characters long and the joining blank makes 17, so in the last case 255 -
    // 17 = 238 of the 300 typed characters remain. In "twice" the second text is appended to the
    // result of the first.
    const std::vector<Case> cases = {
        {"text", {"/n"}, program + " /n"},
        {"empty text", {""}, program + " "},
        {"twice", {"/a", "/b c"}, program + " /a /b c"},
        {"cancelled", {std::nullopt}, program},
        {"cut at 255", {std::string(300, 'x')}, program + " " + std::string(255 - 17, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own dialog and recorder; otherwise the query count and the program
        // list would carry over from the case before.
        dialog_.reset();
        boxes_ = Recorder{};
        // An existing file, even an empty one, keeps the message about an unconfigured screen
        // saver away.
        WriteFile("scrsve.dat", "");
        // The previous case's Apply wrote this file, and its line would be loaded ahead of the new
        // program.
        QFile::remove(QString::fromStdString(FilePath("progl1.dat")));
        Open();
        boxes_.files.push_back(program);
        Click("AddBtn");
        ASSERT_EQ(Shown("ProgList"), std::vector<std::string>{program});
        for (const auto& answer : c.answers) {
            // Params acts on the selected line only, so the row is chosen again before every
            // press.
            Select(0);
            boxes_.params.push_back(answer);
            Click("ParamBtn");
        }
        ASSERT_EQ(boxes_.queries.size(), c.answers.size());
        EXPECT_EQ(boxes_.queries[0].caption, "Parameters for Program");
        EXPECT_EQ(boxes_.queries[0].prompt, "Enter Parameters");
        EXPECT_EQ(boxes_.queries[0].text, "");
        EXPECT_EQ(boxes_.queries[0].maxLength, 255);
        Click("ApplyBtn");
        EXPECT_EQ(ReadFile("progl1.dat"), c.line + "\r\n");
    }
}

TEST_F(ConfigDialogTest, RemoveAndParamsNeedASelectedLine) {
    WriteFile("progl1.dat", "one\r\ntwo\r\nthree\r\n");
    WriteFile("scrsve.dat", "");
    Open();
    Click("RemBtn");
    Click("ParamBtn");
    EXPECT_TRUE(boxes_.queries.empty());
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"one", "two", "three"}));

    // Rows count from 0, so this picks "two".
    Select(1);
    Click("RemBtn");
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"one", "three"}));
    // A second press has no selected line to take: "three" stays.
    Click("RemBtn");
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"one", "three"}));

    // BitBtn1 is the Clear button. It needs no selection and empties only the list; the file
    // follows at Apply.
    Click("BitBtn1");
    EXPECT_TRUE(Shown("ProgList").empty());
    Click("ApplyBtn");
    EXPECT_EQ(ReadFile("progl1.dat"), "");
    EXPECT_TRUE(boxes_.errors.empty());
}

TEST_F(ConfigDialogTest, CancelledPickersChangeNothing) {
    WriteFile("progl1.dat", "prog\r\n");
    WriteFile("scrsve.dat", "saver.scr\r\n");
    Open();
    for (const char* button : {"AddBtn", "BitBtn2", "C3Btn"}) {
        // A nullopt answer stands for a cancelled picker; one is queued for each press.
        boxes_.files.push_back(std::nullopt);
        Click(button);
    }
    // Shows that all three buttons did open a picker, so the unchanged files below result from
    // cancelling and not from presses that did nothing.
    EXPECT_EQ(boxes_.pickers.size(), 3u);
    Click("ApplyBtn");
    EXPECT_EQ(ReadFile("progl1.dat"), "prog\r\n");
    EXPECT_EQ(ReadFile("scrsve.dat"), "saver.scr\r\n");
    EXPECT_EQ(ReadFile("backdrop.dat"), NoneLines());
}

TEST_F(ConfigDialogTest, PickersOpenWithTheirSettingsAndTheFileReturnedLast) {
    WriteFile("scrsve.dat", "old.scr\r\nsecond line\r\n");
    Open();
    EXPECT_EQ(Shown("SSList"), (std::vector<std::string>{"old.scr", "second line"}));
    // Answers are taken in order of the presses: two for the screen saver, one for the program,
    // one for region 9.
    boxes_.files = {"/s/first.scr", "/s/second.scr", "/a/edit", "/b/back.bmp"};
    Click("BitBtn2");
    Click("BitBtn2");
    // A chosen saver replaces the whole list: both lines read from the file and the first pick are
    // gone.
    EXPECT_EQ(Shown("SSList"), std::vector<std::string>{"/s/second.scr"});
    Click("AddBtn");
    Click("C9Btn");

    ASSERT_EQ(boxes_.pickers.size(), 4u);
    const FilePicker& saver = boxes_.pickers[0];
    EXPECT_EQ(saver.name, "ScreenSaveOpenDialog1");
    EXPECT_EQ(saver.title, "Screen Saver to run");
    EXPECT_EQ(saver.filter,
              "Screen Saver Files (*.scr)|*.scr|Program Files (*.exe)|*.exe|All files (*.*)|*.*");
    EXPECT_EQ(saver.defaultExt, "");
    EXPECT_EQ(saver.initialDir, folder_ + "/system");
    EXPECT_EQ(saver.fileName, "");
    // The second saver picker starts from the first one's answer, whereas the first started with
    // no name although the list already showed "old.scr".
    EXPECT_EQ(boxes_.pickers[1].fileName, "/s/first.scr");

    const FilePicker& program = boxes_.pickers[2];
    EXPECT_EQ(program.name, "FileOpenDialog1");
    EXPECT_EQ(program.title, "Add file to run on startup...");
    EXPECT_EQ(program.filter, "Program Files (*.exe)|*.exe|All files (*.*)|*.*");
    EXPECT_EQ(program.initialDir, "");  // the current folder

    const FilePicker& bitmap = boxes_.pickers[3];
    EXPECT_EQ(bitmap.name, "BackDialog");
    EXPECT_EQ(bitmap.title, "Select a BackGround Bitmap");
    EXPECT_EQ(bitmap.filter, "Bitmap Files (*.bmp)|*.bmp");
    EXPECT_EQ(bitmap.defaultExt, "bmp");
    EXPECT_EQ(bitmap.initialDir, "");

    Click("ApplyBtn");
    EXPECT_EQ(ReadFile("scrsve.dat"), "/s/second.scr\r\n");
    EXPECT_EQ(ReadFile("progl1.dat"), "/a/edit\r\n");
}

TEST_F(ConfigDialogTest, EachRegionButtonWritesItsScreensLine) {
    WriteFile("scrsve.dat", "");
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        // Wallpaper choices stay in a dialog for its whole life, so without a new one the file for
        // region 2 would also hold region 1's bitmap. The new dialog starts from "(None)"
        // everywhere and does not take up the lines its predecessor saved.
        dialog_.reset();
        Open();
        const std::string bitmap = "/pics/screen" + std::to_string(n) + ".bmp";
        boxes_.files.push_back(bitmap);
        Click(("C" + std::to_string(n) + "Btn").c_str());
        Click("ApplyBtn");
        std::string expected;
        for (int k = 1; k <= 9; ++k) {
            // For n = 3 this gives two "(None)" lines, the bitmap, then six more "(None)" lines.
            expected += (k == n ? bitmap : "(None)") + "\r\n";
        }
        EXPECT_EQ(ReadFile("backdrop.dat"), expected);
    }
}

TEST_F(ConfigDialogTest, CloseDropsUnappliedProgramsButKeepsWallpapers) {
    WriteFile("progl1.dat", "stored\r\n");
    WriteFile("scrsve.dat", "stored.scr\r\n");
    // The first line is a marker: if the dialog read this file, the path would turn up again in
    // what Apply writes at the end.
    WriteFile("backdrop.dat", "/never/read.bmp\r\n" + NoneLines(8));
    Open();
    boxes_.files = {"/new/program", "/new/saver.scr", "/new/two.bmp"};
    Click("AddBtn");
    Click("BitBtn2");
    Click("C2Btn");
    Click("CancelBtn");
    EXPECT_TRUE(Dialog().isHidden());
    // Adding changed the list only; without Apply the file keeps its old line.
    EXPECT_EQ(ReadFile("progl1.dat"), "stored\r\n");

    Open();
    // Showing the dialog again reloads both lists from disk, which is what discards the unapplied
    // program and saver.
    EXPECT_EQ(Shown("ProgList"), std::vector<std::string>{"stored"});
    EXPECT_EQ(Shown("SSList"), std::vector<std::string>{"stored.scr"});
    Click("ApplyBtn");
    EXPECT_EQ(ReadFile("backdrop.dat"), "(None)\r\n/new/two.bmp\r\n" + NoneLines(7));
}

TEST_F(ConfigDialogTest, EveryShowRereadsTheFilesButBringingToFrontDoesNot) {
    WriteFile("progl1.dat", "first\r\n");
    WriteFile("scrsve.dat", "a.scr\r\n");
    Open();
    WriteFile("progl1.dat", "edited\r\nby hand\r\n");
    Open();  // already shown: only to the front
    EXPECT_EQ(Shown("ProgList"), std::vector<std::string>{"first"});

    // Once the dialog is hidden, the next Open counts as a new showing and reads the files.
    Dialog().hide();
    Open();
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"edited", "by hand"}));

    // Files that can no longer be read leave the lists as they were; only the screen saver's
    // absence is told.
    QFile::remove(QString::fromStdString(FilePath("progl1.dat")));
    QFile::remove(QString::fromStdString(FilePath("scrsve.dat")));
    Dialog().hide();
    Open();
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"edited", "by hand"}));
    EXPECT_EQ(Shown("SSList"), std::vector<std::string>{"a.scr"});
    // The earlier showings found scrsve.dat, so this one message comes from the showing just made.
    EXPECT_EQ(boxes_.messages, std::vector<std::string>{kNoScreenSaver});

    // A file that fails part-way ("Line too long") leaves the list whole as well, not half read.
    WriteFile("progl1.dat", "fresh\r\n" + std::string(5000, 'x') + "\r\n");
    // A short valid line comes before the overlong one in both files, so a half-finished load
    // would show up as "fresh" or "b.scr" in the lists.
    WriteFile("scrsve.dat", "b.scr\r\n" + std::string(5000, 'y') + "\r\n");
    Dialog().hide();
    Open();
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"edited", "by hand"}));
    EXPECT_EQ(Shown("SSList"), std::vector<std::string>{"a.scr"});
    // A screen-saver file that fails part-way gives a message just as an absent one does, which
    // makes the second.
    EXPECT_EQ(boxes_.messages.size(), 2u);
}

TEST_F(ConfigDialogTest, ApplyStopsAtTheFirstFileThatCannotBeWritten) {
    WriteFile("progl1.dat", "old\r\n");
    Open();
    // A folder under the file's name makes the save fail with "Cannot create file". It is made
    // after Open, so it affects only Apply.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("scrsve.dat")));  // cannot be created
    boxes_.files = {"/bin/prog", "/s/x.scr"};
    Click("AddBtn");
    Click("BitBtn2");
    Click("ApplyBtn");

    EXPECT_EQ(boxes_.errors,
              std::vector<std::string>{"Cannot create file " + folder_ + "/scrsve.dat"});
    // Apply writes the programs first, then the screen saver, then the wallpapers. The first save
    // is kept when the second fails, and the third is not attempted.
    EXPECT_EQ(ReadFile("progl1.dat"), "old\r\n/bin/prog\r\n");
    EXPECT_FALSE(ReadFile("backdrop.dat"));
    EXPECT_TRUE(Dialog().isVisible());
    // The lists keep the unsaved choices, so the user can press Apply again once the cause is
    // gone.
    EXPECT_EQ(Shown("ProgList"), (std::vector<std::string>{"old", "/bin/prog"}));
    EXPECT_EQ(Shown("SSList"), std::vector<std::string>{"/s/x.scr"});
}

TEST_F(ConfigDialogTest, ApplyOntoAFullDiskLeavesTheThreeFilesAsTheyWere) {
    tav::testing::SmallFileSystem fs;
    // Without the small file system the disk cannot be filled, so the test is skipped rather than
    // failed.
    if (!fs.Ready()) {
        GTEST_SKIP() << fs.Problem();
    }
    // Both the helpers' folder and the desktop's directory must move before the first Open;
    // otherwise the test would check one folder while the dialog wrote to another.
    folder_ = fs.Path();
    desktop_.SetWindowsDirectory(folder_);
    const std::string programs = "/bin/one\r\n";
    const std::string saver = "/s/old.scr\r\n";
    const std::string backdrop = "/w/a.bmp\r\n" + NoneLines(8);
    WriteFile("progl1.dat", programs);
    WriteFile("scrsve.dat", saver);
    WriteFile("backdrop.dat", backdrop);
    Open();
    boxes_.files = {"/bin/a-longer-program-name", "/s/another.scr"};
    Click("AddBtn");
    Click("BitBtn2");
    // Filled only after the three files are in place and loaded, so that the saves are what runs
    // out of room.
    ASSERT_TRUE(fs.Fill());
    Click("ApplyBtn");

    // There is a single error because Apply stops at the first file, here progl1.dat, and leaves
    // the other two alone.
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"Stream write error"});
    EXPECT_EQ(ReadFile("progl1.dat"), programs);
    EXPECT_EQ(ReadFile("scrsve.dat"), saver);
    EXPECT_EQ(ReadFile("backdrop.dat"), backdrop);
    EXPECT_TRUE(Dialog().isVisible());

    // Once there is room, the same Apply writes all three.
    fs.Empty();
    Click("ApplyBtn");
    // The count is still that of the failed attempt: the second Apply raised no error.
    EXPECT_EQ(boxes_.errors.size(), 1u);
    EXPECT_EQ(ReadFile("progl1.dat"), programs + "/bin/a-longer-program-name\r\n");
    EXPECT_EQ(ReadFile("scrsve.dat"), "/s/another.scr\r\n");
    // The old "/w/a.bmp" line goes, since the dialog does not load backdrop.dat and no region was
    // chosen here.
    EXPECT_EQ(ReadFile("backdrop.dat"), NoneLines());
}

TEST_F(ConfigDialogTest, PathsTooLongToStoreAreRefused) {
    WriteFile("progl1.dat", "");
    WriteFile("scrsve.dat", "");
    Open();
    // The slash and 254 letters make exactly 255 characters, the longest path taken; one more
    // letter gives 256, which is refused.
    const std::string longest = "/" + std::string(254, 'p');
    const std::string tooLong = longest + "q";
    // The first three answers go to the program, saver and region 4 pickers, and the fourth to the
    // second press of Add.
    boxes_.files = {tooLong, tooLong, tooLong, longest};
    Click("AddBtn");
    Click("BitBtn2");
    Click("C4Btn");
    // One refusal per picker. Since scrsve.dat exists, no message from opening is mixed in.
    ASSERT_EQ(boxes_.messages.size(), 3u);
    EXPECT_NE(boxes_.messages[0].find("longer than 255 characters"), std::string::npos);
    EXPECT_NE(boxes_.messages[0].find(tooLong), std::string::npos);
    EXPECT_TRUE(Shown("ProgList").empty());
    EXPECT_TRUE(Shown("SSList").empty());

    Click("AddBtn");  // 255 characters still fit
    Click("ApplyBtn");
    EXPECT_EQ(ReadFile("progl1.dat"), longest + "\r\n");
    EXPECT_EQ(ReadFile("scrsve.dat"), "");
    // Region 4 still has "(None)", so the refused bitmap was not stored.
    EXPECT_EQ(ReadFile("backdrop.dat"), NoneLines());
}

TEST_F(ConfigDialogTest, LinesKeepTheirBytesThroughShowAndApply) {
    // Not valid UTF-8, trailing blank, a tab: all must come back unchanged.
    const std::string bytes = "caf\xe9.exe \r\n\tx y \r\n\r\n";
    WriteFile("progl1.dat", bytes);
    WriteFile("scrsve.dat", "s\xfc.scr\r\n");
    Open();
    // The third line is the empty one between the last two line ends. Only the count is compared,
    // because toStdString gives UTF-8 and could not return the byte e9 as it was.
    EXPECT_EQ(Shown("ProgList").size(), 3u);
    Click("ApplyBtn");
    // Apply without any edit must give back the same bytes, blanks, tab and empty line included.
    EXPECT_EQ(ReadFile("progl1.dat"), bytes);
    EXPECT_EQ(ReadFile("scrsve.dat"), "s\xfc.scr\r\n");
}

TEST_F(ConfigDialogTest, EscapeHidesLikeClose) {
    // Keeps the message about an unconfigured screen saver from appearing, so the message list can
    // be expected empty at the end.
    WriteFile("scrsve.dat", "");
    Open();
    QTest::keyClick(&Dialog(), Qt::Key_Escape);
    EXPECT_TRUE(Dialog().isHidden());
    Click("HelpBtn");  // no help attached: nothing happens
    EXPECT_TRUE(boxes_.messages.empty());
    EXPECT_TRUE(boxes_.errors.empty());
}

}  // namespace
}  // namespace tav::test
