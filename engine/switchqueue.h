// The order of the pager's switches, moves and close: a switch processes messages between its
// steps, so clicks and a close can arrive in the middle of one. Clicks wait their turn, and a
// close waits until no switch or move is under way.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "engine/boxes.h"

namespace tav {

class SwitchQueue {
  public:
    // runSwitch carries out the switch to a screen (5: home) and may raise a LibraryError, which
    // goes to boxes and ends that switch only. reclose asks for the held close again; it is
    // called once the last switch or move has finished.
    SwitchQueue(MessageBoxes& boxes, std::function<void(int screen)> runSwitch,
                std::function<void()> reclose)
        : boxes_(boxes), runSwitch_(std::move(runSwitch)), reclose_(std::move(reclose)) {}

    // A screen button's click. Runs the switch at once, or, when it arrives while a switch runs,
    // queues it: a second switch started there would interleave its moves with the first one's.
    // The queued clicks run in order, right after the running switch and before it returns.
    // A click for the screen that the running and queued switches end on does nothing.
    void RequestSwitch(int screen);
    // Whether the last click that ran its switch at once ended with an error (a queued click
    // leaves this to the click whose switch ran them).
    bool LastSwitchFailed() const { return lastSwitchFailed_; }
    // While a switch runs: the screen that it and the clicks queued behind it end on; 0 when no
    // switch runs.
    int Destination() const { return switchRunning_ ? LastQueuedSwitch() : 0; }
    // A switch or a move is under way (its steps process messages, so handlers run inside).
    bool Busy() const { return switchRunning_ || busy_ > 0; }

    // Runs a move of windows (a LibraryError goes to boxes) with a close held meanwhile.
    void RunMove(const std::function<void()>& move);
    // The same for a move that depends on the screen shown: one that arrives while a switch
    // runs waits, like a click, and runs once the switches queued before it have run.
    void RequestMove(std::function<void()> move);

    // A request to close. True when it may go ahead now; false while a switch or a move is
    // under way: closing then would gather from half-updated lists and could leave windows
    // parked off the display, so the close is held and reclose follows when the step is done.
    bool RequestClose();

  private:
    void FinishBusy();
    int LastQueuedSwitch() const;

    MessageBoxes& boxes_;
    std::function<void(int)> runSwitch_;
    std::function<void()> reclose_;
    bool switchRunning_ = false;
    int runningSwitch_ = 0;  // the screen of the switch under way
    bool lastSwitchFailed_ = false;
    int busy_ = 0;  // switches and moves under way
    // Screen clicks (a screen) and moves (0 and a move) that came in during a switch.
    std::deque<std::pair<int, std::function<void()>>> pending_;
    bool closePending_ = false;  // a close that came in during a switch or a move
};

}  // namespace tav
