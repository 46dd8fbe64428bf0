// A private X server for the x11 tests: Xvfb on a display of its own, an optional window
// manager, child processes on that display and test windows created over xcb.
//
// Usage:
//     tav::test::XServer x(640, 480, tav::test::WindowManager::Fluxbox);
//     ASSERT_TRUE(x.Ready()) << x.Problem();
//     xcb_window_t w = x.CreateClient({100, 50, 400, 350}, "Editor");
//     x.Sync();
//     EXPECT_EQ(x.AbsoluteGeometry(w).x, ...);
//
// The server is started with -displayfd (so it picks a free display itself), -nolisten tcp and
// -noreset. The fixture never reads $DISPLAY and never connects anywhere but to the display its
// own Xvfb reported; every child it starts gets DISPLAY set to that display. The destructor ends
// the children (each runs in a process group of its own), the window manager and the server.
// Each XServer is independent, so tests may run in parallel processes.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tav::test {

enum class WindowManager { None, Fluxbox, Jwm, Fvwm };

// "none", "fluxbox", "jwm", "fvwm": for test names and messages.
const char* WindowManagerName(WindowManager wm);

// A window's area in root coordinates (for clients: the client area, without border or frame).
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// _NET_WM_WINDOW_TYPE of a test window.
enum class WindowType { Normal, Dock, Desktop, Dialog };

class XServer {
  public:
    // Starts Xvfb at width x height x depth and, unless wm is None, the window manager, waiting
    // until both are ready (the manager: a valid _NET_SUPPORTING_WM_CHECK). On failure Ready()
    // is false and Problem() says why; nothing is left running.
    XServer(int width, int height, WindowManager wm = WindowManager::None, int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ready() const { return connection_ != nullptr; }
    // Ends the X server now (for tests of a lost connection); the fixture is not Ready() after.
    void StopServer();
    const std::string& Problem() const { return problem_; }
    // ":N", the display of this server.
    const std::string& Display() const { return display_; }
    // A temporary folder (HOME of the window manager and the children), removed at the end.
    const std::string& Folder() const { return folder_; }
    WindowManager Manager() const { return wm_; }
    // The window manager's process, -1 without one: a test may stop it a while (SIGSTOP and
    // SIGCONT) to stand for a manager busy with other work.
    pid_t ManagerPid() const { return manager_; }

    // The fixture's own connection and the root window of screen 0.
    xcb_connection_t* Connection() const { return connection_; }
    xcb_window_t Root() const { return root_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Starts argv[0] (PATH search) with DISPLAY set to this display and HOME to Folder(), plus
    // the "NAME=value" entries of env. Returns the pid, -1 when it could not be started. The
    // process is ended (SIGTERM, then SIGKILL) when the server ends, unless it ended before.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // Whether a spawned child still runs (reaps it when it has ended).
    bool Alive(pid_t pid);
    // Ends a spawned child and its process group now (SIGTERM, then SIGKILL).
    void End(pid_t pid);
    // Whether a window manager runs: someone holds the root's substructure redirect (EWMH
    // managers publish their check window a moment later, others never).
    bool ManagerHoldsRoot();

    // Creates and maps a top-level InputOutput window of the fixture's own, titled with both
    // _NET_WM_NAME (UTF-8) and WM_NAME (the same bytes), with position hints (USPosition |
    // USSize) so managers honour the place, and the given window type. An empty title sets no
    // title at all. Waits until the window is viewable (and, under a manager, listed in
    // _NET_CLIENT_LIST). Returns 0 on failure.
    xcb_window_t CreateClient(const Geometry& geometry, const std::string& title,
                              WindowType type = WindowType::Normal);
    // Many such windows at once (place and title each), all mapped before the first is waited
    // for; their ids in the same order, empty on failure.
    std::vector<xcb_window_t> CreateClients(
        const std::vector<std::pair<Geometry, std::string>>& clients,
        WindowType type = WindowType::Normal);
    // An override-redirect window (menus, tooltips): never managed, mapped at once.
    xcb_window_t CreateOverrideRedirect(const Geometry& geometry, const std::string& title);
    void Destroy(xcb_window_t window);

    // The window's client area in root coordinates; nullopt when it does not exist.
    std::optional<Geometry> AbsoluteGeometry(xcb_window_t window);
    // _NET_FRAME_EXTENTS left, right, top, bottom; all 0 when the window has none.
    std::vector<int> FrameExtents(xcb_window_t window);
    // map_state == Viewable.
    bool Viewable(xcb_window_t window);
    // WM_STATE of the window: 1 normal, 3 iconic, 0 when not set.
    int WmState(xcb_window_t window);

    // A round trip on the fixture's connection: every request sent before has been handled.
    // Call before each assertion about the server's state.
    void Sync();
    // Polls until pred() holds (with Sync() before every try) or the timeout passes.
    bool WaitFor(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the manager has settled: two round trips with a short pause, so configure
    // requests it sends in answer to earlier ones have been handled.
    void Settle();

    xcb_atom_t Atom(const std::string& name);
    // _NET_CLIENT_LIST (or _NET_CLIENT_LIST_STACKING) of the root, empty without a manager.
    std::vector<xcb_window_t> ClientList(bool stacking = false);
    // The process that created the window, from the X-Resource extension (local clients only);
    // -1 when the server does not know.
    pid_t ClientPid(xcb_window_t window);
    // Top-level windows of process pid: by _NET_WM_PID, or by ClientPid() for windows without
    // it (Xt programs such as xlogo set none); clients of the root or of managed frames.
    std::vector<xcb_window_t> WindowsOfPid(pid_t pid);
    // Replaces a window's title (both _NET_WM_NAME and WM_NAME); empty deletes both.
    void SetTitle(xcb_window_t window, const std::string& title);
    // The root pixel at (x, y) as 0xRRGGBB (24-bit TrueColor screen).
    std::optional<unsigned> RootPixel(int x, int y);
    // One pixel of a window's contents (its children's included) as the screen stores it: the
    // pixel's bytes, least significant first, cut to the server's depth (16 or 24 bits).
    unsigned StoredPixel(xcb_window_t window, int x, int y);

  private:
    // Creates and maps one client window without waiting for it.
    xcb_window_t MapNewClient(const Geometry& geometry, const std::string& title, WindowType type);
    bool StartServer();
    bool StartManager();
    void KillAll();

    int width_ = 0;
    int height_ = 0;
    int depth_ = 24;
    WindowManager wm_ = WindowManager::None;
    std::string display_;
    std::string folder_;
    std::string problem_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::vector<pid_t> children_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace tav::test
