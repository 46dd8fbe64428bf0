// XcbWindowSystem's moves: windows moved, batched and sent, kept off the display, and checked.
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <algorithm>
#include <cstdio>

namespace tav {

namespace {

// How long after a batch of moves the event loop need not wait on the connection (see
// ReadLaterFor): about the time 1000 windows take to land under a manager, and the refresh's
// period, whose tick reads what has arrived by then.
constexpr auto kReadLaterAfterMoves = std::chrono::milliseconds(1000);
// Only after a batch of at least this many moves: a few windows' notifications cost the server
// little, and a small switch keeps the timing managers have been measured with.
constexpr std::size_t kReadLaterBatch = 100;

}  // namespace

std::chrono::milliseconds XcbWindowSystem::ReadLaterFor() const {
    if (starts_.Watching() || !Connected() ||
        movesSent_ == std::chrono::steady_clock::time_point{}) {
        return std::chrono::milliseconds(0);
    }
    const auto left = movesSent_ + kReadLaterAfterMoves - std::chrono::steady_clock::now();
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(left));
}

// ---- moving ----------------------------------------------------------------------------------

bool XcbWindowSystem::AdoptHidingDesktop(const HidingDesktopRecord& desktop) {
    if (!Connected()) {
        return false;
    }
    // The manager as of now, so that the first census does not take it for a new one and forget
    // what was taken over.
    const xcb_window_t before = x_.Manager();
    if (x_.ReadManager() != before) {
        hider_.ManagerChanged();
    }
    return x_.Manager() != 0 && x_.Manager() == desktop.manager && hider_.Adopt(desktop);
}

bool XcbWindowSystem::AdoptDesktopScreens(const UserDesktops& user) {
    if (!Connected()) {
        return false;
    }
    const xcb_window_t before = x_.Manager();
    if (x_.ReadManager() != before) {
        hider_.ManagerChanged();
    }
    if (!screens_.Adopt(user)) {
        return false;
    }
    // What was read of the windows so far lacks their desktops.
    known_.clear();
    return true;
}

bool XcbWindowSystem::ShowScreen(int screen) {
    if (!screens_.ShowScreen(screen)) {
        return false;
    }
    ++revision_;  // the plane is seen from another screen
    return true;
}

bool XcbWindowSystem::MoveWindow(WindowHandle window, int x, int y, int width, int height,
                                 bool /*repaint: the server repaints what a move uncovers*/) {
    if (!Connected()) {
        return false;
    }
    auto frame = frames_.find(window);
    if (frame == frames_.end()) {
        // Not seen by a census yet (a restart, the crash watcher, a dialog the last census left
        // out): a few round trips to learn it, its frame first (the outer rectangle where the
        // manager publishes no extents). It has no move queued, so the others' stay queued: sent
        // now, the moves of one switch would go out in two batches, and a manager that raises
        // each window it moves to another desktop (openbox) would stack the second batch above
        // the first.
        if (x_.Manager() == 0 && x_.ReadManager() != 0) {
            hider_.ManagerChanged();
        }
        LearnFrame(window);
        const WindowInfo wi = FetchOne(window, 4, false);
        if (!wi.exists) {
            return false;
        }
        frame = frames_.emplace(window, PlacementOf(wi)).first;
    }
    const Rect target{x, y, x + width, y + height};
    census_.erase(window);
    activation_.Moved(window);
    if (screens_.Active()) {
        // To the desktop of the target's area, and its place there where it differs.
        sentMoves_.Drop(window);
        Placement& p = frame->second;
        screens_.Move(window, target, p.real, p.state.maximized != 0, censusWidth_, censusHeight_,
                      [&](const Rect& place) {
                          hider_.SendMove(window, place, p);
                          p.real = place;
                          ++revision_;
                      });
        return true;
    }
    // Whether the window leaves the display or comes back onto it, for its place in the
    // stacking; a way back from the hiding desktop or an icon may restack it (a maximize on
    // that way too: marco raises the window it maximizes).
    const HidingState& was = frame->second.state;
    const bool wasShown = !was.hidden && !OffDisplay(frame->second.real);
    const bool disturbing =
        was.hidden && (was.iconified || was.maximized != 0 || was.recordedMaximized != 0 ||
                       !hider_.KeepsOrderOfWindowsBack());
    const bool shows = !OffDisplay(target);
    if (wasShown && !shows) {
        const auto place = stacking_.find(window);
        keeper_.Leaves(
            window, censuses_,
            place == stacking_.end() ? static_cast<int>(stacking_.size()) : place->second);
    }
    const std::uint64_t desktopCount = hider_.DesktopCountChanges();
    if (hider_.Move(window, target, frame->second, censusWidth_, censusHeight_) ==
        Hider::Sent::Move) {
        sentMoves_.Sent(window, target, std::chrono::steady_clock::now());
    } else {
        sentMoves_.Drop(window);
    }
    if (hider_.DesktopCountChanges() != desktopCount) {
        KeepOffDisplay(window);
    }
    if (!wasShown && shows) {
        // After the requests that bring it back: a manager that raises it does so before the
        // restack.
        keeper_.Arrives(window, disturbing);
    }
    // A move is queued, not sent: a whole switch goes out at once, in a good order (SendMoves).
    return true;
}

bool XcbWindowSystem::OffDisplay(const Rect& r) const {
    return r.right <= 0 || r.bottom <= 0 || r.left >= censusWidth_ || r.top >= censusHeight_;
}

void XcbWindowSystem::KeepOffDisplay(WindowHandle moved) {
    // Every window that lay wholly off the display (parked by a move, or a window of another
    // screen or out of the layout) goes back there; the hiding desktop's own windows are not
    // shown, and kwin leaves them where they are. Judged by the next census like any move: one
    // that does not stay goes to the hiding desktop, which is there now.
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [window, p] : frames_) {
        if (window != moved && !p.state.hidden && OffDisplay(p.real)) {
            queuedMoves_.push_back(QueuedMove{window, p.real, p});
            sentMoves_.Sent(window, p.real, now);
        }
    }
}

StackKeeper::Way XcbWindowSystem::RestackWay() const {
    const XcbAtoms& a = x_.Atoms();
    if (managerName_ == "evilwm" || managerName_ == "pekwm") {
        // Both list _NET_RESTACK_WINDOW, but evilwm carries it out as a configure of the frame
        // (windows came back a pixel off, and a hidden maximized one onto the display), and
        // pekwm places a dialog anew when its owner is restacked (2 and 22 pixels off). Neither
        // changes the order of windows that come back.
        return StackKeeper::Way::None;
    }
    if (managerName_ == "compiz" && hider_.Supports(a.restackWindow)) {
        // compiz stacks the window right above the sibling when asked to put it below
        // (measured: asked below the bottom window of three, it went between the two others).
        return StackKeeper::Way::RestackAbove;
    }
    return hider_.Supports(a.restackWindow)  ? StackKeeper::Way::RestackMessage
           : hider_.Supports(a.activeWindow) ? StackKeeper::Way::Activate
                                             : StackKeeper::Way::None;
}

void XcbWindowSystem::SendMoves() {
    // Windows no census has seen count as the bottom of the stacking.
    screens_.SendDesktopChanges([this](xcb_window_t window) {
        const auto it = stacking_.find(window);
        return it == stacking_.end() ? static_cast<int>(stacking_.size()) : it->second;
    });
    const std::size_t desktopMessages = hider_.QueuedDesktopMessages();
    if ((queuedMoves_.empty() && desktopMessages == 0) || !Connected()) {
        queuedMoves_.clear();
        keeper_.Restack(RestackWay());
        return;
    }
    // A later move of the same window supersedes an earlier one.
    std::vector<QueuedMove> moves;
    moves.reserve(queuedMoves_.size());
    std::unordered_map<WindowHandle, std::size_t> last;
    for (std::size_t i = 0; i < queuedMoves_.size(); ++i) {
        last[queuedMoves_[i].window] = i;
    }
    for (std::size_t i = 0; i < queuedMoves_.size(); ++i) {
        if (last[queuedMoves_[i].window] == i) {
            moves.push_back(queuedMoves_[i]);
        }
    }
    queuedMoves_.clear();
    ++revision_;
    const std::size_t batch = moves.size() + desktopMessages;
    if (batch >= kReadLaterBatch) {
        movesSent_ = std::chrono::steady_clock::now();
    }
    const int W = censusWidth_;
    const int H = censusHeight_;
    auto leaves = [W, H](const QueuedMove& m) {
        return m.outer.right <= 0 || m.outer.bottom <= 0 || m.outer.left >= W || m.outer.top >= H;
    };
    // Windows no census has seen count as the bottom of the stacking.
    auto place = [this](const QueuedMove& m) {
        const auto it = stacking_.find(m.window);
        return it == stacking_.end() ? static_cast<int>(stacking_.size()) : it->second;
    };
    std::stable_sort(moves.begin(), moves.end(), [&](const QueuedMove& a, const QueuedMove& b) {
        const bool la = leaves(a);
        const bool lb = leaves(b);
        if (la != lb) {
            return la;
        }
        return la ? place(a) > place(b) : place(a) < place(b);
    });

    // A large batch of messages to the manager goes out while the root's substructure events
    // are off, so that they do not come back here. What happens meanwhile is not heard of, so
    // the next census and covered check look afresh (the revision moved on above).
    const bool deaf = batch >= kReadLaterBatch && x_.Manager() != 0;
    if (deaf) {
        x_.DeafToRootSubstructure(true);
        ++stackingRevision_;
    }
    // The changes of desktop before the moves: a window back from the hiding desktop is moved
    // where it belongs once it is on the shown one.
    hider_.SendQueuedDesktopMessages([&](xcb_window_t window) {
        const auto it = stacking_.find(window);
        return it == stacking_.end() ? static_cast<int>(stacking_.size()) : it->second;
    });
    for (const QueuedMove& m : moves) {
        hider_.SendMove(m.window, m.outer, m.placement);
    }
    if (deaf) {
        x_.DeafToRootSubstructure(false);
    }
    keeper_.Restack(RestackWay());
}

void XcbWindowSystem::WarnMisplaced(WindowHandle window, const Rect& asked) {
    const auto it = census_.find(window);
    if (it == census_.end() || it->second.rect == asked) {
        return;
    }
    if (hider_.HideMisplaced(window, asked, it->second.real, frames_[window], censusWidth_,
                             censusHeight_)) {
        WindowInfo& wi = it->second;
        wi.rect = asked;
        wi.hiding.hidden = true;
        wi.hiding.place = asked;
        wi.viewable = true;
        return;
    }
    if (warned_) {
        return;
    }
    warned_ = true;
    std::string who = managerName_;
    if (who.empty()) {
        // No EWMH check window; a manager may run all the same (twm, 9wm): it holds the root's
        // substructure redirect.
        const auto root = x_.Await(xcb_get_window_attributes_reply,
                                   xcb_get_window_attributes(x_.Get(), x_.Root()));
        who = root && (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0
                  ? "a window manager without EWMH"
                  : "no window manager";
    }
    std::fprintf(stderr,
                 "tavrinth: a window did not land where it was moved (asked %d,%d,%d,%d, got "
                 "%d,%d,%d,%d) under %s; windows of other screens may show on the display\n",
                 asked.left, asked.top, asked.right, asked.bottom, it->second.rect.left,
                 it->second.rect.top, it->second.rect.right, it->second.rect.bottom, who.c_str());
}
}  // namespace tav
