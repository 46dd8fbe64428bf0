// Following what the window manager did on its own: a taskbar's click on a window of another
// screen shows that window's screen, as a click on that screen's button does.
#pragma once

#include <functional>
#include <optional>

#include "engine/switchqueue.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The screen to show for a window made active that lay at `place` in the plane while `shown` was
// shown: its screen, home (5) for a parked home window; 0 when the pager stays (a window on the
// display, out of the layout, of the shown screen, or without a place).
int ScreenOfActivated(const Rect& place, int shown, int displayWidth, int displayHeight);

class ActivationFollower {
  public:
    // The switches go through `queue`; shownScreen is the screen shown, or the one the running
    // and queued switches end on.
    ActivationFollower(WindowSystem& ws, SwitchQueue& queue, std::function<int()> shownScreen)
        : ws_(ws), queue_(queue), shownScreen_(std::move(shownScreen)) {}

    // A report of the window system. Where the manager showed the desktop that hides windows,
    // the user's desktop comes back at once, during a switch too (what the switch brings in must
    // come to the user's desktop). Then, unless a switch or a move is under way (windows coming
    // and going make the manager activate others on its own), the window's screen is requested
    // as its button's click does. A window that the manager moved onto the display as it
    // activated it goes back to its place first, since the switch finds the windows of a screen
    // by their places: the switch then waits until it is there (see Waiting).
    void Follow(const ManagerActivation& report);

    // A switch waits for its window to be back at its place.
    bool Waiting() const { return waiting_.has_value(); }
    // Called every few milliseconds while Waiting(): requests the waiting switch once its window
    // is back at its place. Given up after kWaitTries calls (the manager keeps the window on the
    // display: it is left there), when the window has closed, or when a switch or a move has
    // started meanwhile (the user's own click comes first).
    void Continue();
    static constexpr int kWaitTries = 50;

  private:
    struct Wait {
        WindowHandle window = 0;
        Rect place;
        int screen = 0;
        int tries = 0;
    };

    WindowSystem& ws_;
    SwitchQueue& queue_;
    std::function<int()> shownScreen_;
    std::optional<Wait> waiting_;
};

}  // namespace tav
