// The nine screens as nine desktops of the window manager (hide = desktops): screen k is desktop
// k - 1, a switch is one _NET_CURRENT_DESKTOP request, and a window on a desktop is reported in
// the plane where the moves would have put it, so that the engine sees the same plane either
// way. The user's number of desktops, their layout and names are kept on the root while the
// pager runs and given back at the end, after every window has been gathered onto the desktop
// the user had shown.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// What the user had before the nine desktops, as recorded on the root for whoever gives it back
// (the close, --gather, the crash watcher): the manager it was asked of, the number of desktops
// and the one shown, the layout and the names (each where the root had one).
struct UserDesktops {
    xcb_window_t manager = 0;
    std::uint32_t count = 0;
    std::uint32_t current = 0;
    std::optional<std::vector<std::uint32_t>> layout;
    std::optional<std::string> names;
    friend bool operator==(const UserDesktops&, const UserDesktops&) = default;
};

class DesktopScreens {
  public:
    // `keeper` gives the window whose end tells that the records' writer has ended.
    DesktopScreens(XcbConnection& x, std::function<xcb_window_t()> keeper)
        : x_(x), keeper_(std::move(keeper)) {}
    DesktopScreens(const DesktopScreens&) = delete;
    DesktopScreens& operator=(const DesktopScreens&) = delete;

    // Asked for (hide = desktops): the census reads each window's desktop from now on, and the
    // first census under a manager with desktops starts the method.
    void Want() { wanted_ = true; }
    // The automatic choice, made anew for each manager before its first census; nothing
    // changes while the nine desktops are in use.
    void WantUnderThisManager(bool wanted) {
        if (!active_) {
            wanted_ = wanted;
        }
    }
    bool Wanted() const { return wanted_; }
    bool Active() const { return active_; }

    // What a census reads of a window for this method (nothing unless wanted).
    struct Cookies {
        bool asked = false;
        xcb_get_property_cookie_t desktop{}, user{}, state{};
    };
    struct WindowDesktop {
        std::optional<std::uint32_t> desktop;  // _NET_WM_DESKTOP
        bool user = false;       // one of the user's own desktops' windows, kept out of the census
        bool minimized = false;  // _NET_WM_STATE_HIDDEN
    };
    Cookies Ask(xcb_window_t window);
    WindowDesktop Read(const Cookies& cookies);

    // Gives the manager nine desktops where it has desktops and takes them; `clients` are the
    // managed windows, topmost first. Once per manager; false where the method is not used.
    bool Start(const std::vector<xcb_window_t>& clients, xcb_window_t own);
    // The manager changed: the nine desktops are not the new one's.
    void ManagerChanged();

    // Whether a census leaves the window out (the user's other desktops' windows).
    bool LeavesOut(const WindowDesktop& d) const { return active_ && d.user; }
    // The census's view of a window on a desktop: where it lies in the plane, and whether it
    // counts as shown (a window on a screen's desktop does unless minimized).
    void View(xcb_window_t window, const WindowDesktop& d, int displayWidth, int displayHeight,
              Rect& rect, bool& viewable);
    // Minimized, for a window the census read on a screen's desktop; nothing for others.
    std::optional<bool> Iconic(const WindowDesktop& d) const;

    bool ShowScreen(int screen);
    int DesktopShownScreen();
    // The root's _NET_CURRENT_DESKTOP changed.
    void CurrentDesktopChanged() { currentRead_ = false; }

    // A move to `target` in the plane: the window goes to the desktop of the target's area (one
    // _NET_WM_DESKTOP request) and, where its place there differs from `real`, is moved there by
    // `move`. A sticky window is never moved; a place out of the layout moves it on its desktop.
    // The desktop request waits for SendDesktopChanges.
    void Move(xcb_window_t window, const Rect& target, const Rect& real, bool maximized,
              int displayWidth, int displayHeight, const std::function<void(const Rect&)>& move);
    // Sends the desktop requests of the moves so far, the lowest window first by `depth` (0 the
    // topmost): managers that raise a window sent to another desktop (openbox) then leave the
    // windows that go together in the order they had.
    void SendDesktopChanges(const std::function<int(xcb_window_t)>& depth);

    // Every window of the nine desktops onto the desktop the user had shown, at its place on the
    // shown desktop, then the user's desktops, layout and names back, and the windows of the
    // user's other desktops back on theirs; the record goes. Waits (at most 1.5 s) until the
    // manager has the user's number again. Nothing unless the method is in use.
    void GiveBack();

    // The record of a pager that kept nine desktops (and its keeper), if there is one of the
    // shape written.
    struct Kept {
        xcb_window_t keeper = 0;
        UserDesktops user;
    };
    std::optional<Kept> ReadRecord();
    // Takes over a dead pager's nine desktops under the same manager: the plane is seen from
    // the desktop shown now, so that a gather brings every window onto it.
    bool Adopt(const UserDesktops& user);

    // The pager's own window goes on every desktop.
    void SetOwnWindow(xcb_window_t window);

  private:
    void Intern();
    void SendMessage(xcb_window_t window, xcb_atom_t type,
                     std::initializer_list<std::uint32_t> data);
    std::optional<std::uint32_t> RootCardinal(xcb_atom_t atom);
    // "Screen 1" .. "Screen 9" as the desktops' names, written again where the manager writes
    // its own over them.
    void NameTheScreens();
    // The user's _NET_DESKTOP_LAYOUT and _NET_DESKTOP_NAMES into user_, where there are some.
    void ReadUsersLayoutAndNames();
    std::optional<std::uint32_t> WindowDesktopNow(xcb_window_t window);
    // Waits until `holds`, at most the manager's usual answer time plus `more`.
    bool WaitFor(const std::function<bool()>& holds,
                 std::chrono::milliseconds more = std::chrono::milliseconds(0));
    void Record(const std::optional<UserDesktops>& user);
    std::vector<xcb_window_t> ClientList();

    XcbConnection& x_;
    std::function<xcb_window_t()> keeper_;
    bool wanted_ = false;
    bool active_ = false;
    bool tried_ = false;  // once per manager
    bool interned_ = false;
    struct {
        xcb_atom_t record = XCB_ATOM_NONE, recordNames = XCB_ATOM_NONE, userDesktop = XCB_ATOM_NONE,
                   hidden = XCB_ATOM_NONE, layout = XCB_ATOM_NONE, names = XCB_ATOM_NONE;
    } atoms_;
    UserDesktops user_;
    int shown_ = 5;  // the screen the plane is seen from: the last one shown through ShowScreen
    // The desktop the display shows, as last read, and the desktops asked for and not yet seen
    // (a change the pager asked for is no change by other means).
    bool currentRead_ = false;
    int reported_ = 5;
    std::deque<std::uint32_t> pending_;
    xcb_window_t own_ = 0;
    // Desktop requests of moves not sent yet, in the order asked.
    std::vector<std::pair<xcb_window_t, std::uint32_t>> changes_;
    // Each window's desktop as the last census read it, or as sent since.
    std::unordered_map<xcb_window_t, WindowDesktop> known_;
};

}  // namespace tav
