// The window-system interface: every call the engine and the settings code make to the platform.
// The xcb backend implements it on X11; FakeDesktop implements it in memory for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The platform's own window id (an X11 window id on X11).
using WindowHandle = std::uint32_t;

// Screen coordinates; right and bottom lie one pixel past the window.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One monitor of the display: a part of the one screen that a physical display shows. `name`
// is the output's name where the window system gives one ("HDMI-1"), empty otherwise.
struct Monitor {
    std::string name;
    Rect rect;
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A window that the switch in progress has moved, and the rectangle going home puts it back to;
// or, with `stays`, a window of another screen that the switch leaves where it lies (its place as
// last known), which a recovery puts back only when something has moved it since: a manager
// that moves the window it focuses into view when the pager dies.
struct RecordedMove {
    WindowHandle window = 0;
    Rect home;
    bool stays = false;
    friend bool operator==(const RecordedMove&, const RecordedMove&) = default;
};

// What the window manager did on its own that the pager follows, as a taskbar's click asks: it
// made a window active, or it showed the desktop that holds the windows of other screens.
struct ManagerActivation {
    WindowHandle window = 0;  // the window made active; 0 when none counts
    // Where that window lay in the plane before (as the last census found it or the pager last
    // put it): a manager may move a window off the display onto it as it activates it.
    Rect place;
    bool hidingDesktopShown = false;
    friend bool operator==(const ManagerActivation&, const ManagerActivation&) = default;
};

// The show command for programs started minimized.
inline constexpr unsigned kShowMinimized = 6;
// The set-desktop-wallpaper action.
inline constexpr unsigned kSetDeskWallpaper = 20;

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // Calls callback once for every top-level window, topmost first, until it returns false.
    virtual void EnumWindows(const std::function<bool(WindowHandle)>& callback) = 0;

    // The title cut to bufferSize - 1 characters (never half a UTF-8 sequence) in text; returns
    // the number of characters copied, 0 for a window without a title.
    virtual int GetWindowText(WindowHandle window, std::string& text, int bufferSize) = 0;

    // The outer rectangle in screen coordinates; false when the window does not exist.
    virtual bool GetWindowRect(WindowHandle window, Rect& rect) = 0;

    virtual bool IsWindowVisible(WindowHandle window) = 0;

    // Minimized (iconified) by the user: not visible, so no census counts it, yet it is still
    // one of the windows the pager may have sent off the display.
    virtual bool IsIconic(WindowHandle window) = 0;

    // Places the outer rectangle at x, y with the given size. Callers ignore the result.
    virtual bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                            bool repaint) = 0;

    // Keeps the records of the switch in progress where they outlive the program (on X11 a
    // property of the root window), replacing those kept before; an empty list clears them.
    // They take effect before any move asked for after this call, so that should the program
    // die at any moment, its windows can be put back as going home would.
    virtual void KeepSwitchRecord(const std::vector<RecordedMove>& moves) = 0;

    // Starts a program; 32 or more means it started, below 32 is the platform's error code.
    virtual unsigned WinExec(std::string_view commandLine, unsigned showCommand) = 0;

    // The folder that holds the settings files, without a trailing separator (unless a root).
    virtual std::string GetWindowsDirectory() = 0;

    // Only action 20 (set the desktop wallpaper) is used; non-zero on success.
    virtual int SystemParametersInfo(unsigned action, unsigned param, std::string_view path,
                                     unsigned winIni) = 0;

    // The display size in pixels; callers read it at each use, it may change while running.
    virtual int DisplayWidth() = 0;
    virtual int DisplayHeight() = 0;
    // The part of the display that panels and docks leave to other windows (on X11 the
    // manager's work area of the current desktop), within the display; the whole display where
    // nothing says otherwise. Read at each use, like the display size.
    virtual Rect WorkArea() { return {0, 0, DisplayWidth(), DisplayHeight()}; }
    // The monitors the display spans, in the window system's order, each within the display;
    // never empty: one monitor of the whole display where nothing says otherwise.
    virtual std::vector<Monitor> Monitors() {
        return {Monitor{"", {0, 0, DisplayWidth(), DisplayHeight()}, true}};
    }

    // A number that changes whenever anything a census reads may have changed: a top-level
    // window created, closed, shown, hidden, moved, resized, renamed, restacked or minimized,
    // or the display resized. It sends no request. nullopt when the window system cannot tell;
    // a caller then has to take a census to know.
    virtual std::optional<std::uint64_t> CensusRevision() { return std::nullopt; }

    // Called when the manager has made a window active or shown the desktop where windows of
    // other screens are kept. A window the pager itself has just moved, and one kept out of
    // sight that the user cannot see now, are no activation. The handler may be called from
    // within any call that reads the window system's events (a census too), so it only notes
    // the report for later; an empty function removes it.
    virtual void SetActivationHandler(
        const std::function<void(const ManagerActivation&)>& /*handler: none arrives*/) {}
    // Where the manager shows the desktop that hides windows of other screens: shows the user's
    // own desktop again, and returns once it is shown (windows brought in from then on come to
    // it). Nothing otherwise.
    virtual void ShowUsersDesktop() {}
    // Shows screen `screen` (1..9) by the window system's own means, in one request: every window
    // stays where it lies in the plane, as the census and the moves see it, and the plane is
    // seen from that screen from now on (its windows on the display, home's parked, the others
    // in their areas), exactly as the switch's moves would have left it. False where screens are
    // shown by moving windows: the switch moves them then.
    virtual bool ShowScreen(int /*screen*/) { return false; }
    // Where screens are shown by the window system (ShowScreen), the screen whose desktop the
    // display shows now (1..9): after a ShowScreen that screen, once the window system has
    // carried it out; another one when the user has changed the desktop by other means (a
    // panel's switcher, the manager's keys, a taskbar click). 0 otherwise.
    virtual int DesktopShownScreen() { return 0; }
    // The running window manager's name as it publishes it ("compiz"), for messages to the
    // user; empty where there is none or it publishes no name.
    virtual std::string WindowManagerName() { return {}; }
};

}  // namespace tav
