// The real program on the benchmark's desktop: started with given wallpapers, its screen
// buttons clicked through XTest, its switches timed until every window has landed, its idle
// processor time and resident memory read from /proc, and ended by SIGTERM.
#pragma once

#include <string>
#include <vector>

#include "bench/benchdesk.h"
#include "bench/moves.h"

namespace tav::bench {

class PagerRun {
  public:
    // backdrop: the nine lines of backdrop.dat. wrapper: a command put before the program
    // (valgrind --tool=callgrind ...). settle: how long to wait after the pager has appeared
    // for its first censuses.
    PagerRun(BenchDesktop& desk, const std::string& program,
             const std::vector<std::string>& wrapper, const std::vector<std::string>& backdrop,
             std::chrono::milliseconds settle);
    ~PagerRun();
    PagerRun(const PagerRun&) = delete;
    PagerRun& operator=(const PagerRun&) = delete;

    bool Ready() const { return pager_ != 0; }
    const std::string& Problem() const { return problem_; }
    pid_t Pid() const { return pid_; }

    // Presses and releases the button of screen (1..9); returns when the press is sent.
    Clock::time_point Click(int screen);
    // Ends the program as the desktop would (SIGTERM); true when it ended within 20 s.
    bool Stop();

  private:
    BenchDesktop& desk_;
    xcb_connection_t* input_ = nullptr;
    pid_t pid_ = -1;
    xcb_window_t pager_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    std::string problem_;
};

// Away to screen 3 (every window parked) and home again, `repeat` times, with `gap` before
// each click so that the refresh has taken a census of the windows where they are.
RoundTrips MeasurePagerSwitch(BenchDesktop& desk, LandingWatch& watch, PagerRun& pager, int repeat,
                              std::chrono::milliseconds gap);

// Clicks 3, 6, 9 and 5 without waiting; true when every window was parked and then came home
// and still lies there a while later. `ms` is the time from the first click until home.
bool FastClicks(BenchDesktop& desk, LandingWatch& watch, PagerRun& pager, double& ms);

struct IdleFigures {
    double programPercent = 0;  // of one core
    double serverPercent = 0;
    double rssMb = 0;
    double peakRssMb = 0;
};
IdleFigures MeasureIdle(BenchDesktop& desk, PagerRun& pager, std::chrono::milliseconds span);

struct ChurnFigures {
    int made = 0;  // windows opened (and as many closed) during the churn
    double startMb = 0;
    double endMb = 0;
    double peakMb = 0;  // the largest VmRSS seen, sampled once a second
};
// Opens and closes titled windows for `span`, ten every 100 ms, while the program runs.
ChurnFigures MeasureChurn(BenchDesktop& desk, PagerRun& pager, std::chrono::milliseconds span);

// Writes a 24-bit BMP of width x height with a gradient of the given base colour (0xRRGGBB).
bool WriteBmp(const std::string& path, int width, int height, unsigned colour);

}  // namespace tav::bench
