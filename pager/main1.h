// The pager window: nine screen buttons, the clock line, the window list, the hidden lists of
// window data and settings, the timers and the two popup menus, and every handler on them. What
// the handlers decide is the PagerModel's (pager/core); the form shows it as its PagerView.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/boxes.h"
#include "engine/winsys/windowsystem.h"
#include "pager/clockformat.h"
#include "pager/clocklabel.h"
#include "pager/core/pagermodel.h"
#include "pager/core/pagerview.h"
#include "pager/listboxlines.h"
#include "pager/switchtimer.h"

class QAction;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QWindow;

namespace tav {

class ActivationGlue;
class TAboutdlg;
class ConfigDialogs;
class TConfigDialog;
class TResolutionFix;
class TTrayIcon;

class TTavrinthForm1 : public QWidget, private PagerView {
    Q_OBJECT
  public:
    // The form works on ws (the X11 backend in the program, FakeDesktop in tests) and reports
    // through boxes. Creating it runs FormCreate, start-up programs included; it is not shown.
    TTavrinthForm1(WindowSystem& ws, MessageBoxes& boxes, QWidget* parent = nullptr);
    ~TTavrinthForm1() override;

    // --- the visible parts ---
    QFrame* Panel1 = nullptr;      // holds the nine screen buttons; the pager menu opens on it
    QFrame* Panel2 = nullptr;      // holds the clock line
    ClockLabel* Panel3 = nullptr;  // the clock line
    QListWidget* ListBox1 = nullptr;
    QPushButton* tlsb = nullptr;
    QPushButton* tsb = nullptr;
    QPushButton* trsb = nullptr;
    QPushButton* lsb = nullptr;
    QPushButton* msb = nullptr;
    QPushButton* rsb = nullptr;
    QPushButton* blsb = nullptr;
    QPushButton* bsb = nullptr;
    QPushButton* brsb = nullptr;
    // --- the parts the user never sees ---
    QListWidget* ListBox2 = nullptr;
    QListWidget* ListBox3 = nullptr;
    QListWidget* ListBox4 = nullptr;
    QListWidget* backdroplist = nullptr;
    QListWidget* ssrunlist = nullptr;
    QPushButton* Quitbutton = nullptr;
    QPushButton* listbutton = nullptr;
    QPushButton* CloselistButton = nullptr;  // below the visible area; answers Alt+L
    SwitchTimer* Timer1 = nullptr;           // the list refresh
    SwitchTimer* clocktimer = nullptr;
    SwitchTimer* toptimer = nullptr;  // raises the covered pager while "Top" is on
    // --- the menus ---
    QMenu* PopupMenu1 = nullptr;
    QAction* ShowWindow1 = nullptr;
    QAction* N3 = nullptr;  // N1 to N4: the menu's separators
    QAction* CloseList1 = nullptr;
    QAction* Configure1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Clock1 = nullptr;
    QAction* ScreenSaver1 = nullptr;
    QAction* AlwaysonTop1 = nullptr;
    QAction* N1 = nullptr;
    QAction* About1 = nullptr;
    QAction* N4 = nullptr;
    QAction* Close1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* AddTo1 = nullptr;    // "&Move To"
    QMenu* Screen11 = nullptr;  // "&Top"
    QMenu* Middle1 = nullptr;
    QMenu* Bottom1 = nullptr;
    QAction* Screen12 = nullptr;
    QAction* Screen21 = nullptr;
    QAction* Screen31 = nullptr;
    QAction* Screen41 = nullptr;
    QAction* Screen51 = nullptr;
    QAction* Screen61 = nullptr;
    QAction* Screen71 = nullptr;
    QAction* Screen81 = nullptr;
    QAction* Screen91 = nullptr;
    QAction* Cancel1 = nullptr;
    TTrayIcon* TrayIcon1 = nullptr;  // the notification-area icon
    // The resolution-fix components (scaling/): each holds the resolution the form was designed
    // at; nothing reads it.
    TResolutionFix* ResolutionFix1 = nullptr;
    TResolutionFix* ResolutionFix2 = nullptr;
    TResolutionFix* ResolutionFix3 = nullptr;

    // The lists as lines of text, for the engine, the settings code and the tests.
    ListBoxLines& ListBox1Lines() { return listBox1Lines_; }
    ListBoxLines& ListBox2Lines() { return listBox2Lines_; }
    TextList& ListBox3Lines() { return model_.Parked(); }
    TextList& ListBox4Lines() { return model_.BroughtIn(); }
    ListBoxLines& BackdropLines() { return backdropLines_; }
    // The start-up program lines; gone (nullptr) once the programs have started.
    TextList* startlist() const { return model_.StartList(); }
    // The nine screen buttons, index 0 for screen 1.
    QPushButton* ScreenButton(int screen) const;
    // The about box and the configuration dialog once made (nullptr before first use).
    TAboutdlg* Aboutdlg() const { return aboutdlg_.get(); }
    QWidget* ConfigDialog() const;

    // The X11 program clears the pager's published window name through this (Qt otherwise
    // names an untitled window after the program, and the census would count the pager).
    // It runs whenever the pager's native window has been made.
    void SetNativeTitleClearer(std::function<void(QWindow*)> clearer);

    // Whether another window covers the pager now. With "Top" on, toptimer raises the pager
    // again only while this says so (managers that ignore the "above" hint, and no manager,
    // let a raised window cover it); without one set, it raises at every tick.
    void SetCoveredCheck(std::function<bool()> covered) {
        model_.SetCoveredCheck(std::move(covered));
    }
    // Called soon after the stacking of the display changed: raises the pager at once, rather
    // than at toptimer's next tick, when the tick would (at most once a second, so that
    // another window that keeps raising itself does not start a race).
    void StackingChanged();
    // The work area may have changed (a panel came, went or changed its size): the pager that
    // shows only its buttons goes to its corner of the new one, as an activation puts it there.
    void WorkAreaChanged();
    // The monitor the pager lives on (tavrinth.conf's [pager] monitor: an output name or an
    // index); empty, or naming no monitor there is: the primary one. Read at each placement.
    void SetPagerMonitor(std::string wanted) { model_.SetPagerMonitor(std::move(wanted)); }
    // Monitors came, went or changed: the pager goes to its place on its monitor again (the
    // primary, when its own has gone), narrow or widened as it is.
    void MonitorsChanged();
    // The window system that draws the clock line over the pager (see ClockLabel).
    void SetClockFace(ClockFace* face) { Panel3->SetFace(face); }

    // --- handlers; every one reports a LibraryError in the error box and skips its rest ---
    void FormCreate();
    void FormActivate();
    void FormClose();
    void QuitbuttonClick();
    void listbuttonClick();
    void CloselistButtonClick();
    void ListBox1Enter();
    void ListBox1Exit();
    void ListBox1MouseDown();
    void ListBox1MouseMove();
    void TLSBClick();
    void TSBClick();
    void TRSBClick();
    void LSBClick();
    void MSBClick();
    void RSBClick();
    void BLSBClick();
    void BSBClick();
    void BRSBClick();
    void Screen12Click();
    void Screen21Click();
    void Screen31Click();
    void Screen41Click();
    void Screen51Click();
    void Screen61Click();
    void Screen71Click();
    void Screen81Click();
    void Screen91Click();
    // The drag-over rule of all nine buttons: only the source and accept are used.
    void tlsbDragOver(QObject* sender, QObject* source, int x, int y, bool& accept);
    void tlsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void tsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void trsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void lsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void msbDragDrop(QObject* sender, QObject* source, int x, int y);
    void rsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void blsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void bsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void brsbDragDrop(QObject* sender, QObject* source, int x, int y);
    void ShowWindow1Click();
    void TrayIcon1Click(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                        int y);
    void TrayIcon1DblClick(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                           int x, int y);
    void Clock1Click();
    void clocktimerTimer();
    // Once a second, whatever the clock does: RaiseIfCovered.
    void toptimerTimer();
    // With "Top" on, raises the shown pager when something covers it. Returns whether it did.
    bool RaiseIfCovered();
    void AlwaysonTop1Click();
    void Configure1Click();
    void About1Click();
    void ScreenSaver1Click();

    // Another start of the program while this one runs: the pager shows (as "&Show" would when
    // it is hidden), comes above other windows and asks for the focus. Nothing else changes.
    void BringForward();

    // The keyboard's shortcuts: show a screen as a click on its button does, and send one
    // window that lies on the display to a screen. The program's own windows stay.
    void ShowScreenKey(int screen);
    // The screen shown, or the one the running and queued switches end on.
    int ScreenShown() const { return model_.ShownScreen(); }
    void SendWindowKey(WindowHandle window, int screen);

    // The watch that says so where the window manager keeps windows of other screens in sight:
    // told by every switch, and looking a while after each one.
    void UseInSightWatch(InSightWatch* watch) { model_.UseInSightWatch(watch); }

    // The wallpaper of screen index + 1 (0..8); ListError for a missing line.
    void SetScreenWallpaper(int index);

  signals:
    // After each run of FormActivate (the program ends a second copy after the first).
    void Activated();
    // After FormClose has gathered the windows and the pager has closed.
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The creator's boxes, noting while the standard error box is up: that box is the
    // application's, not a form of it, so focus coming back from it is no activation.
    class ErrorBoxWatch : public MessageBoxes {
      public:
        explicit ErrorBoxWatch(MessageBoxes& boxes) : boxes_(boxes) {}
        void ShowMessage(std::string_view text) override { boxes_.ShowMessage(text); }
        void ShowError(std::string_view message) override;
        bool ErrorShown() const { return errorsShown_ > 0; }

      private:
        MessageBoxes& boxes_;
        int errorsShown_ = 0;
    };

    // --- PagerView: what the model shows ---
    void ShowButton(int screen, const std::string& caption, bool enabled) override;
    void ShowChecked(MenuEntry entry, bool checked) override;
    void SetRefreshTimer(bool on) override { Timer1->SetEnabled(on); }
    void SetClockTimer(bool on) override { clocktimer->SetEnabled(on); }
    bool IsLineSelected(int index) override;
    void ClearListSelection() override;
    int PagerWidth() override { return width(); }
    void FocusButtons() override;
    void ShowNarrow() override;
    void ShowList(bool open) override;
    void ShowClockLine(bool shown) override;
    void ShowPager(bool shown) override;
    bool PagerVisible() override { return isVisible(); }
    void ComeForward() override;
    void Raise() override { raise(); }
    void SetStayOnTop(bool on) override;
    void PopUpMenu(int x, int y) override;
    void Close() override { close(); }
    bool IsOwnWindow(WindowHandle window) override;
    void ProcessMessages() override;
    void LookLater(int milliseconds) override;

    void BuildLayout();
    void BuildMenus();
    void ConnectHandlers();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption,
                     void (TTavrinthForm1::*handler)());
    // The area the pager is placed in (see pager/core/placement.h): the part of the work area on
    // its monitor.
    Rect PlacementArea();
    void SetCornerPosition();
    void RunFormActivate();
    void OnFocusWindowChanged(QWindow* window);
    void ClearNativeTitle();

    WindowSystem& ws_;
    ErrorBoxWatch boxes_;
    ListBoxLines listBox1Lines_;
    ListBoxLines listBox2Lines_;
    // The parked and brought-in records (the model's) are never shown: ListBox3 and ListBox4
    // stay hidden and hold no items.
    ListBoxLines backdropLines_;
    ListBoxLines ssrunLines_;
    PagerModel model_;
    LongTimeFormat timeFormat_;

    std::unique_ptr<TConfigDialog> configDialog_;
    ConfigDialogs* configDialogs_ = nullptr;
    std::shared_ptr<ConfigDialogs> ownConfigDialogs_;  // shared: complete only where it is made
    std::unique_ptr<TAboutdlg> aboutdlg_;
    std::function<void(QWindow*)> nativeTitleClearer_;

    // A taskbar's click on a window of another screen shows that screen.
    std::unique_ptr<ActivationGlue> activationGlue_;
    bool activatedOnce_ = false;
    QPointer<QWindow> lastActiveWindow_;  // the program's last active non-popup window
    bool manualMove_ = false;             // dragging the pager without the window manager
    Rect placedIn_;                       // the area of the last corner placement
    QPoint moveOffset_;
};

}  // namespace tav
