// What the window manager does that the pager follows: asked to activate a window out of sight
// (a taskbar's click on it, `wmctrl -a`: a _NET_ACTIVE_WINDOW message to the root, which this
// connection hears too), it makes it active, moving it onto the display or showing the desktop
// where windows of other screens are hidden if need be; or of its own accord it shows a hidden
// window or the hiding desktop. Told
// of the root's messages and properties by the backend, which reports through the window
// system's activation handler.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "engine/winsys/windowsystem.h"

namespace tav {

class XcbConnection;

class ActivationWatch {
  public:
    explicit ActivationWatch(XcbConnection& x) : x_(x) {}

    // What the backend knew of a window before the manager acted: its place in the plane and
    // whether it is kept out of sight (on the hiding desktop, or as an icon).
    struct Known {
        Rect place;
        Rect real;  // where it really is (elsewhere than its place while hidden)
        bool hidden = false;
        bool icon = false;
    };
    using KnownWindows = std::unordered_map<xcb_window_t, Known>;

    // Reads the active window and the desktop shown as they are now, so that only later changes
    // are reported; an empty handler stops the reports.
    void SetHandler(std::function<void(const ManagerActivation&)> handler);

    // The root's `atom` changed. For the active window and the desktop shown, what is known of
    // the windows is taken now (through `known`), before a census can learn where the manager
    // has put the window it activates.
    void NoteRootProperty(xcb_atom_t atom, const std::function<KnownWindows()>& known);
    // Someone asked the manager to activate `window`, whose place is out of sight (off the
    // display, or hidden): reported once the manager has carried the request out.
    void NoteRequest(xcb_window_t window, const Known& known);
    // The pager itself moved `window`: the manager activating it within a second is the
    // manager's own doing (focus passes on as windows leave), not the user's.
    void Moved(xcb_window_t window);

    // Reports what changed since the last call (with `hidingDesktop`, the desktop that hides
    // windows, if any; `locate` tells where a window really is now): a window asked to be
    // activated, once the manager has done so (it may take a moment: it may show its desktop
    // or move it first; it may also refuse), else a hidden window made active that the user
    // can see now, and the hiding desktop shown. Where the hiding desktop has just been shown, the
    // window the manager activates there is waited for (managers show the desktop first).
    void Report(std::optional<std::uint32_t> hidingDesktop,
                const std::function<std::optional<Rect>(xcb_window_t)>& locate);

    // Where `hidingDesktop` is the one shown, asks the manager for the user's desktop (the one
    // shown before) and waits until it is shown.
    void ShowUsersDesktop(std::optional<std::uint32_t> hidingDesktop);

  private:
    struct State {
        xcb_window_t active = 0;
        std::optional<std::uint32_t> desktop;
    };
    State Read();
    // The request's report, once the manager has carried it out or a moment has passed.
    void ReportRequest(std::optional<std::uint32_t> hidingDesktop,
                       const std::function<std::optional<Rect>(xcb_window_t)>& locate);
    xcb_window_t AwaitActivation(xcb_window_t before);
    // Whether the user can see `window`, which the pager keeps out of sight: the manager mapped
    // its icon, or it lies on the desktop shown (or on all of them).
    bool SeenNow(xcb_window_t window, const Known& known, std::optional<std::uint32_t> desktop);

    XcbConnection& x_;
    std::function<void(const ManagerActivation&)> handler_;
    bool changed_ = false;
    State last_;
    bool hidingShown_ = false;
    std::uint32_t usersDesktop_ = 0;
    std::optional<KnownWindows> before_;  // taken at the first change since the last report
    struct Request {
        xcb_window_t window = 0;
        Known known;
    };
    std::optional<Request> request_;
    std::unordered_map<xcb_window_t, std::chrono::steady_clock::time_point> moved_;
};

}  // namespace tav
