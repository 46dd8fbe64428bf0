// The program's connection to the X display: the screen it works on, the one table of atoms every
// X user of the program reads, the one way replies are awaited and errors judged, and the reads
// of the root window that several parts need (the window manager, its client list, whose a
// window is).
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

// Atoms are the server's, not a connection's: interned once here, they hold on every connection
// the program opens to the same display (the single-instance claim and the tray open their own).
struct XcbAtoms {
    // EWMH (from xcb-ewmh's table)
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t typeDock = XCB_ATOM_NONE;
    xcb_atom_t moveResize = XCB_ATOM_NONE;
    xcb_atom_t restackWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;  // MANAGER, the announcement of a selection's new owner
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t numberOfDesktops = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t workArea = XCB_ATOM_NONE;
    xcb_atom_t wmDesktop = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t stateMaximizedVert = XCB_ATOM_NONE;
    xcb_atom_t stateMaximizedHorz = XCB_ATOM_NONE;
    xcb_atom_t stateAbove = XCB_ATOM_NONE;
    xcb_atom_t stateSkipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t stateSkipPager = XCB_ATOM_NONE;
    xcb_atom_t typeDialog = XCB_ATOM_NONE;
    xcb_atom_t typeUtility = XCB_ATOM_NONE;
    // ICCCM
    xcb_atom_t wmChangeState = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    // The published root background of the root-setting tools
    xcb_atom_t rootPmapId = XCB_ATOM_NONE;
    xcb_atom_t esetrootPmapId = XCB_ATOM_NONE;
    // The system tray of this screen and its protocol
    xcb_atom_t systemTray = XCB_ATOM_NONE;  // _NET_SYSTEM_TRAY_S<screen>
    xcb_atom_t systemTrayOpcode = XCB_ATOM_NONE;
    xcb_atom_t xembedInfo = XCB_ATOM_NONE;
    // The one-copy claim of this screen and the requests a later copy sends the running one
    xcb_atom_t instanceSelection = XCB_ATOM_NONE;  // _TAVRINTH_INSTANCE_S<screen>
    xcb_atom_t instanceRequest = XCB_ATOM_NONE;    // _TAVRINTH_REQUEST
    // The moves of the switch in progress, kept where they outlive the program
    xcb_atom_t switchRecord = XCB_ATOM_NONE;  // _TAVRINTH_RECORD
    // The hiding desktop in use and the user's desktops, for whoever removes it after a death
    xcb_atom_t hidingDesktop = XCB_ATOM_NONE;  // _TAVRINTH_HIDING_DESKTOP
    // A window kept on the hiding desktop: its place in the plane (x, y, width, height), and the
    // maximized state (1 vertically, 2 horizontally) taken off before a move away.
    xcb_atom_t tavrinthPlace = XCB_ATOM_NONE;      // _TAVRINTH_PLACE
    xcb_atom_t tavrinthMaximized = XCB_ATOM_NONE;  // _TAVRINTH_MAXIMIZED
    // The Motif decoration hints, which most managers read for a frameless window
    xcb_atom_t motifWmHints = XCB_ATOM_NONE;  // _MOTIF_WM_HINTS
};

class XcbConnection {
  public:
    // Connects to displayName, or to $DISPLAY when it is null, and interns every atom in one
    // round trip.
    explicit XcbConnection(const char* displayName = nullptr);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // Open and not lost.
    bool Connected() const { return connection_ != nullptr && !lost_; }
    xcb_connection_t* Get() const { return connection_; }
    // The display as asked for ("" when $DISPLAY was unset), for the connections of its own that
    // a part opens and for the children started on it.
    const std::string& DisplayName() const { return displayName_; }
    int ScreenNumber() const { return screenNumber_; }
    xcb_window_t Root() const { return root_; }
    xcb_visualid_t RootVisual() const { return rootVisual_; }
    std::uint8_t RootDepth() const { return rootDepth_; }
    // The screen's size when the connection was made.
    int InitialWidth() const { return initialWidth_; }
    int InitialHeight() const { return initialHeight_; }
    const XcbAtoms& Atoms() const { return atoms_; }

    // The connection's file descriptor, -1 without a connection.
    int Fd() const;
    // Sends the queued requests.
    void Flush();
    // One round trip: every request sent before has been handled and its errors have arrived.
    void RoundTrip();

    // The root's event mask belongs to the connection, not to one part of the program: each
    // user says what it needs and the root gets the union.
    enum class RootEventUser { Census, StartWatch };
    void WantRootEvents(RootEventUser user, std::uint32_t mask);
    // While deaf, the root's substructure events are not asked for: the messages this
    // connection sends to the manager through the root would otherwise come back to it, one
    // event each.
    void DeafToRootSubstructure(bool deaf);

    // Notes a broken connection, calling the lost callback the first time; false once lost.
    bool CheckConnection();
    void SetConnectionLost(std::function<void()> callback) { onLost_ = std::move(callback); }
    bool ConnectionLost() const { return lost_; }

    // Errors about windows that vanished meanwhile (BadWindow, BadDrawable) are always ignored.
    // With strict errors on, any other X error aborts the program with a message.
    void SetStrictErrors(bool strict) { strict_ = strict; }
    void HandleError(const xcb_generic_error_t* error) const;

    // Waits for the reply of a request of this connection; its error goes to HandleError.
    template <typename ReplyFn, typename Cookie>
    auto Await(ReplyFn replyFn, Cookie cookie) {
        return AwaitReply(connection_, replyFn, cookie,
                          [this](const xcb_generic_error_t* e) { HandleError(e); });
    }

    // The window of a valid _NET_SUPPORTING_WM_CHECK, 0 without an EWMH manager (a manager that
    // died leaves the root's property behind, pointing at a window that is gone). Reads it now
    // and keeps it as Manager().
    xcb_window_t ReadManager();
    // The same, read now without keeping it (for a question asked before the first census).
    xcb_window_t FindManager();
    // The manager's check window as last read (0: none, or not read yet).
    xcb_window_t Manager() const { return manager_; }
    // The managed windows of the root's _NET_CLIENT_LIST, waiting for the answer.
    std::vector<xcb_window_t> ClientList();
    // The process that made a window: its _NET_WM_PID, else what the server knows of the client
    // that created it (Xt programs set no _NET_WM_PID); -1 when neither says.
    pid_t WindowPid(xcb_window_t window);
    // A client message about `window` to the root, as the EWMH asks of a pager (the manager
    // hears it through its substructure redirect); queued, not flushed.
    void SendRootMessage(xcb_window_t window, xcb_atom_t type,
                         std::initializer_list<std::uint32_t> data);
    // Whether this connection asked the manager to activate `window` within the last second: the
    // root's substructure brings our own requests back, and they are no taskbar's.
    bool ActivatedByUs(xcb_window_t window) const;
    // One CARDINAL of the root (a round trip); nothing when it is not there.
    std::optional<std::uint32_t> RootCardinal(xcb_atom_t property);

  private:
    struct Ewmh;

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<Ewmh> ewmh_;
    std::string displayName_;
    int screenNumber_ = 0;
    xcb_window_t root_ = 0;
    xcb_visualid_t rootVisual_ = 0;
    std::uint8_t rootDepth_ = 0;
    int initialWidth_ = 0;
    int initialHeight_ = 0;
    XcbAtoms atoms_;
    xcb_window_t manager_ = 0;
    // What every user asks of the root, less the substructure events while deaf.
    void SendRootMask();
    std::uint32_t rootMasks_[2] = {0, 0};
    bool deaf_ = false;
    bool lost_ = false;
    bool strict_ = false;
    std::function<void()> onLost_;
    // The windows this connection last asked the manager to activate, and when.
    std::unordered_map<xcb_window_t, std::chrono::steady_clock::time_point> ownActivations_;
};

// The local process that created `window`, from the X-Resource extension; -1 when the server
// does not know (a remote client) or the window is gone. Any connection will do; an error of the
// request (a vanished window) goes to onError when one is given.
pid_t CreatorPid(xcb_connection_t* connection, xcb_window_t window,
                 const std::function<void(const xcb_generic_error_t*)>& onError = {});

}  // namespace tav
