// The file pickers' filters: how filter texts split, which files each pattern lets through, and
// the Qt picker as the user meets it (filter texts shown as written, the chosen file returned).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "settings/configdialogs.h"

namespace tav {
namespace {

// The bar is the only separator, so a text may hold its own pattern in brackets and still come out
// whole. Pieces are taken two at a time: the third piece of the last sample has no pattern after
// it and is dropped, which leaves one pair.
TEST(PickerFilter, SplitsIntoTextAndPatternPairs) {
    const auto pairs = ParsePickerFilter("Program Files (*.exe)|*.exe|All files (*.*)|*.*");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].text, "Program Files (*.exe)");
    EXPECT_EQ(pairs[0].pattern, "*.exe");
    EXPECT_EQ(pairs[1].text, "All files (*.*)");
    EXPECT_EQ(pairs[1].pattern, "*.*");
    EXPECT_TRUE(ParsePickerFilter("").empty());
    EXPECT_EQ(ParsePickerFilter("Text only|*.txt|dangling").size(), 1u);
}

// Each test gets a fresh temporary folder with five one-byte files, of which only xterm carries an
// execute permission.
class PickerFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Make("xterm", true);
        Make("notes", false);
        Make("SAVER.SCR", false);
        Make("back.bmp", false);
        Make("run.exe", false);  // a name alone does not make a program here
    }
    // An ASSERT in here returns from Make alone, but googletest also sees the fatal failure once
    // SetUp ends and skips the test body.
    void Make(const char* name, bool executable) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            p |= QFile::ExeOwner;
        }
        // This replaces the whole permission set, so a file has the execute bit only when the
        // caller asked for it.
        file.setPermissions(p);
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
};

TEST_F(PickerFiles, PatternsLetThroughTheRightFiles) {
    struct Case {
        const char* pattern;
        const char* file;
        bool accepted;
    };
    // The *.exe rows go by permission and not by name: xterm passes, run.exe does not. SAVER.SCR
    // passing *.scr shows that case is ignored.
    const Case cases[] = {
        {"*.exe", "xterm", true},     {"*.exe", "notes", false},   {"*.exe", "run.exe", false},
        {"*.*", "notes", true},       {"*.*", "xterm", true},      {"*.scr", "SAVER.SCR", true},
        {"*.scr", "back.bmp", false}, {"*.bmp", "back.bmp", true}, {"*.bmp", "notes", false},
        {"*.bmp", ".", true},  // folders always, to walk into them
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickerPatternAccepts(c.pattern, QFileInfo(Path(c.file))), c.accepted)
            << c.pattern << " " << c.file;
    }
}

TEST_F(PickerFiles, QtPickerShowsTheFilterTextsAndReturnsTheChosenFile) {
    FilePicker picker{"FileOpenDialog1",
                      "Add file to run on startup...",
                      "Program Files (*.exe)|*.exe|All files (*.*)|*.*",
                      "",
                      dir_.path().toStdString(),
                      ""};
    QStringList shownFilters;
    QString title;
    // Queued before OpenFile because that call blocks until the dialog closes; the timer fires
    // inside the dialog's own event loop, while the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count(); ++i) {
                shownFilters << combo->itemText(i);
            }
        }
        dialog->selectFile(Path("xterm"));
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QtConfigDialogs pieces;
    const std::optional<std::string> chosen = pieces.OpenFile(picker);
    EXPECT_EQ(title.toStdString(), "Add file to run on startup...");
    EXPECT_EQ(shownFilters, (QStringList{QStringLiteral("Program Files (*.exe)"),
                                         QStringLiteral("All files (*.*)")}));
    EXPECT_EQ(chosen, Path("xterm").toStdString());
}

}  // namespace
}  // namespace tav
