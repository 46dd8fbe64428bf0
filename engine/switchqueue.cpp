// The pager's queue of switches and its held close.
#include "engine/switchqueue.h"

namespace tav {

void SwitchQueue::RequestSwitch(int screen) {
    if (switchRunning_) {
        // The second click of a double click, or a click on a screen that the switches under
        // way already end on: that screen is as good as shown, and switching to it once more
        // would send its windows back to their area and bring in none.
        if (screen == LastQueuedSwitch()) {
            return;
        }
        lastSwitchFailed_ = false;
        pending_.emplace_back(screen, nullptr);
        return;
    }
    lastSwitchFailed_ = false;
    switchRunning_ = true;
    runningSwitch_ = screen;
    ++busy_;
    const bool failed = !RunHandler(boxes_, [&] { runSwitch_(screen); });
    while (!pending_.empty()) {
        // Not a structured binding: clang 14, which clang-tidy runs on, cannot capture one.
        const int next = pending_.front().first;
        const std::function<void()> move = std::move(pending_.front().second);
        pending_.pop_front();
        if (move) {
            RunHandler(boxes_, move);
            continue;
        }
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

void SwitchQueue::RequestMove(std::function<void()> move) {
    if (switchRunning_) {
        pending_.emplace_back(0, std::move(move));
        return;
    }
    RunMove(move);
}

int SwitchQueue::LastQueuedSwitch() const {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (!it->second) {
            return it->first;
        }
    }
    return runningSwitch_;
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
