// Moves sent and not yet judged, and the places a census counts meanwhile.
#include "engine/winsys/xcb/sentmoves.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tav {

void SentMoves::Sent(WindowHandle window, const Rect& to, Clock::time_point when) {
    const auto it = moves_.find(window);
    // Read before the entry is overwritten: three moves in a row, none seen carried out, get 0, 1
    // and 2; after one seen there the count starts at 0 again.
    const int before =
        it != moves_.end() && !it->second.seenThere ? it->second.pendingBefore + 1 : 0;
    moves_[window] = Move{to, when, ++sent_, false, before, false, false, Rect{}};
}

bool SentMoves::Due(const Move& m, Clock::time_point now) const {
    const auto age = now - m.when;
    // A move of order 4 that is 3 s old is due if handled_ is 5; with handled_ at 3 it waits until
    // handledAt_ is 2 s back or its own age reaches 10 s.
    return age >= kGivenUp ||
           (age >= kSettled && (m.seenThere || m.order < handled_ || now - handledAt_ >= kSettled));
}

void SentMoves::Observe(WindowHandle window, const Rect& found, Clock::time_point now) {
    const auto it = moves_.find(window);
    if (it == moves_.end()) {
        return;
    }
    Move& m = it->second;
    // Compared before `last` is replaced; a first sighting has nothing to differ from.
    if (m.found && !(found == m.last)) {
        handledAt_ = now;
    }
    m.found = true;
    m.last = found;
    if (!(found == m.to)) {
        m.seenElsewhere = true;
    } else if (!m.seenThere &&
               (m.pendingBefore == 0 || (m.pendingBefore == 1 && m.seenElsewhere))) {
        m.seenThere = true;
        // Windows may be observed out of sending order, so handled_ is only raised.
        if (m.order > handled_) {
            handled_ = m.order;
            handledAt_ = now;
        }
    }
}

Rect SentMoves::CountedPlace(WindowHandle window, const Rect& found, Clock::time_point now) const {
    const auto it = moves_.find(window);
    if (it == moves_.end() || it->second.seenThere || Due(it->second, now)) {
        return found;
    }
    return it->second.to;
}

bool SentMoves::AnyDue(Clock::time_point now) const {
    return std::any_of(moves_.begin(), moves_.end(),
                       [&](const auto& entry) { return Due(entry.second, now); });
}

void SentMoves::JudgeDue(Clock::time_point now,
                         const std::function<void(WindowHandle, const Rect&)>& judge) {
    // Collected first, since erasing would break the loop over moves_. Each entry goes before its
    // `judge` call, so a new move sent from there is kept.
    std::vector<std::pair<WindowHandle, Rect>> due;
    for (const auto& [window, m] : moves_) {
        if (Due(m, now)) {
            due.emplace_back(window, m.to);
        }
    }
    for (const auto& [window, to] : due) {
        moves_.erase(window);
        judge(window, to);
    }
}

}  // namespace tav
