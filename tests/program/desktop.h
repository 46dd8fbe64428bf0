// The end-to-end tests' desktop: the shared X fixture (Xvfb, fluxbox, reading window state),
// plus what driving the real program needs: children whose exit status counts, and xdotool for
// the pointer and the keyboard.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/xfixture/xserver.h"

namespace tav::test {

class Desktop {
  public:
    // The fixture's Xvfb at the given size with the manager on it. Never uses $DISPLAY.
    Desktop(int width, int height, WindowManager wm = WindowManager::Fluxbox);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Ready() const { return x_.Ready(); }
    const std::string& Display() const { return x_.Display(); }
    const std::string& Folder() const { return x_.Folder(); }
    const std::string& Problem() const { return x_.Problem(); }
    // The fixture itself, for windows of its own connection (many, cheaply) and their state.
    XServer& X() { return x_; }

    // Starts a program on this display (extra variables "NAME=value" added to its environment,
    // its standard error into errorLog when one is named); it is killed when the desktop ends,
    // unless it has ended before.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                const std::string& errorLog = "");
    // Runs a program on this display to its end; its standard output, or nullopt when it failed.
    std::optional<std::string> Run(const std::vector<std::string>& argv);

    // The exit status of a spawned program once it has ended, waiting at most `timeout`.
    std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout);
    bool Alive(pid_t pid);

    // Polls `condition` until it holds or `timeout` has passed, after a round trip to the server
    // each time (the fixture's WaitFor); true when it held.
    bool WaitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return x_.WaitFor(condition, timeout);
    }

    // Viewable windows by exact title, and the viewable top-level windows of a process.
    std::vector<unsigned long> WindowsNamed(const std::string& title);
    std::vector<unsigned long> WindowsOf(pid_t pid);
    std::optional<Geometry> GeometryOf(unsigned long window);
    std::optional<Geometry> GeometryNamed(const std::string& title);

    // xdotool input: pointer moves, clicks and drags in root coordinates, keys by their names.
    void Click(int x, int y, int button = 1);
    void Drag(int fromX, int fromY, int toX, int toY);
    void Key(const std::string& keys);
    // Right clicks at x, y until a new window of pid shows (a menu), at most three times: a click
    // that arrives while the window manager is still busy with a window that has just opened can
    // go astray. True when one showed.
    bool OpenMenu(pid_t pid, int x, int y);
    // Grabs a key on the root from the fixture's own connection, as another program holding
    // a shortcut would: the key of keycode with Control and Mod1 (Alt). True when it holds it.
    bool HoldCtrlAltKey(unsigned keycode);

  private:
    XServer x_;
    std::vector<pid_t> children_;
    std::map<pid_t, int> exited_;  // exit statuses of reaped children
};

}  // namespace tav::test
