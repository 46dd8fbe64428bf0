// The moves sent to other programs' windows that a manager carries out in its own time: where
// each window was sent and when, so that a census taken before the manager has got to a move
// counts the window where it was sent, and so that a move's result is judged once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "engine/winsys/windowsystem.h"

namespace tav {

class SentMoves {
  public:
    using Clock = std::chrono::steady_clock;
    // A move's result is judged once the manager has had this long to carry it out, and then
    // only when it has carried out a move sent after it (it handles them in order) or has been
    // seen to carry out none for as long: a move still waiting behind others under a busy
    // manager is not taken for a refused one (which would send the window to a desktop).
    static constexpr auto kSettled = std::chrono::milliseconds(2000);
    // ... and after this long in any case.
    static constexpr auto kGivenUp = std::chrono::milliseconds(10000);

    // `window` was sent to `to` (its outer rectangle) at `when`; replaces an earlier move.
    void Sent(WindowHandle window, const Rect& to, Clock::time_point when);
    // Nothing was sent this time (kept on the hiding desktop, say): nothing to wait for or judge.
    void Drop(WindowHandle window) { moves_.erase(window); }

    // What a census found of `window` now: whether the manager has carried out its move.
    void Observe(WindowHandle window, const Rect& found, Clock::time_point now);
    // Where a census counts `window`, found at `found` now (after Observe): where it was last sent
    // while the manager has not carried the move out yet, `found` once it has been seen there
    // (whatever moves it later is the user's or the manager's) or once the move is due to be
    // judged. Every switch thus acts on the places its own earlier moves give, however far the
    // manager lags behind them.
    Rect CountedPlace(WindowHandle window, const Rect& found, Clock::time_point now) const;

    // Whether a move is due to be judged: a census is needed then even on a quiet desktop.
    bool AnyDue(Clock::time_point now) const;
    // Hands each move due to be judged to `judge` (the window and where it was sent) and forgets
    // it.
    void JudgeDue(Clock::time_point now,
                  const std::function<void(WindowHandle, const Rect&)>& judge);

  private:
    struct Move {
        Rect to;
        Clock::time_point when;
        std::uint64_t order = 0;  // in the order sent
        bool seenThere = false;
        // How many moves of the window were sent before it that were not seen carried out: the
        // window may pass through this place on its way (sent away, then back where it still
        // lies), so lying here tells nothing until it was seen elsewhere meanwhile (one such
        // move) or at all (more).
        int pendingBefore = 0;
        bool seenElsewhere = false;
        bool found = false;  // `last` holds where a census last found the window
        Rect last;
    };
    bool Due(const Move& m, Clock::time_point now) const;

    std::unordered_map<WindowHandle, Move> moves_;
    std::uint64_t sent_ = 0;
    // The latest move (in sending order) seen carried out: the manager has handled every move
    // sent before it.
    std::uint64_t handled_ = 0;
    // When a census last saw the manager at work: a move carried out, or a window with a move
    // outstanding found elsewhere than the census before found it.
    Clock::time_point handledAt_{};
};

}  // namespace tav
