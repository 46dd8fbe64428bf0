// The benchmark's desktop: a private Xvfb (from the test fixture), optionally fvwm with a 3x3
// desktop and its command module, N titled windows on the display, and a watch that sees, from
// the server's own notifications, the moment every window has reached where it was sent.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/xfixture/xserver.h"

namespace tav::bench {

using Clock = std::chrono::steady_clock;

// Milliseconds between two points of the steady clock.
double Ms(Clock::time_point from, Clock::time_point to);

// A window the benchmark opened: the client and its outer window (the child of the root that a
// manager's frame or, without one, the client itself is), with the outer window's place after
// the windows were opened.
struct BenchWindow {
    xcb_window_t client = 0;
    xcb_window_t outer = 0;
    int x = 0;
    int y = 0;
    int clientWidth = 0;
    int clientHeight = 0;
};

// Where a watched window has to be for a measurement to end.
struct Target {
    enum class Kind { At, Unmapped, Mapped };
    Kind kind = Kind::At;
    int x = 0;
    int y = 0;
};

// The outer windows' places and map states as the server reports them (SubstructureNotify on
// the root over a connection of its own), so that waiting for N windows to land costs no
// request per window.
class LandingWatch {
  public:
    LandingWatch(const std::string& display, xcb_window_t root);
    ~LandingWatch();
    LandingWatch(const LandingWatch&) = delete;
    LandingWatch& operator=(const LandingWatch&) = delete;

    bool Ready() const { return connection_ != nullptr; }
    // Reads the present place and map state of the given outer windows and follows them.
    void Follow(const std::vector<xcb_window_t>& outers);
    // Every notification the server sent before this call has been read.
    void CatchUp();
    // Sets what each followed window (same order as Follow) has to reach. Call CatchUp first.
    void Expect(const std::vector<Target>& targets);
    // Waits until every window has reached its target; the time from `start` to the
    // notification that completed it, nullopt after `timeout` (then Missing() tells how many).
    std::optional<double> WaitLanded(Clock::time_point start, std::chrono::milliseconds timeout);
    int Missing() const { return static_cast<int>(targets_.size()) - reached_; }
    // The X server's processor time from Expect until the last landing (ms), when a server's
    // pid was given: on a shared machine it drifts less than the wall time.
    void WatchServer(pid_t server) { server_ = server; }
    double ServerMs() const { return serverMs_; }

  private:
    struct State {
        int x = 0;
        int y = 0;
        bool mapped = false;
    };
    void Handle(const xcb_generic_event_t* event);
    bool Meets(std::size_t index) const;
    void Update(std::size_t index);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    pid_t server_ = -1;
    std::int64_t serverStart_ = 0;
    double serverMs_ = 0;
    std::vector<xcb_window_t> outers_;
    std::unordered_map<xcb_window_t, std::size_t> index_;
    std::vector<State> states_;
    std::vector<Target> targets_;
    std::vector<char> met_;
    int reached_ = 0;
};

class BenchDesktop {
  public:
    // Xvfb at width x height; with fvwm, a 3x3 desktop (for its own page switch), four desks,
    // no edge scrolling and FvwmCommandS for FvwmCommand.
    BenchDesktop(int width, int height, bool fvwm);
    ~BenchDesktop();

    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }
    test::XServer& X() { return x_; }
    bool Fvwm() const { return fvwm_; }
    // Starts a manager from its command line and waits until it has announced itself
    // (_NET_SUPPORTING_WM_CHECK); from then on the windows are found through its client list.
    bool StartManager(const std::vector<std::string>& argv);
    bool Managed() const { return managed_; }
    // The Xvfb process (a child of the benchmark).
    pid_t ServerPid() const { return serverPid_; }

    // Opens n titled windows on the display and waits until they are mapped (and managed);
    // then reads their outer windows and places.
    bool OpenWindows(int n);
    const std::vector<BenchWindow>& Windows() const { return windows_; }
    std::vector<xcb_window_t> Outers() const;

    // Starts a program on this display (DISPLAY, HOME, FVWM_USERDIR set).
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // Starts a short-lived tool on this display, its output discarded; Wait reaps it (true
    // when it exited with 0); Run does both.
    pid_t Start(const std::vector<std::string>& argv);
    static bool Wait(pid_t pid);
    bool Run(const std::vector<std::string>& argv);

    // The top-level window of process pid whose client area is `width` wide; 0 when none.
    xcb_window_t FindWindowOf(pid_t pid, int width);

  private:
    test::XServer x_;
    bool fvwm_ = false;
    bool managed_ = false;
    bool ready_ = false;
    std::string problem_;
    pid_t serverPid_ = -1;
    std::vector<BenchWindow> windows_;
};

}  // namespace tav::bench
