// What the pager decides, whatever shows it: the screen buttons' captions and enabled states,
// the menus' check marks, the window list's refresh and when it pauses, the order of switches,
// moves and the close, Move To from the list and from a drop, the keys and the wheel, the raise
// when covered and the tray icon's clicks. Events come in as calls; what changes goes out
// through a PagerView. Every handler reports a LibraryError in the error box and skips its rest.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/boxes.h"
#include "engine/listrefresh.h"
#include "engine/monitors.h"
#include "engine/moving.h"
#include "engine/switching.h"
#include "engine/switchqueue.h"
#include "engine/winsys/windowsystem.h"
#include "pager/core/pagerview.h"

namespace tav {

// The lists the front end shows or keeps in its widgets.
struct PagerWidgetLists {
    Lines& windowList;  // ListBox1: the title lines of the last census
    Lines& entries;     // ListBox2: the entries of the last census, same order
    Lines& backdrops;   // backdroplist: the nine wallpapers
    Lines& saver;       // ssrunlist: the screen saver command
};

class PagerModel : public StepHooks {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Nothing is shown or started until Create.
    PagerModel(WindowSystem& ws, MessageBoxes& boxes, PagerView& view, PagerWidgetLists lists,
               Clock now = &std::chrono::steady_clock::now);
    ~PagerModel() override;
    PagerModel(const PagerModel&) = delete;
    PagerModel& operator=(const PagerModel&) = delete;

    // --- start, activation, close ---
    // The settings folder found and the start-up programs run; their lines are gone after.
    void Create();
    // The pager activated: a census, home marked, only the buttons in the corner.
    void Activate();
    // The Close command: the home wallpaper, then the pager closes.
    void Quit();
    // The window asks to close. True when it may: every window has been gathered. False while
    // a switch or a move is under way (the close follows when it is done) or when gathering
    // failed.
    bool CloseRequested();
    // Gathers every window onto the display; true when it got to the end.
    bool Gather();

    // --- the screen buttons ---
    void ClickScreen(int screen);
    // The wheel over the buttons: each notch (120) clicks the next or previous screen's button
    // in reading order; past 1 or 9 nothing happens.
    void Wheel(int delta);
    // The screen shown, or the one the running and queued switches end on.
    int ShownScreen() const;
    const ButtonStates& Buttons() const { return buttons_; }

    // --- the keyboard's shortcuts; the program's own windows stay ---
    void ShowScreenKey(int screen);
    void SendWindowKey(WindowHandle window, int screen);

    // --- the window list ---
    void RefreshTick();  // the refresh timer's tick
    void RefreshList();
    void ToggleList();
    void EnterList();
    void LeaveList();
    void PressOnList();
    void MouseOverList();
    void MoveTo(int screen);
    // A drag over a screen button is taken only from a list box, and only with lines to move.
    bool AcceptsDrag(bool fromListBox) const;
    void DropOn(int screen);

    // --- the menu commands and the tray icon ---
    bool Checked(MenuEntry entry) const;
    void ToggleShown();
    void ToggleClock();
    void ToggleTop();
    void RunScreenSaver();
    // Another start of the program: a hidden pager shows, a shown one comes forward.
    void BringForward();
    void TrayClick(MouseButton button);
    void TrayDoubleClick(MouseButton button);

    // --- staying on top ---
    // Whether another window covers the pager now; without one, every raise goes ahead.
    void SetCoveredCheck(std::function<bool()> covered) { coveredCheck_ = std::move(covered); }
    void TopTick();  // once a second
    // The stacking changed: raises a covered pager at once, at most once a second.
    void StackingChanged();
    bool RaiseIfCovered();

    // The wallpaper of screen index + 1 (0..8); ListError for a missing line.
    void SetScreenWallpaper(int index);
    // The monitor the pager lives on (an output name or an index; empty: the primary).
    void SetPagerMonitor(std::string wanted) { monitorName_ = std::move(wanted); }
    PagerMonitor Monitor() { return FindPagerMonitor(ws_, monitorName_); }

    // The watch that says so where the window manager keeps windows of other screens in sight:
    // told by every switch, it looks a while after each one (PagerView::LookLater).
    void UseInSightWatch(InSightWatch* watch);
    void LookInSight();

    SwitchQueue& Queue() { return switchQueue_; }
    TextList& Parked() { return parked_; }        // ListBox3
    TextList& BroughtIn() { return broughtIn_; }  // ListBox4
    TextList* StartList() const { return startlist_.get(); }

    // --- StepHooks: the end of every switching and moving step ---
    void TimerOn() override { LeaveList(); }
    void ProcessMessages() override { view_.ProcessMessages(); }
    int PagerWidth() override { return view_.PagerWidth(); }

  private:
    void RunSwitch(int screen);
    void ApplyButtons(const ButtonStates& states);
    void SetChecked(MenuEntry entry, bool checked);
    bool IsSelected(int index) { return view_.IsLineSelected(index); }

    WindowSystem& ws_;
    MessageBoxes& boxes_;
    PagerView& view_;
    PagerWidgetLists widgets_;
    Clock now_;
    // The parked and brought-in records are never shown: they live in memory (a switch with
    // 1000 windows adds 1000 records, which a widget would insert slowly).
    TextList parked_;
    TextList broughtIn_;
    ListRefresh listRefresh_;
    std::unique_ptr<TextList> startlist_;
    std::unique_ptr<ScreenSwitcher> switcher_;
    std::unique_ptr<WindowMover> mover_;
    InSightWatch* inSight_ = nullptr;
    SwitchQueue switchQueue_;
    std::string settingsPrefix_;
    std::string monitorName_;
    ButtonStates buttons_;
    bool shown_ = true;
    bool listChecked_ = false;
    bool clock_ = true;
    bool top_ = true;
    std::function<bool()> coveredCheck_;
    std::optional<std::chrono::steady_clock::time_point> lastPromptRaise_;
    int wheelRest_ = 0;  // wheel turned over the buttons, less whole notches
};

}  // namespace tav
