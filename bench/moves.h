// The references a pager's switch is measured against: the same moves sent raw in one flush
// (the message the backend sends under a manager, a plain configure without one), and the
// manager's own switches (fvwm's GotoPage through FvwmCommand, a desk change by wmctrl -s).
#pragma once

#include <optional>
#include <vector>

#include "bench/benchdesk.h"

namespace tav::bench {

// Away and back again, in ms; empty when a run did not land within its time.
struct RoundTrips {
    std::vector<double> away;
    std::vector<double> home;
    std::vector<double> awayServer;  // the X server's processor time of each switch away (ms)
    bool ok = true;
};

double Median(std::vector<double> v);

// How far the pager parks home windows on this display (negative: to the left).
int ParkingOffset(BenchDesktop& desk);
// Targets: every window parked, or every window at its place.
std::vector<Target> ParkedTargets(BenchDesktop& desk);
std::vector<Target> HomeTargets(const BenchDesktop& desk);

// Parks every window and brings it back, `repeat` times, as one batch of requests each. The
// windows were opened bottom first, so the batch goes bottom first; with topFirst it goes in
// the order of a census (topmost first), the order in which the pager sends its moves.
RoundTrips MeasureRawMoves(BenchDesktop& desk, LandingWatch& watch, int repeat,
                           bool topFirst = false);
// fvwm only: GotoPage 1 0 and back (every window one display width to the left), and
// wmctrl -s 1 and back (every window unmapped, then mapped); each includes the tool's start.
RoundTrips MeasureGotoPage(BenchDesktop& desk, LandingWatch& watch, int repeat);
RoundTrips MeasureDeskSwitch(BenchDesktop& desk, LandingWatch& watch, int repeat);

}  // namespace tav::bench
