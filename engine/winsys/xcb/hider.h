// Keeping windows of other screens out of sight under whatever window manager runs: moved far
// off the display where the manager leaves a window where it is put, else kept in a place of the
// manager (a desktop that is never shown, or its icons: each a HidingPlace), with the window's
// place in the plane kept on the window. The census and the moves (XcbWindowSystem) ask this
// class what to send; it owns the choice of method, the moves and what their landings showed of
// the manager, and the states it records on windows.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/winsys/hidemethod.h"
#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/hidingdesktopplace.h"
#include "engine/winsys/xcb/hidingplace.h"
#include "engine/winsys/xcb/iconplace.h"
#include "engine/winsys/xcb/switchrecord.h"
#include "engine/winsys/xcb/trustedplace.h"

namespace tav {

class XcbConnection;

// What a move needs of a window, kept from the last census so that moving N windows waits for
// no answer.
struct Placement {
    // The distances from the outer rectangle to the client area.
    int left = 0, top = 0, right = 0, bottom = 0;
    Rect real;  // where the outer rectangle really is (the place in the plane may differ)
    HidingState state;
    // What a configure request's corner means to the manager: the window's gravity
    // (WM_NORMAL_HINTS, north-west without one) and its own border width.
    int gravity = XCB_GRAVITY_NORTH_WEST;
    int border = 0;
    bool framed = false;  // inside a frame of the manager (one without EWMH too)
    // A move, not a resize: the client keeps the size it has (a frame read while the window
    // was on the hiding desktop may lack its extents, which must not resize it).
    bool keepSize = false;
};

class Hider {
  public:
    // managerName is the census's, read when a message names the manager. The hiding desktop
    // in use is kept in `record` for as long as it is used, so that a death leaves it known.
    Hider(XcbConnection& x, const std::string& managerName, SwitchRecord& record);
    // Removes the desktop it added, if any (without waiting: the owner calls
    // RemoveAddedDesktop first while the locator still works).
    ~Hider();
    Hider(const Hider&) = delete;
    Hider& operator=(const Hider&) = delete;

    // Set before the first move; Auto measures the first move off the display.
    void SetMethod(HideMethod method);
    // The desktop that hides windows of other screens, while there is one (none where icons do).
    std::optional<std::uint32_t> HidingDesktop() const {
        return desktops_.Have() && !icons_.InUse() ? std::optional(desktops_.Desktop())
                                                   : std::nullopt;
    }
    // Where a window's outer rectangle really is now (nothing when it is gone): the backend's
    // one-window read, for the measured first move.
    void SetLocator(std::function<std::optional<Rect>(xcb_window_t)> locate) {
        context_.SetLocator(std::move(locate));
    }

    // Where the moves go: queued by the backend, which sends them together (through SendMove)
    // when sendQueued is called or the switch ends.
    void SetMoveQueue(std::function<void(xcb_window_t, const Rect&, const Placement&)> queue,
                      std::function<void()> sendQueued) {
        queue_ = std::move(queue);
        sendQueued_ = std::move(sendQueued);
    }
    // The move itself, outer corner x, y: _NET_MOVERESIZE_WINDOW where the manager lists it,
    // else a configure request whose corner is the window's reference point for its gravity;
    // either corrected by what the first move of its kind showed of this manager.
    void SendMove(xcb_window_t window, const Rect& target, const Placement& p);

    // Called when the census sees another manager (or the same one restarted): it is measured
    // anew, its desktops are its own.
    void ManagerChanged();

    // Takes over the hiding desktop of a program that died (its record, for the running
    // manager): windows of other screens go there without a new measurement, the record is
    // this program's from now on, and RemoveAddedDesktop removes the desktop. False where
    // desktops are not to be used (a setting, or the manager does not offer them) and where the
    // manager's icons hid the windows.
    bool Adopt(const HidingDesktopRecord& desktop);
    // Asks the manager to remove the desktop added past the user's, if one was added and is
    // still the last, and waits until the count is the user's again; true once it is. Every
    // window on that desktop must have been brought back before. A maximized window that came
    // back and that the manager lays out anew at the removal is maximized anew.
    bool RemoveAddedDesktop();

    // The properties a census reads of each window, asked before any answer is awaited.
    struct Cookies {
        xcb_get_property_cookie_t place, state, recorded, desktop;
    };
    Cookies Ask(xcb_window_t window);
    // Only records of the shape this class writes are read (any client can write a window's
    // properties); Vet then decides whether they are taken.
    HidingState Read(const Cookies& cookies);
    // Keeps of what Read found only what this program can have recorded on `window`, whose outer
    // rectangle and client area read `outer` and `client` now: what it recorded itself in this
    // run counts as it recorded it (whatever the window holds now); another run's place counts
    // only on a window this run has not moved, inside the plane, of the window's size, lying
    // hidden the way the place says (on the desktop that hides, or unmapped as an icon; on a
    // desktop taken over from a program that died, sent there maybe not yet: off the display,
    // where that program's last requests may still be under way); another
    // run's maximized state only on a window this run has not moved, not maximized and out of
    // sight. Anything else is
    // ignored, each reason said once on stderr.
    void Vet(xcb_window_t window, HidingState& s, const Rect& outer, const Rect& client,
             bool viewable, int displayWidth, int displayHeight);
    // The window has been destroyed: an id used again names another window.
    void Forget(xcb_window_t window) {
        placed_.erase(window);
        unmaximized_.erase(window);
        lastAsked_.erase(window);
    }

    // What Move did.
    enum class Sent {
        Nothing,  // nothing to check: already there, or kept on the hiding desktop
        Move,     // a move was sent, whose landing is worth checking
    };
    // Brings `window` to `target` (its outer rectangle) or hides it there when that lies off the
    // display of `displayWidth` x `displayHeight`; updates `p` to what was asked.
    Sent Move(xcb_window_t window, const Rect& target, Placement& p, int displayWidth,
              int displayHeight);
    // A move off the display that `landed` on it: true when the window went to the hiding
    // desktop instead, where it is now kept at `asked`.
    bool HideMisplaced(xcb_window_t window, const Rect& asked, const Rect& landed, Placement& p,
                       int displayWidth, int displayHeight);
    // A window just sent back to the shown desktop counts as visible while the manager has not
    // mapped it yet, so that a census in between does not lose it, and as no minimized window
    // for a few seconds (a manager may map it before it marks it normal again).
    bool CountAsShown(xcb_window_t window, bool viewable);
    // Whether `window` was sent back to be shown and the manager has not mapped it yet (it may
    // still mark the window iconic meanwhile).
    bool BeingShown(xcb_window_t window) const { return showing_.count(window) != 0; }

    // The shown desktop is read once per batch of moves, not once per window. Where the
    // manager raises each window it moves to another desktop (KeepsOrderOfWindowsBack), the
    // changes of desktop are queued like moves and sent together by SendQueuedDesktopMessages,
    // bottom first. Called whenever the backend sends its moves.
    std::size_t QueuedDesktopMessages() const { return desktops_.QueuedMessages(); }
    // Whether windows brought back from the hiding desktop come back in the order they left in
    // without a restack of their own: under managers that raise each window they move to
    // another desktop, which get the windows bottom first.
    bool KeepsOrderOfWindowsBack() const { return desktops_.KeepsOrderOfWindowsBack(); }
    // fromTop: a window's place in the stacking, 0 for the topmost (unknown ones at the bottom).
    void SendQueuedDesktopMessages(const std::function<int(xcb_window_t)>& fromTop) {
        desktops_.SendQueuedMessages(fromTop);
    }

    // At the close: waits until the manager has mapped every window sent back to the shown
    // desktop (or the window has gone), at most `within`; the program must not end before the
    // manager has carried out its last requests.
    void WaitUntilShown(std::chrono::milliseconds within);

    // Moves on each time the desktop added for hiding has appeared or gone. kwin then puts every
    // window that lies wholly off the display back onto it.
    std::uint64_t DesktopCountChanges() const { return desktops_.CountChanges(); }
    // Whether the running manager lists `atom` in _NET_SUPPORTED.
    bool Supports(xcb_atom_t atom) const { return context_.Supports(atom); }

  private:
    void SendRootMessage(xcb_window_t window, xcb_atom_t type,
                         std::initializer_list<std::uint32_t> data);
    // Queues the move, or sends it at once without a queue.
    void QueueMove(xcb_window_t window, const Rect& target, const Placement& p);
    void SendQueued();
    // How far from the asked place a manager puts a window of one kind of request: each kind
    // (the move message, or a configure request for one gravity) is measured on its first
    // move and corrected from then on.
    struct Landing {
        bool measured = false;
        int dx = 0, dy = 0;
        int tries = 0;
    };
    int KindOf(const Placement& p) const;
    bool WorthMeasuring(const Placement& p, const Rect& target) const;
    // Sends the move now and waits for where it lands (nothing when the window is gone or no
    // locator is set); with `learn`, a landing off by a frame's width is learnt for its kind
    // and the window moved once more, corrected.
    std::optional<Rect> MeasuredMove(xcb_window_t window, const Rect& target, const Placement& p,
                                     bool learn, const Rect& display);
    // Where the window is once it has landed: exactly at `target`, or settled elsewhere after
    // it left `from` (anywhere, without `from`), or wherever it is when the time is up.
    // With `display` (for a move off it), a window held back on the display has landed sooner.
    std::optional<Rect> WaitForLanding(xcb_window_t window, const Rect& target,
                                       const std::optional<Rect>& from,
                                       const Rect* display = nullptr);
    // After the added desktop has gone: the windows that came back maximized and that the
    // manager has laid out anew elsewhere since are maximized anew.
    void MaximizeAgainWhereLaidOut();
    // The hiding desktop where the manager's desktops can be used (its icons where it has none
    // to spare), else its icons; false where neither hides a window. Each is tried once per
    // manager.
    bool EnsureHiding(xcb_window_t window);
    // Where the manager has no desktop to spare: its icons, if it holds moves off the display
    // back (or the setting asks for its hiding) and brings `window` back exactly where it was
    // from an icon. Tried once per manager.
    bool TryIcons(xcb_window_t window);
    // Out of sight in the hiding place at `target` (a window already hidden keeps its place
    // of the manager and only its place in the plane changes), and back onto the display.
    void HideInPlace(xcb_window_t window, const Rect& target, Placement& p);
    void ShowFromPlace(xcb_window_t window, Placement& p);
    // The place a window hidden so lies in.
    HidingPlace& PlaceOf(bool icon);
    void SendMaximized(xcb_window_t window, bool add, unsigned which);
    // The maximized state taken off a window that leaves the display (recorded on it), and put
    // back once it has returned to `target`.
    void TakeMaximizedOff(xcb_window_t window, HidingState& s);
    void MaximizeAgain(xcb_window_t window, const Rect& target, HidingState& s);
    void SayDesktops(const char* why);

    XcbConnection& x_;
    const std::string& managerName_;
    HidingContext context_;
    HidingDesktopPlace desktops_;
    IconPlace icons_;
    std::function<void(xcb_window_t, const Rect&, const Placement&)> queue_;
    std::function<void()> sendQueued_;
    HideMethod setting_ = HideMethod::Auto;
    HideMethod chosen_ = HideMethod::Auto;
    bool saidDesktops_ = false;
    bool movesHeldBack_ = false;       // a move off the display landed on it, short of its place
    bool movesClampedToEdge_ = false;  // ... at an edge of the display
    std::unordered_map<xcb_window_t, std::chrono::steady_clock::time_point> showing_;
    // The place last asked of each window, moved or hidden.
    std::unordered_map<xcb_window_t, Rect> lastAsked_;
    // The windows maximized on their way back to the display, with the place asked of them.
    std::unordered_map<xcb_window_t, Rect> maximizedBack_;
    std::unordered_map<int, Landing> landings_;
    bool unmoved_ = false;  // a measured window did not move: no more are measured
    // What this run recorded on windows: the place of each window it hid, and the state taken
    // off each maximized window it moved away.
    struct Placed {
        Rect place;
        bool icon = false;
    };
    std::unordered_map<xcb_window_t, Placed> placed_;
    std::unordered_map<xcb_window_t, unsigned> unmaximized_;
    Refusals refusals_;
};

}  // namespace tav
