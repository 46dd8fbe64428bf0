// The census measured three ways over the same windows: the backend's own (TakeCensus over
// XcbWindowSystem), the least a pipelined census must ask, and `wmctrl -lG`.
#pragma once

#include "bench/benchdesk.h"

namespace tav::bench {

struct CensusFigures {
    double ours = 0;     // ms, median
    double minimal = 0;  // ms, median
    double wmctrl = 0;   // ms, median of repeat / 3 runs
    bool ok = false;     // every census counted every window and wmctrl ran
};

CensusFigures MeasureCensus(BenchDesktop& desk, int repeat);

}  // namespace tav::bench
