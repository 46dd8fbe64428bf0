// Step hooks that record what the engine asked the pager to do, in order.
#pragma once

#include <string>
#include <vector>

#include "engine/switching.h"

namespace tav::test {

struct RecordingHooks : StepHooks {
    std::vector<std::string> calls;
    int pagerWidth = 112;
    void TimerOn() override { calls.push_back("TimerOn"); }
    void ProcessMessages() override { calls.push_back("ProcessMessages"); }
    int PagerWidth() override { return pagerWidth; }
};

}  // namespace tav::test
