// The window-system interface on X11: the census of other programs' windows and their moves,
// over the program's XcbConnection; program starts, the wallpaper, the settings folder and the
// switch record are handed to the classes beside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/winsys/hidemethod.h"
#include "engine/winsys/windowsystem.h"
#include "engine/winsys/xcb/activationwatch.h"
#include "engine/winsys/xcb/desktopscreens.h"
#include "engine/winsys/xcb/hider.h"
#include "engine/winsys/xcb/monitorwatch.h"
#include "engine/winsys/xcb/sentmoves.h"
#include "engine/winsys/xcb/stackkeeper.h"
#include "engine/winsys/xcb/startwatch.h"
#include "engine/winsys/xcb/switchrecord.h"
#include "engine/winsys/xcb/wallpaper.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

// The program owns no event loop here: it watches Fd() for reading and calls ProcessEvents()
// then, and each time its loop is about to wait; that drives the minimized start of programs,
// notices a lost connection and sends what is queued. Moves are only queued; Flush(), Sync(),
// ProcessEvents(), a census and every question about a window's place send them first, in the
// order that costs the server least (see SendMoves).
//
// A census costs a handful of round trips whatever the number of windows: EnumWindows asks
// for everything the census reads of every window before it waits for the first answer, and
// GetWindowText, GetWindowRect, IsWindowVisible and the display size answer from that during
// the enumeration.
class XcbWindowSystem : public WindowSystem {
  public:
    // Connects to displayName, or to $DISPLAY when it is null.
    explicit XcbWindowSystem(const char* displayName = nullptr);
    ~XcbWindowSystem() override;
    XcbWindowSystem(const XcbWindowSystem&) = delete;
    XcbWindowSystem& operator=(const XcbWindowSystem&) = delete;

    // The connection, its atoms included, for the program's other X users.
    XcbConnection& Connection() { return x_; }

    bool Connected() const { return x_.Connected(); }
    // The connection's file descriptor, -1 without a connection.
    int Fd() const { return x_.Fd(); }
    // Handles every event and error waiting on the connection without blocking, then sends
    // what is queued.
    void ProcessEvents();
    // Sends the queued moves and requests.
    void Flush();
    // A round trip, then ProcessEvents(): every request sent so far has been handled and its
    // errors have been seen.
    void Sync();
    // How long the event loop may leave Fd() unwatched, calling ProcessEvents() only when it is
    // about to wait and once this time is up: a second after the last batch of 100 moves or
    // more, zero otherwise and while a minimized start watches for its program's windows. While the
    // server carries out a batch of moves it tells this connection of every window's new place,
    // in as many writes as it takes turns; a program waiting on the connection is woken by each
    // write, which costs the server more than the moves' own notifications (at 1000 windows
    // under fvwm about 20 ms of its time, by which the moves land later). Read a moment later,
    // the same events arrive in a few reads.
    std::chrono::milliseconds ReadLaterFor() const;

    // Called once when the connection to the display breaks (the server ended or dropped us).
    void SetConnectionLost(std::function<void()> callback) {
        x_.SetConnectionLost(std::move(callback));
    }
    bool ConnectionLost() const { return x_.ConnectionLost(); }

    // Errors about windows that vanished meanwhile (BadWindow, BadDrawable) are always
    // ignored. With strict errors on, any other X error aborts the program with a message:
    // the tests turn it on so that a malformed request cannot go unnoticed.
    void SetStrictErrors(bool strict) { x_.SetStrictErrors(strict); }

    // What reads picture files for the wallpaper; without one only "(None)" can be set.
    void SetImageDecoder(ImageDecoder decoder) { wallpaper_.SetDecoder(std::move(decoder)); }

    // How windows of other screens are hidden: set before the first move (the program reads it
    // from tavrinth.conf). Auto takes the nine desktops under the managers where they serve the
    // user best (AutoTakesDesktops), elsewhere it measures the first move off the display.
    void SetHideMethod(HideMethod method) {
        if (method == HideMethod::Desktops) {
            screens_.Want();  // and where the manager offers no nine desktops, as auto
        }
        autoHide_ = method == HideMethod::Auto;
        hider_.SetMethod(method == HideMethod::Desktops ? HideMethod::Auto : method);
    }
    // Whether the nine screens are the manager's desktops now (see DesktopScreens).
    bool ScreensAreDesktops() const { return screens_.Active(); }
    // The record of a pager that kept the manager's nine desktops, and taking them over from a
    // dead one under the same manager (the plane seen from the desktop shown now); then the
    // user's desktops given back once every window is gathered.
    std::optional<DesktopScreens::Kept> ReadDesktopScreensRecord() { return screens_.ReadRecord(); }
    bool AdoptDesktopScreens(const UserDesktops& user);
    void GiveBackDesktops() {
        SendMoves();
        screens_.GiveBack();
    }

    // The hiding desktop of a program that died, taken over when it belongs to the manager that
    // runs now (see Hider::Adopt); false when it does not.
    bool AdoptHidingDesktop(const HidingDesktopRecord& desktop);
    // Removes the desktop that was added to hide windows (see Hider::RemoveAddedDesktop).
    bool RemoveAddedHidingDesktop() { return hider_.RemoveAddedDesktop(); }
    // The window of this connection whose end tells that the switch records' writer has ended.
    xcb_window_t RecordKeeper() { return record_.KeeperWindow(); }
    // The running pager's hiding desktop record held true on the root from now on, and each
    // one kept told (see SwitchRecord::HoldHidingDesktop).
    void HoldHidingDesktopRecord(SwitchRecord::DesktopTold told) {
        record_.HoldHidingDesktop(std::move(told));
    }
    // Maximized, or un-maximized by the hiding and to be maximized again when it returns: its
    // size now is not the size it had on the display.
    bool MaximizedOrRecordedSo(WindowHandle window) {
        const WindowInfo wi = FetchOne(window, 0);
        return wi.hiding.maximized != 0 || wi.hiding.recordedMaximized != 0;
    }

    void EnumWindows(const std::function<bool(WindowHandle)>& callback) override;
    int GetWindowText(WindowHandle window, std::string& text, int bufferSize) override;
    bool GetWindowRect(WindowHandle window, Rect& rect) override;
    bool IsWindowVisible(WindowHandle window) override;
    bool IsIconic(WindowHandle window) override;
    bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                    bool repaint) override;
    // Kept on the display by SwitchRecord; queued like a move.
    void KeepSwitchRecord(const std::vector<RecordedMove>& moves) override { record_.Keep(moves); }
    unsigned WinExec(std::string_view commandLine, unsigned showCommand) override;
    std::string GetWindowsDirectory() override;
    int SystemParametersInfo(unsigned action, unsigned param, std::string_view path,
                             unsigned winIni) override;
    int DisplayWidth() override;
    int DisplayHeight() override;
    // _NET_WORKAREA of the current desktop (see ReadWorkArea), asked of the server each time.
    Rect WorkArea() override;
    // Moves on when the root's _NET_WORKAREA or _NET_CURRENT_DESKTOP changed: a caller that saw
    // it move asks WorkArea again.
    std::uint64_t WorkAreaRevision() const { return workAreaRevision_; }
    // RandR's monitors (or Xinerama's heads), kept until RandR tells of a change.
    std::vector<Monitor> Monitors() override;
    // Moves on when RandR told of a change of the outputs or monitors: a caller that saw it
    // move asks Monitors again.
    std::uint64_t MonitorsRevision() const { return monitors_.Revision(); }
    // Counts the events of the root (its size, its children created, destroyed, mapped,
    // unmapped, moved or restacked, its properties) and of every window a census has read (its
    // properties, its own size, place, map state and parent), the moves sent, and a sent move
    // whose result is due to be judged (only a census judges it). Reads the events that have
    // arrived; asks the server nothing, but reads the client lists again after a manager wrote
    // them.
    std::optional<std::uint64_t> CensusRevision() override;
    // Reported from ProcessEvents (see ActivationWatch).
    void SetActivationHandler(
        const std::function<void(const ManagerActivation&)>& handler) override {
        activation_.SetHandler(handler);
    }
    void ShowUsersDesktop() override { activation_.ShowUsersDesktop(hider_.HidingDesktop()); }
    // One _NET_CURRENT_DESKTOP request where the screens are the manager's desktops.
    bool ShowScreen(int screen) override;
    int DesktopShownScreen() override { return screens_.DesktopShownScreen(); }
    // As the last census read it; empty before one and where the manager publishes no name.
    std::string WindowManagerName() override;

    // The program's own top-level window (the pager; 0: none). It carries no title, so no
    // census lists it, and its place in the stacking does not change the order of the others:
    // its restacks and moves do not move the revision, so raising it costs no census. Set it
    // again whenever the window is made anew.
    void SetOwnWindow(WindowHandle window);
    // The name the EWMH manager running now publishes, read now ("" without one): the pager's
    // window is made before the first census, and how it is served depends on the manager.
    std::string ManagerNameNow();
    // Whether a shown window (mapped, drawn, and either managed or a manager's override-redirect
    // frame: menus and tooltips may lie above) is stacked above the own window's top-level window
    // (its frame under a manager), whether or not it overlaps it: a window moved later would cover
    // it. Asks the server only when the root's children may have been restacked, mapped, moved or
    // reparented since the last answer, else answers from that; false without an own window.
    bool OwnWindowCovered();
    // Moves on whenever events tell that the root's children may have been restacked, mapped,
    // moved or reparented: a caller that saw it move asks OwnWindowCovered soon after.
    std::uint64_t StackingRevision() const { return stackingRevision_; }

    // The desktop colour under a centred wallpaper and without one (0xRRGGBB).
    static constexpr unsigned kDesktopColour = Wallpaper::kDesktopColour;

  private:
    // What the census reads of one window.
    struct WindowInfo {
        bool exists = false;
        bool overrideRedirect = false;
        bool viewable = false;
        bool shellWindow = false;  // a desktop or a dock
        bool hasTitle = false;
        bool titleCut = false;  // the title is longer than what was fetched
        std::string title;
        Rect rect;
        int extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
        int border = 0;
        int gravity = XCB_GRAVITY_NORTH_WEST;  // WM_NORMAL_HINTS' win_gravity
        bool framed = false;                   // a child of a frame of the manager
        Rect client;                           // the client area in root coordinates
        Rect real;  // where the outer rectangle really is (rect is the place when hidden)
        HidingState hiding;
        DesktopScreens::WindowDesktop desk;
    };
    static Placement PlacementOf(const WindowInfo& wi);

    // Fetches the windows' data with all requests sent before the first answer is read. With
    // `framesFresh`, frameOf_ was found from this census's tree, so a window that is its own
    // frame is a child of the root and its place needs no translation. The moves queued so far
    // are sent first, so that the answers tell where they have put the windows; a read of
    // windows that have none queued may leave them queued (`sendMovesFirst` false), so that one
    // switch's requests still go out together.
    std::vector<WindowInfo> Fetch(const std::vector<WindowHandle>& windows, int titleBytes,
                                  bool framesFresh = false, bool sendMovesFirst = true);
    WindowInfo FetchOne(WindowHandle window, int titleBytes, bool sendMovesFirst = true);
    // Fetch's steps. The properties a census reads of a window, asked; the windows watched for
    // changes from now on (whether each is a child of the root whose place needs no
    // translation); the places and map states read, with the properties of the windows not
    // known asked in the same round (returns which); the properties' answers read and kept in
    // known_; what known_ holds copied into the census; the frames of managers that publish no
    // extents measured; the windows the Hider keeps counted at their place in the plane.
    struct PropertyCookies {
        xcb_get_property_cookie_t type, name, extents, hints;
        Hider::Cookies hiding;
        DesktopScreens::Cookies desk;
    };
    struct KnownProperties;
    PropertyCookies AskProperties(xcb_window_t w, uint32_t titleLongs);
    std::vector<bool> WatchForChanges(const std::vector<WindowHandle>& windows, bool framesFresh,
                                      std::vector<WindowInfo>& info);
    std::vector<std::size_t> ReadPlaces(const std::vector<WindowHandle>& windows,
                                        const std::vector<bool>& atRoot, uint32_t titleLongs,
                                        std::vector<WindowInfo>& info,
                                        std::vector<std::optional<PropertyCookies>>& asked);
    KnownProperties ReadPropertyReplies(const PropertyCookies& k);
    void ReadProperties(const std::vector<WindowHandle>& windows,
                        const std::vector<std::size_t>& which,
                        const std::vector<std::optional<PropertyCookies>>& asked,
                        uint32_t titleLongs, const std::vector<WindowInfo>& info);
    void TakeKnownProperties(const std::vector<WindowHandle>& windows, uint32_t titleLongs,
                             std::vector<WindowInfo>& info);
    void MeasureBareFrames(const std::vector<WindowHandle>& windows, std::vector<WindowInfo>& info);
    void PlaceHidden(const std::vector<WindowHandle>& windows, std::vector<WindowInfo>& info);
    // The census's steps: the root's lists and the windows topmost first; the manager's name;
    // the census kept of the windows of programs (returned in stacking order); what is kept of
    // windows that have ended dropped; the moves sent judged and counted where they were sent.
    std::vector<WindowHandle> ReadRootLists();
    void LearnManagerName(xcb_window_t manager);
    std::string ReadManagerName(xcb_window_t manager);
    std::vector<WindowHandle> KeepCensus(const std::vector<WindowHandle>& windows,
                                         xcb_window_t manager);
    void ForgetWindowsGone(const std::vector<WindowHandle>& windows);
    void JudgeSentMoves();
    void ReadRootSize();
    // Sorts managed clients topmost first by the stacking of their frames.
    void OrderByFrames(std::vector<WindowHandle>& clients,
                       const std::vector<xcb_window_t>& topLevel);
    void WarnMisplaced(WindowHandle window, const Rect& asked);
    // The child of the root that holds `window` (itself when it is one); 0 when it is gone or
    // not below this root within a few levels.
    xcb_window_t TopLevelOf(xcb_window_t window);
    // Finds the child of the root that holds `window` (its frame) for a window no census has
    // seen.
    void LearnFrame(WindowHandle window);
    // Sends the queued moves: only the last one of each window, those that take a window off
    // the display first, from the bottom of the stacking up, then those that bring one onto
    // it, topmost first. Taken off topmost first, every window below would be exposed and
    // clipped again for each one above it; 1000 windows park in less than half the time.
    void SendMoves();
    // Whether a rectangle lies wholly off the display of the last census.
    bool OffDisplay(const Rect& r) const;
    // Puts the windows that lay off the display back where they were, after the number of
    // desktops changed while `moved` was moved.
    void KeepOffDisplay(WindowHandle moved);
    // How the manager takes a restack of the windows brought back.
    StackKeeper::Way RestackWay() const;
    // Moves the revision on for an event that may change what a census finds, and notes what
    // the event may have changed in the stacking and the client lists.
    void TrackEvent(const xcb_generic_event_t* event);
    // A property change: which properties kept of the window must be read again.
    void TrackPropertyChange(const xcb_property_notify_event_t* e);
    // Another client asking the manager to activate a window that the pager keeps out of sight.
    void TrackActivationRequest(const xcb_client_message_event_t* e);
    // Hands on every event read so far (or read now, without waiting).
    void ReadEvents();
    // The client lists as read now, without the own window; also kept as the lists last read.
    void ReadClientLists(const xcb_get_property_reply_t* stacking,
                         const xcb_get_property_reply_t* plain);
    bool FindOwnWindowCovered();
    // The own window or its top-level window (its frame under a manager).
    bool IsOwn(xcb_window_t window) const;
    // Drops what was kept of a window that has ended.
    void Forget(xcb_window_t window);
    // The root's children as clients: a child without WM_STATE that holds one with it (a frame
    // of a manager that keeps no client list) stands for that client. Bottom to top.
    std::vector<WindowHandle> ClientsInFrames(const std::vector<xcb_window_t>& topLevel);

    XcbConnection x_;
    StartWatch starts_{x_};
    Wallpaper wallpaper_{x_};
    MonitorWatch monitors_{x_};
    SwitchRecord record_{x_};
    std::string managerName_;
    bool autoHide_ = true;  // the method is chosen per manager
    Hider hider_{x_, managerName_, record_};
    StackKeeper keeper_{x_};
    std::uint64_t censuses_ = 0;  // the number of the last census, for the keeper
    ActivationWatch activation_{x_};
    // Where each window the last census read or the pager moved lies in the plane, for the
    // activation watch.
    ActivationWatch::KnownWindows KnownWindows() const;
    DesktopScreens screens_{x_, [this] { return record_.KeeperWindow(); }};

    // Valid only while EnumWindows runs.
    bool enumerating_ = false;
    std::unordered_map<WindowHandle, WindowInfo> census_;
    // Minimized or not, for every window of the running census: asked of all of them in one
    // batch at the first IsIconic of the enumeration (closing asks it of every window).
    std::unordered_map<WindowHandle, bool> iconic_;
    bool iconicRead_ = false;
    int censusWidth_ = 0;
    int censusHeight_ = 0;

    std::unordered_map<WindowHandle, Placement> frames_;
    // A move asked for and not sent yet: where the outer rectangle goes, and what the request
    // needs of the window (its frame's distances).
    struct QueuedMove {
        WindowHandle window = 0;
        Rect outer;
        Placement placement;
    };
    std::vector<QueuedMove> queuedMoves_;
    std::chrono::steady_clock::time_point movesSent_{};  // the last batch, for ReadLaterFor
    // Windows whose changes this connection hears of (with the events asked of each), and the
    // count of what was heard.
    std::unordered_map<WindowHandle, uint32_t> watched_;
    // What the census read of a watched window's properties. A watched window reports each
    // change of a property and its end, so an entry holds until such an event removes it,
    // and a census asks only for the place and the map state of the windows it knows.
    struct KnownProperties {
        bool shellWindow = false;
        int extents[4] = {0, 0, 0, 0};
        int gravity = XCB_GRAVITY_NORTH_WEST;
        HidingState hiding;
        DesktopScreens::WindowDesktop desk;
        enum class Name { None, Utf8, Latin1, Other } name = Name::None;
        std::string nameBytes;  // as read, before any conversion
        bool nameCut = false;   // the name has more bytes than were read
    };
    std::unordered_map<WindowHandle, KnownProperties> known_;
    // Whether a watched child of the root has WM_STATE (the census without a manager).
    std::unordered_map<WindowHandle, bool> knownWmState_;
    // Whether `k` holds as much of the name as a read of `titleLongs` would find, and the title
    // of `wi` as that read would have found it.
    static bool HoldsTitle(const KnownProperties& k, uint32_t titleLongs);
    static void TitleFrom(const KnownProperties& k, uint32_t titleLongs, WindowInfo& wi);
    std::uint64_t revision_ = 0;
    // The stacking and the plain client list as last read, without the own window: a manager
    // rewrites them when the own window is raised, which leaves what the census finds as it was.
    std::vector<xcb_window_t> clientLists_[2];
    // A client list was written since it was last read: read it at the next CensusRevision.
    bool clientListsWritten_ = false;
    WindowHandle own_ = 0;
    xcb_window_t ownTop_ = 0;  // the root's child that holds own_, as last found
    // Moves on when the root's children may have changed their stacking, map state, place or
    // parent; covered_ was found at coveredAt_ (never yet at the start).
    std::uint64_t stackingRevision_ = 1;
    std::uint64_t workAreaRevision_ = 0;
    std::uint64_t coveredAt_ = 0;
    bool covered_ = false;
    // Each window's place in the last census, 0 for the topmost.
    std::unordered_map<WindowHandle, int> stacking_;
    // The frame (child of the root) of each managed client, from the last census.
    std::unordered_map<WindowHandle, xcb_window_t> frameOf_;
    // Moves sent: where a census counts a window the manager has not moved yet, and whose result
    // is checked at a census once due, for the one warning of a manager that places windows
    // elsewhere.
    SentMoves sentMoves_;
    bool warned_ = false;
    bool saidDesktopRecord_ = false;  // another program changed the hiding desktop's record
};

}  // namespace tav
