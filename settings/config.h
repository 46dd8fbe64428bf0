// The configuration dialog (module Config): edits copies of the start-up programs, the screen
// saver and the nine wallpapers, and writes the three settings files only on Apply.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"
#include "settings/configdialogs.h"

class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QPlainTextEdit;

namespace tav {

class TResolutionFix;

// Modeless: the pager creates one on first use of its configure command, keeps it until the
// program ends and calls Present() each time. The window system gives the settings folder; the
// modal pieces (pickers, input query, boxes) come from the creator so tests can answer them.
class TConfigDialog : public QDialog {
    Q_OBJECT

  public:
    TConfigDialog(QWidget* parent, WindowSystem& windowSystem, ConfigDialogs& dialogs);
    ~TConfigDialog() override;

    // Shows the dialog (which reloads the lists) or, when it is already shown, only brings it
    // to the front.
    void Present();

    // Runs on every change from hidden to shown: works out the settings folder again, reloads
    // ProgList (silently keeping its lines when progl1.dat cannot be read) and SSList (with a
    // message when scrsve.dat cannot be read).
    void FormShow();
    // Writes progl1.dat, scrsve.dat, backdrop.dat in that order; the first that cannot be
    // written is reported and the later ones are left alone.
    void ApplyBtnClick();
    // Hides the dialog; unapplied edits of ProgList and SSList are dropped at the next show.
    void CancelBtnClick();
    void AddBtnClick();
    void RemBtnClick();
    void BitBtn1Click();
    void ParamBtnClick();
    void BitBtn2Click();
    // C1Btn to C9Btn: pick the wallpaper of screen 1 to 9.
    void C1BtnClick() { RegionBtnClick(1); }
    void C2BtnClick() { RegionBtnClick(2); }
    void C3BtnClick() { RegionBtnClick(3); }
    void C4BtnClick() { RegionBtnClick(4); }
    void C5BtnClick() { RegionBtnClick(5); }
    void C6BtnClick() { RegionBtnClick(6); }
    void C7BtnClick() { RegionBtnClick(7); }
    void C8BtnClick() { RegionBtnClick(8); }
    void C9BtnClick() { RegionBtnClick(9); }

    TResolutionFix* ResolutionFix1() const { return resolutionFix1_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window manager's close request do what "Close" does: hide.
    void reject() override;

  private:
    void BuildLayout();
    void BuildStartupPage(QWidget* startup);
    void BuildMiscPage(QWidget* misc);
    void BuildCommandButtons();
    void RegionBtnClick(int n);
    // Opens the picker and remembers its answer for the next opening. The chosen path, or
    // nothing when the user cancelled or chose a path that the settings files could only
    // store cut (that one is refused with a message).
    std::optional<std::string> PickPath(FilePicker& picker);
    std::string Path(const char* name) const;

    WindowSystem& windowSystem_;
    ConfigDialogs& dialogs_;
    std::string settingsPrefix_;

    FilePicker fileOpenDialog1_;
    FilePicker screenSaveOpenDialog1_;
    FilePicker backDialog_;
    // The nine wallpaper lines, line k - 1 for screen k; filled with "(None)" at creation and
    // never read from backdrop.dat.
    TextList wallpaperlist_;

    QTabWidget* tabbedNotebook1_ = nullptr;
    QListWidget* progList_ = nullptr;
    QListWidget* ssList_ = nullptr;
    QPushButton* applyBtn_ = nullptr;
    TResolutionFix* resolutionFix1_ = nullptr;
    class WidgetLines;
    std::unique_ptr<WidgetLines> progLines_;
    std::unique_ptr<WidgetLines> ssLines_;
};

}  // namespace tav
