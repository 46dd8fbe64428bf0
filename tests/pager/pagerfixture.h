// A pager on FakeDesktop at 640 by 480 with a settings folder of its own and recorded boxes,
// shared by the pager window's tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/winsys/fakedesktop.h"
#include "pager/main1.h"
#include "tests/support/recordingboxes.h"

namespace tav::test {

// Lets the event loop carry out what the last step queued (a switch's message processing, a
// menu's showing, a focus change).
inline void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// The buttons' captions with the home screen shown: its button marked.
inline const std::vector<std::string> kHomeCaptions = {"1", "2", "3", "4", "X", "6", "7", "8", "9"};

class PagerTest : public ::testing::Test {
  protected:
    static constexpr WindowHandle kEditor = 1001;  // on the home screen
    static constexpr WindowHandle kMail = 1003;    // on screen 3
    static constexpr WindowHandle kFar = 1009;     // out of the layout

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        desk_.SetWindowsDirectory(dir_.path().toStdString());
        WriteSettings("progl1.dat", "");
        // A distinct wallpaper per screen shows which screen a switch put up.
        std::string backdrop;
        for (int screen = 1; screen <= 9; ++screen) {
            backdrop += "wall" + std::to_string(screen) + ".bmp\r\n";
        }
        WriteSettings("backdrop.dat", backdrop);
        desk_.AddWindow(kEditor, "Editor", {100, 50, 500, 400});
        desk_.AddWindow(kMail, "Mail", {1100, -950, 1500, -600});
        desk_.AddWindow(kFar, "Far away", {3000, 3000, 3100, 3100});
    }

    void TearDown() override {
        if (form_) {
            form_->hide();
            form_.reset();
        }
        QApplication::processEvents();
    }

    void WriteSettings(const char* name, const std::string& bytes) {
        QFile file(dir_.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void RemoveSettings(const char* name) {
        QFile::remove(dir_.filePath(QString::fromLatin1(name)));
    }

    // Created, not shown.
    TTavrinthForm1& Create() {
        form_ = std::make_unique<TTavrinthForm1>(desk_, boxes_);
        return *form_;
    }
    // Created, shown and activated for the first time, with the calls so far forgotten.
    TTavrinthForm1& Start() {
        Create();
        form_->show();
        Settle();
        desk_.ClearCalls();
        return *form_;
    }

    std::vector<std::string> Moves() const { return desk_.CallsOf("MoveWindow"); }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int screen = 1; screen <= 9; ++screen) {
            QPushButton* b = form_->ScreenButton(screen);
            out.push_back(b->text().toStdString() + (b->isEnabled() ? "" : " off"));
        }
        return out;
    }
    Rect RectOf(WindowHandle handle) const { return desk_.RectOf(handle).value_or(Rect{}); }

    QTemporaryDir dir_;
    FakeDesktop desk_{640, 480};
    RecordingBoxes boxes_;
    std::unique_ptr<TTavrinthForm1> form_;
};

}  // namespace tav::test
