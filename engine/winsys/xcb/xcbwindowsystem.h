// The window-system interface on X11: other programs' windows through xcb, EWMH and ICCCM,
// program starts with posix_spawnp, the settings folder and the root window's background.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/winsys/windowsystem.h"

struct xcb_connection_t;

namespace tav {

// The program owns no event loop here: it watches Fd() for reading (a QSocketNotifier) and
// calls ProcessEvents() then; that drives the minimized start of programs and notices a lost
// connection. Requests that need no answer (moves) are only queued; Flush() sends them, and
// every call that waits for an answer sends them first. With a Qt application running, the
// backend flushes by itself whenever the event loop is about to sleep.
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

    bool Connected() const { return connection_ != nullptr && !lost_; }
    // The connection's file descriptor, -1 without a connection.
    int Fd() const;
    // Handles every event and error waiting on the connection without blocking.
    void ProcessEvents();
    // Sends the queued requests.
    void Flush();
    // A round trip, then ProcessEvents(): every request sent so far has been handled and its
    // errors have been seen.
    void Sync();

    // Called once when the connection to the display breaks (the server ended or dropped us).
    void SetConnectionLost(std::function<void()> callback) { onLost_ = std::move(callback); }
    bool ConnectionLost() const { return lost_; }

    // Errors about windows that vanished meanwhile (BadWindow, BadDrawable) are always
    // ignored. With strict errors on, any other X error aborts the program with a message:
    // the tests turn it on so that a malformed request cannot go unnoticed.
    void SetStrictErrors(bool strict) { strict_ = strict; }

    // The name of the running EWMH window manager, "" without one (as of the last census).
    const std::string& ManagerName() const { return managerName_; }

    void EnumWindows(const std::function<bool(WindowHandle)>& callback) override;
    int GetWindowText(WindowHandle window, std::string& text, int bufferSize) override;
    bool GetWindowRect(WindowHandle window, Rect& rect) override;
    bool IsWindowVisible(WindowHandle window) override;
    bool IsIconic(WindowHandle window) override;
    bool MoveWindow(WindowHandle window, int x, int y, int width, int height,
                    bool repaint) override;
    unsigned WinExec(std::string_view commandLine, unsigned showCommand) override;
    std::string GetWindowsDirectory() override;
    int SystemParametersInfo(unsigned action, unsigned param, std::string_view path,
                             unsigned winIni) override;
    int DisplayWidth() override;
    int DisplayHeight() override;

    // The desktop colour under a centred wallpaper and without one (0xRRGGBB).
    static constexpr unsigned kDesktopColour = 0x008080;

  private:
    struct Atoms {
        std::uint32_t supportingWmCheck, clientListStacking, clientList, netWmName, utf8String,
            frameExtents, windowType, typeDesktop, typeDock, moveResize, wmPid, wmChangeState,
            rootPmapId, esetrootPmapId, wmState;
    };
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
    };
    // What a move needs of a window, kept from the last census so that moving N windows
    // waits for no answer.
    struct Frame {
        int extents[4] = {0, 0, 0, 0};
        int border = 0;
    };
    struct PendingStart {
        pid_t pid;
        std::chrono::steady_clock::time_point until;
    };

    // Fetches the windows' data with all requests sent before the first answer is read.
    std::vector<WindowInfo> Fetch(const std::vector<WindowHandle>& windows, int titleBytes);
    WindowInfo FetchOne(WindowHandle window, int titleBytes);
    // The managed windows of _NET_CLIENT_LIST, waiting for the answer.
    std::vector<std::uint32_t> ClientList();
    // The window of a valid _NET_SUPPORTING_WM_CHECK, 0 without an EWMH manager.
    std::uint32_t ManagerCheckWindow();
    void ReadRootSize();
    // Sorts managed clients topmost first by the stacking of their frames.
    void OrderByFrames(std::vector<WindowHandle>& clients,
                       const std::vector<std::uint32_t>& topLevel);
    // Handles one error: ignored for vanished windows, fatal with strict errors.
    void HandleError(const void* error);  // an xcb_generic_error_t
    void HandleEvent(const void* event);  // an xcb_generic_event_t
    bool CheckConnection();
    void ReapChildren();
    // The minimized start: iconifies new top-level windows of the pending programs.
    void UpdateStartWatch();
    void ConsiderNewWindow(std::uint32_t window);
    void Iconify(std::uint32_t window);
    pid_t WindowPid(std::uint32_t window);
    void WarnMisplaced(WindowHandle window, const Rect& asked);
    int SetWallpaper(std::string_view path);

    xcb_connection_t* connection_ = nullptr;
    std::string displayName_;
    std::uint32_t root_ = 0;
    std::uint32_t rootVisual_ = 0;
    std::uint8_t rootDepth_ = 0;
    std::unique_ptr<Atoms> atoms_;
    // The event loop's idle signal, connected to Flush() while a Qt application runs.
    struct FlushHook;
    std::unique_ptr<FlushHook> flushHook_;
    bool lost_ = false;
    bool strict_ = false;
    std::function<void()> onLost_;
    std::string managerName_;
    std::uint32_t manager_ = 0;  // the check window of the last census

    // Valid only while EnumWindows runs.
    bool enumerating_ = false;
    std::unordered_map<WindowHandle, WindowInfo> census_;
    int censusWidth_ = 0;
    int censusHeight_ = 0;

    std::unordered_map<WindowHandle, Frame> frames_;
    // The frame (child of the root) of each managed client, from the last census.
    std::unordered_map<WindowHandle, std::uint32_t> frameOf_;
    // Moves whose result is checked at the next census, for the one warning of a manager that
    // places windows elsewhere.
    struct AskedMove {
        Rect rect;
        std::chrono::steady_clock::time_point when;
    };
    std::unordered_map<WindowHandle, AskedMove> asked_;
    bool warned_ = false;

    std::vector<pid_t> children_;
    std::vector<PendingStart> pendingStarts_;
    std::unordered_set<std::uint32_t> startHandled_;
    std::unordered_set<std::uint32_t> clientsSeen_;
    bool watchingRoot_ = false;
};

}  // namespace tav
