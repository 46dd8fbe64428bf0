// The pager's queue of switches and its held close.
#include "engine/switchqueue.h"

namespace tav {

void SwitchQueue::RequestSwitch(int screen) {
    lastSwitchFailed_ = false;
    if (switchRunning_) {
        pendingSwitches_.push_back(screen);
        return;
    }
    switchRunning_ = true;
    runningSwitch_ = screen;
    ++busy_;
    const bool failed = !RunHandler(boxes_, [&] { runSwitch_(screen); });
    while (!pendingSwitches_.empty()) {
        const int next = pendingSwitches_.front();
        pendingSwitches_.pop_front();
        runningSwitch_ = next;
        RunHandler(boxes_, [&] { runSwitch_(next); });
    }
    switchRunning_ = false;
    --busy_;
    // Set last: clicks queued meanwhile have reset it.
    lastSwitchFailed_ = failed;
    FinishBusy();
}

void SwitchQueue::RunMove(const std::function<void()>& move) {
    ++busy_;
    RunHandler(boxes_, move);
    --busy_;
    FinishBusy();
}

bool SwitchQueue::RequestClose() {
    if (busy_ > 0) {
        closePending_ = true;
        return false;
    }
    return true;
}

void SwitchQueue::FinishBusy() {
    if (busy_ == 0 && closePending_) {
        closePending_ = false;
        reclose_();
    }
}

}  // namespace tav
