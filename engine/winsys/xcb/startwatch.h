// Program starts on X11: posix_spawnp without a shell, the reaping of what was started, and the
// minimized start, which watches the display for the new program's windows and iconifies them.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tav {

class XcbConnection;

class StartWatch {
  public:
    explicit StartWatch(XcbConnection& x) : x_(x) {}
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // Starts a program in its own session on the connection's display; 33 when it started,
    // otherwise the start-result code of the failure. With kShowMinimized (and not "start
    // FILE") its windows of the next few seconds are iconified as they appear.
    unsigned WinExec(std::string_view commandLine, unsigned showCommand);

    // Collects the programs that ended, so that none is left a zombie.
    void ReapChildren();
    // Ends the watch whose time is up; watches the root while a minimized start waits.
    void Update();
    // An event of the connection: new windows of a watched program are iconified.
    void HandleEvent(const xcb_generic_event_t* event);
    // A minimized start waits for its program's windows, which are iconified as they appear.
    bool Watching() const { return !pendingStarts_.empty(); }

  private:
    struct PendingStart {
        pid_t pid;
        std::chrono::steady_clock::time_point until;
    };

    void ConsiderNewWindow(xcb_window_t window);
    void Iconify(xcb_window_t window);

    XcbConnection& x_;
    std::vector<pid_t> children_;
    std::vector<PendingStart> pendingStarts_;
    // Windows of a watched program that are managed but not mapped yet: iconified when mapped.
    std::unordered_set<xcb_window_t> startHandled_;
    // Every window seen since the watch began; the ones there at its start are nobody's new.
    std::unordered_set<xcb_window_t> clientsSeen_;
    bool watchingRoot_ = false;
};

}  // namespace tav
