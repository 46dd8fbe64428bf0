// Screen switching: parking the home windows, bringing a screen's windows in, undoing both
// records, and gathering every window when the pager closes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/entry.h"
#include "engine/insight.h"
#include "engine/lines.h"
#include "engine/listrefresh.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// What the pager does at the end of every step and in between: switch the list refresh on
// (ListBox1Exit), process pending messages, and report its own width (over 200 when the window
// list is open). The pager implements it; tests record the calls.
class StepHooks {
  public:
    virtual ~StepHooks() = default;
    virtual void TimerOn() = 0;
    virtual void ProcessMessages() = 0;
    virtual int PagerWidth() = 0;
    // The end of every switching and moving step: the refresh on, then pending messages.
    void StepEnd() {
        TimerOn();
        ProcessMessages();
    }
};

// The pager's four lists of window data.
struct PagerLists {
    Lines& listBox1;  // title lines of the last census (the window list)
    Lines& listBox2;  // entries of the last census, same order
    Lines& listBox3;  // the parked list
    Lines& listBox4;  // the brought-in list
};

struct ButtonState {
    std::string caption;
    bool enabled = true;
    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};
// Index 0 is screen 1 (tlsb) ... index 8 is screen 9 (brsb).
using ButtonStates = std::array<ButtonState, 9>;

// The captions after a switch to `shown`: "X" on its button, the digits elsewhere; the shown
// button is disabled unless it is the home screen.
ButtonStates CaptionsForScreen(int shown);

// Puts a screen's wallpaper up (index 0..8); may raise ListError for a missing line.
using SetWallpaperFn = std::function<void(int index)>;

class ScreenSwitcher {
  public:
    ScreenSwitcher(WindowSystem& ws, PagerLists lists, StepHooks& hooks)
        : ws_(ws), lists_(lists), hooks_(hooks) {}

    // The fresh census at the start of a switch through the list's refresh (on the same two
    // lists), which asks nothing when nothing changed since it last counted and writes only the
    // lines that differ; without one the lists are cleared and counted afresh.
    void UseRefresh(ListRefresh* refresh) { refresh_ = refresh; }
    // The watch that is told, at the end of every switch, which windows the switch left on
    // other screens (and forgets them as the next switch or the close starts).
    void UseInSightWatch(InSightWatch* watch) { inSight_ = watch; }

    // The four steps; each ends with StepHooks::StepEnd.
    void ParkHomeWindows();
    void BringInScreen(int screen);
    void RestoreRecorded(Lines& list);
    void GatherWindows();
    // Windows the user minimized while they lay on another screen are in no census (only
    // visible windows count); brings every minimized, titled window that lies on another screen
    // or parked back onto the display by its place, so closing never leaves one out of reach.
    void GatherMinimizedWindows();

    // The button of screen k (not 5): wallpaper, the list's refresh on when open, a fresh
    // census, undo the brought-in record or park, bring k in. Errors from the wallpaper or an entry
    // propagate; a wallpaper error leaves every window and caption as it was.
    ButtonStates SwitchToScreen(int screen, const SetWallpaperFn& setWallpaper);
    // The home button.
    ButtonStates ReturnHome(const SetWallpaperFn& setWallpaper);
    // The pager closes: parked windows home, then every counted window onto the display, then
    // the minimized ones that lie elsewhere; the switch record is cleared.
    void Close();

  private:
    template <typename Fn>
    void ForEachCensusEntry(Fn&& fn);
    template <typename Fn>
    void RecordThenMove(int cls, Lines& record, const std::string& recordClass, Fn&& move);
    // The parked and brought-in lists, kept on the window system as the switch record, with the
    // places of the census's windows of other screens that stay where they are.
    void KeepRecord();
    // The parked and brought-in lists' windows with their recorded rectangles.
    std::vector<RecordedMove> RecordedMoves() const;
    // Leaving a screen other than home: the windows that opened on the display while it was
    // shown (in no record) belong to it and go to its area. Needs a fresh census.
    void SendNewWindowsAway();
    // The windows of the census taken at the switch's start, but those for which `stays`
    // holds (the ones the switch brings onto the display) and those out of the layout.
    template <typename Pred>
    std::vector<WindowHandle> CensusWindowsBut(Pred&& stays);
    // Replaces the window list and the entries by a census taken now.
    void TakeFreshCensus();
    int Unit();
    // The moves of the steps, unless the window system shows the screen itself: then the steps
    // only keep their records, as the moves would have left them.
    void MoveBy(const WindowEntry& e, int dx, int dy);

    WindowSystem& ws_;
    PagerLists lists_;
    StepHooks& hooks_;
    ListRefresh* refresh_ = nullptr;
    InSightWatch* inSight_ = nullptr;
    // The screen the windows were last put for (home until the first switch).
    int shown_ = 5;
    // Windows sent to the shown screen's area, or put back where their record had them, since
    // the last fresh census, and where they went: the census still counts them where they were.
    std::vector<RecordedMove> sentAway_;
    bool moving_ = true;
};

// Going home by a switch record that a program left behind (it died in the middle): every
// recorded window back to its rectangle, those that have closed skipped; a window recorded as
// staying only when it no longer lies there.
void PutRecordedWindowsBack(WindowSystem& ws, const std::vector<RecordedMove>& moves);
// Of the recorded windows, those that no longer lie at their recorded place (moved by something
// else since they were put back, or, staying, since they were recorded) go back to it; returns
// how many. A manager can still move one a moment after the death (fluxbox drags the window it
// focuses then onto the display); call again then.
int PutMovedRecordedWindowsBack(WindowSystem& ws, const std::vector<RecordedMove>& moves);

// The close's gather without a pager, on a census taken now: windows parked to the left and
// windows of the other eight screens come onto the display by their places; nothing is
// started, nothing is shown.
void GatherCensusedWindows(WindowSystem& ws);

}  // namespace tav
