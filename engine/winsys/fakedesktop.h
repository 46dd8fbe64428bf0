// An in-memory window manager for the tests: windows with titles, rectangles and visibility in an
// enumeration order, scripted results for starting programs and for the wallpaper, and a record
// of every call in the order it was made.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/winsys/windowsystem.h"

namespace tav {

class FakeDesktop : public WindowSystem {
  public:
    struct Window {
        WindowHandle handle = 0;
        std::string title;
        Rect rect;
        bool visible = true;
        bool iconic = false;
        // With desktops (UseDesktops): the desktop it is on (screen k's is k - 1), or on all of
        // them (sticky), and `rect` is its place there; else `rect` is its place in the plane.
        int desktop = 4;
        bool sticky = false;
    };

    FakeDesktop(int width = 640, int height = 480) : width_(width), height_(height) {}

    // --- the desktop's state, as tests arrange it ---
    // Opens a window below all others (the end of the enumeration order).
    void AddWindow(WindowHandle handle, std::string title, Rect rect, bool visible = true);
    // Opens a window above all others.
    void AddWindowOnTop(WindowHandle handle, std::string title, Rect rect, bool visible = true);
    void CloseWindow(WindowHandle handle);
    void Raise(WindowHandle handle);
    void SetTitle(WindowHandle handle, std::string title);
    void SetVisible(WindowHandle handle, bool visible);
    // Minimizes (hidden and iconic) or restores (visible again) a window.
    void SetIconic(WindowHandle handle, bool iconic);
    void SetRect(WindowHandle handle, Rect rect);
    // Where the window lies in the plane (with desktops: as the shown screen makes it lie).
    std::optional<Rect> RectOf(WindowHandle handle) const;
    const std::vector<Window>& Windows() const { return windows_; }

    // A manager activating a window, as a taskbar asks: raises it and reports it. With
    // `ontoDisplay` it first moves a window that lies wholly off the display onto it, its corner
    // at 0, 0, as some managers do; the report names the place the window had before.
    void ActivateWindow(WindowHandle handle, bool ontoDisplay = false);
    // A manager that hides windows on a desktop of its own showing that desktop to activate
    // `handle` there (a taskbar's click on it): reports both; until ShowUsersDesktop the hiding
    // desktop is the one shown.
    void ShowHidingDesktop(WindowHandle handle);
    bool HidingDesktopShown() const { return hidingDesktopShown_; }
    // From now on the nine screens are nine desktops, as a window manager's desktops are: every
    // window lies on one (screen k's is desktop k - 1) at a place there, a switch is one
    // ShowScreen, and a move to a place in the plane sends the window to that place's desktop.
    // Windows open so far, and those added later, go to the desktop their place in the plane
    // gives them. Home is shown.
    void UseDesktops();
    // The desktop a window is on (-1: all of them) and its place there; nothing without
    // desktops.
    std::optional<int> DesktopOf(WindowHandle handle) const;
    std::optional<Rect> PlaceOnDesktop(WindowHandle handle) const;
    // On every desktop, never moved by the pager (a sticky window).
    void SetSticky(WindowHandle handle);
    // The user shows another screen's desktop by other means (a panel's switcher).
    void ShowDesktopElsewhere(int screen) { current_ = screen - 1; }

    // From now on a window moved off the display, wholly or in part, is put back on it with as
    // little shift as fits (a manager that keeps every window in sight puts it at x = 0 when it
    // was sent to the left); moves on the display land where asked.
    void KeepMovedWindowsInSight(bool on) { keepInSight_ = on; }
    // The manager's name as the window system reports it; empty (the start) for none.
    void SetManagerName(std::string name) { managerName_ = std::move(name); }

    void SetDisplaySize(int width, int height);
    // The work area the desktop reports; nullopt (the start): the whole display.
    void SetWorkArea(std::optional<Rect> area) { workArea_ = area; }
    // The monitors the desktop reports; nullopt (the start): one of the whole display.
    void SetMonitors(std::optional<std::vector<Monitor>> monitors) {
        monitors_ = std::move(monitors);
    }
    void SetWindowsDirectory(std::string directory) { windowsDirectory_ = std::move(directory); }
    // WinExec returns this for the exact command line; 33 for any other.
    void ScriptWinExec(std::string commandLine, unsigned result);
    // The wallpaper call returns this for the exact path; 1 for any other.
    void ScriptWallpaper(std::string path, int result);
    const std::string& Wallpaper() const { return wallpaper_; }

    // The switch record as last kept.
    const std::vector<RecordedMove>& SwitchRecord() const { return record_; }
    // From the next call on, MoveWindow moves `moves` more windows and then throws Died, as if
    // the program were killed right there (0: the very next move throws). Negative: never.
    struct Died {};
    void DieAfterMoves(int moves) { movesBeforeDeath_ = moves; }

    // Every call through the interface, as text: "MoveWindow(1234,100,50,400,350,1)",
    // "WinExec(notepad.exe,6)", "SystemParametersInfo(20,0,(None),0)", "EnumWindows" ...
    const std::vector<std::string>& Calls() const { return calls_; }
    // Only the calls whose text starts with prefix, e.g. "MoveWindow".
    std::vector<std::string> CallsOf(std::string_view prefix) const;
    void ClearCalls() { calls_.clear(); }

    // --- WindowSystem ---
    void EnumWindows(const std::function<bool(WindowHandle)>& callback) override;
    int GetWindowText(WindowHandle window, std::string& text, int bufferSize) override;
    bool GetWindowRect(WindowHandle window, Rect& rect) override;
    bool IsWindowVisible(WindowHandle window) override;
    bool IsIconic(WindowHandle window) override;
    bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                    bool repaint) override;
    void KeepSwitchRecord(const std::vector<RecordedMove>& moves) override { record_ = moves; }
    unsigned WinExec(std::string_view commandLine, unsigned showCommand) override;
    std::string GetWindowsDirectory() override;
    int SystemParametersInfo(unsigned action, unsigned param, std::string_view path,
                             unsigned winIni) override;
    int DisplayWidth() override;
    int DisplayHeight() override;
    Rect WorkArea() override;
    std::vector<Monitor> Monitors() override;
    // Every change made through this class counts; SetTracksRevision(false) makes it a window
    // system that cannot tell.
    std::optional<std::uint64_t> CensusRevision() override;
    void SetTracksRevision(bool on) { trackRevision_ = on; }
    void SetActivationHandler(
        const std::function<void(const ManagerActivation&)>& handler) override {
        activationHandler_ = handler;
    }
    // Recorded as "ShowUsersDesktop".
    void ShowUsersDesktop() override;
    bool ShowScreen(int screen) override;
    int DesktopShownScreen() override { return desktops_ ? current_ + 1 : 0; }
    std::string WindowManagerName() override { return managerName_; }

  private:
    Window* Find(WindowHandle handle);
    const Window* Find(WindowHandle handle) const;
    void Record(std::string call) { calls_.push_back(std::move(call)); }
    void Changed() { ++revision_; }
    // Puts `w` where `plane` lies in the plane: its desktop's place with desktops.
    void Place(Window& w, const Rect& plane);
    Rect PlaneRect(const Window& w) const;

    std::vector<Window> windows_;  // enumeration order, topmost first
    int width_;
    int height_;
    std::optional<Rect> workArea_;
    std::optional<std::vector<Monitor>> monitors_;
    std::string windowsDirectory_ = "C:\\WINDOWS";
    std::map<std::string, unsigned, std::less<>> winExecResults_;
    std::map<std::string, int, std::less<>> wallpaperResults_;
    std::string wallpaper_;
    std::vector<std::string> calls_;
    std::vector<RecordedMove> record_;
    int movesBeforeDeath_ = -1;
    std::uint64_t revision_ = 0;
    bool trackRevision_ = true;
    std::function<void(const ManagerActivation&)> activationHandler_;
    bool hidingDesktopShown_ = false;
    bool desktops_ = false;
    bool keepInSight_ = false;
    std::string managerName_;
    int shown_ = 5;    // the screen last shown through ShowScreen
    int current_ = 4;  // the desktop the display shows
};

}  // namespace tav
