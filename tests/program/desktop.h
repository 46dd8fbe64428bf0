// A desktop of its own for the end-to-end tests of the program: Xvfb on a free display, fluxbox,
// real X clients, and the command-line X tools (xdotool, xwininfo) to drive and read it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tav::test {

struct Geometry {
    int x = 0;  // the client window's position in root coordinates
    int y = 0;
    int width = 0;
    int height = 0;
};

class Desktop {
  public:
    // Starts Xvfb (-displayfd, -nolisten tcp) at the given size and fluxbox on it, each with a
    // home folder of their own below a fresh temporary folder. Never uses $DISPLAY.
    Desktop(int width, int height);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Ready() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }
    const std::string& Folder() const { return folder_; }
    // What went wrong while starting, for the test's failure message.
    const std::string& Problem() const { return problem_; }

    // Starts a program on this display (extra variables "NAME=value" added to its environment);
    // it is killed when the desktop ends, unless it has ended before.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // Runs a program on this display to its end; its standard output, or nullopt when it failed.
    std::optional<std::string> Run(const std::vector<std::string>& argv);

    // The exit status of a spawned program once it has ended, waiting at most `timeout`.
    std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout);
    bool Alive(pid_t pid);

    // Windows by exact title, and the visible windows of a process (_NET_WM_PID).
    std::vector<unsigned long> WindowsNamed(const std::string& title);
    std::vector<unsigned long> WindowsOf(pid_t pid);
    std::optional<Geometry> GeometryOf(unsigned long window);
    std::optional<Geometry> GeometryNamed(const std::string& title);

    // xdotool input: pointer moves, clicks and drags in root coordinates, keys by their names.
    void Click(int x, int y, int button = 1);
    void Drag(int fromX, int fromY, int toX, int toY);
    void Key(const std::string& keys);

  private:
    std::string folder_;
    std::string display_;
    std::string problem_;
    std::vector<pid_t> children_;
    std::map<pid_t, int> exited_;  // exit statuses of reaped children
};

// Polls `condition` every 50 ms until it holds or `timeout` has passed; true when it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tav::test
