// The Hider's moves: off the display or back, measured per manager (where a move lands, whether
// the manager keeps a window off the display), and the maximized state taken off on the way.
#include "engine/winsys/xcb/hider.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "engine/winsys/xcb/hiderwaits.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

namespace {

// A window that left its place and has not moved for this long has landed (a manager may place
// it in more than one step: pekwm's dialogs came back 2 and 22 pixels off with 60 ms).
constexpr auto kLandingSettles = std::chrono::milliseconds(300);
// A window sent off the display that the manager has put back onto it, to decide whether the
// hiding desktop is needed: where on the display it ends matters not, and the wait is what the
// first switch costs beyond a later one (300 ms made it four times as long at 100 windows under
// openbox).
constexpr auto kHeldBackSettles = std::chrono::milliseconds(60);
// The most a manager may put a window off the asked place and still be taken to have misread
// the request's corner (a frame's border and title) rather than to have refused or clamped it.
constexpr int kMaxLandingOffset = 64;

bool OffDisplay(const Rect& r, int width, int height) {
    return r.right <= 0 || r.bottom <= 0 || r.left >= width || r.top >= height;
}

struct Corner {
    int x = 0, y = 0;
};

// The corner a configure request gives so that the outer rectangle lands at `target`: the
// manager places the frame so that the frame's reference point for the window's gravity lies
// where that point of the window would be without a frame (the window's outer corner for
// north-west, the middle of an edge, the centre, an opposite corner; the client area's own
// corner for static gravity).
Corner RequestCorner(const Rect& target, const Placement& p, int width, int height) {
    const int bw = p.border;
    const int outerWidth = width + 2 * bw;
    const int outerHeight = height + 2 * bw;
    if (p.gravity == XCB_GRAVITY_STATIC) {
        return {target.left + p.left - bw, target.top + p.top - bw};
    }
    Corner c{target.left, target.top};
    switch (p.gravity) {
        case XCB_GRAVITY_NORTH:
        case XCB_GRAVITY_CENTER:
        case XCB_GRAVITY_SOUTH:
            c.x = target.left + (target.right - target.left) / 2 - outerWidth / 2;
            break;
        case XCB_GRAVITY_NORTH_EAST:
        case XCB_GRAVITY_EAST:
        case XCB_GRAVITY_SOUTH_EAST:
            c.x = target.right - outerWidth;
            break;
        default:
            break;
    }
    switch (p.gravity) {
        case XCB_GRAVITY_WEST:
        case XCB_GRAVITY_CENTER:
        case XCB_GRAVITY_EAST:
            c.y = target.top + (target.bottom - target.top) / 2 - outerHeight / 2;
            break;
        case XCB_GRAVITY_SOUTH_WEST:
        case XCB_GRAVITY_SOUTH:
        case XCB_GRAVITY_SOUTH_EAST:
            c.y = target.bottom - outerHeight;
            break;
        default:
            break;
    }
    return c;
}

bool SameSize(const Rect& a, const Rect& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

}  // namespace

Hider::Hider(XcbConnection& x, const std::string& managerName, SwitchRecord& record)
    : x_(x),
      managerName_(managerName),
      context_(x, managerName, record),
      desktops_(context_),
      icons_(context_, [this] { return desktops_.UserDesktops(); }) {}

Hider::~Hider() {
    desktops_.SendRemoval();
    context_.Record(std::nullopt);
    x_.Flush();
}

void Hider::SetMethod(HideMethod method) {
    setting_ = method;
    chosen_ = method;
}

void Hider::ManagerChanged() {
    context_.ReadSupported();
    chosen_ = setting_;
    landings_.clear();
    unmoved_ = false;
    movesHeldBack_ = false;
    movesClampedToEdge_ = false;
    for (HidingPlace* place : std::initializer_list<HidingPlace*>{&desktops_, &icons_}) {
        place->ManagerChanged();
    }
    context_.Record(std::nullopt);
}

void Hider::SendRootMessage(xcb_window_t window, xcb_atom_t type,
                            std::initializer_list<std::uint32_t> data) {
    x_.SendRootMessage(window, type, data);
}

void Hider::SendMaximized(xcb_window_t window, bool add, unsigned which) {
    const XcbAtoms& a = x_.Atoms();
    // Source 2: a pager asks, which managers honour like the user's own request.
    SendRootMessage(window, a.netWmState,
                    {add ? 1u : 0u, (which & 1u) != 0 ? a.stateMaximizedVert : 0u,
                     (which & 2u) != 0 ? a.stateMaximizedHorz : 0u, 2});
}

int Hider::KindOf(const Placement& p) const {
    // The move message carries its own gravity; configure requests are read by the window's.
    if (x_.Manager() != 0 && Supports(x_.Atoms().moveResize)) {
        return 0;
    }
    return p.gravity;
}

void Hider::SendMove(xcb_window_t window, const Rect& target, const Placement& p) {
    const Rect& sized = p.keepSize ? p.real : target;
    const int width = std::max(1, sized.right - sized.left - p.left - p.right);
    const int height = std::max(1, sized.bottom - sized.top - p.top - p.bottom);
    // What the first move of this kind showed: a manager that reads the corner as another
    // point of the frame (inside its border, say) puts every window off by the same amount.
    Rect asked = target;
    if (const auto l = landings_.find(KindOf(p)); l != landings_.end()) {
        asked = Rect{target.left - l->second.dx, target.top - l->second.dy,
                     target.right - l->second.dx, target.bottom - l->second.dy};
    }
    if (x_.Manager() != 0 && Supports(x_.Atoms().moveResize)) {
        // North-west gravity: x, y is where the frame's corner goes, the size is the client's.
        // (Static gravity lands bordered clients such as Xt programs off by their former
        // border width under some managers.) Source 2: a pager asks.
        const uint32_t flags = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (2u << 12);
        SendRootMessage(window, x_.Atoms().moveResize,
                        {XCB_GRAVITY_NORTH_WEST | flags, static_cast<uint32_t>(asked.left),
                         static_cast<uint32_t>(asked.top), static_cast<uint32_t>(width),
                         static_cast<uint32_t>(height)});
        return;
    }
    // Managers that do not list the message drop it. A configure request gives the window's
    // place as if it had no frame, read by its gravity: a static window (Qt's, say) names its
    // client area's corner, a north-west one its outer corner, which the manager gives the
    // frame. Without a manager the corner is the border's.
    const Corner corner = x_.Manager() != 0 || p.framed ? RequestCorner(asked, p, width, height)
                                                        : Corner{asked.left, asked.top};
    const uint32_t values[] = {static_cast<uint32_t>(corner.x), static_cast<uint32_t>(corner.y),
                               static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(x_.Get(), window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

void Hider::QueueMove(xcb_window_t window, const Rect& target, const Placement& p) {
    if (queue_) {
        queue_(window, target, p);
    } else {
        SendMove(window, target, p);
    }
}

void Hider::SendQueued() {
    if (sendQueued_) {
        sendQueued_();
    }
}

bool Hider::WorthMeasuring(const Placement& p, const Rect& target) const {
    if (!context_.CanLocate() || unmoved_ || (x_.Manager() == 0 && !p.framed)) {
        return false;  // without a manager the server places the window itself, exactly
    }
    const auto l = landings_.find(KindOf(p));
    if (l != landings_.end() && (l->second.measured || l->second.tries >= 2)) {
        return false;
    }
    // A plain move of a window the manager leaves as it is: a maximized one, on its way off
    // or back, changes its size and place by the manager's rules too.
    return p.state.maximized == 0 && p.state.recordedMaximized == 0 && SameSize(target, p.real) &&
           !(target == p.real);
}

std::optional<Rect> Hider::WaitForLanding(xcb_window_t window, const Rect& target,
                                          const std::optional<Rect>& from, const Rect* display) {
    const auto until = std::chrono::steady_clock::now() + kMeasureFor;
    std::optional<Rect> last;
    auto still = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kPollEvery);
        const std::optional<Rect> landed = context_.Locate(window);
        if (!landed || *landed == target) {
            return landed;  // gone, or exact
        }
        const auto now = std::chrono::steady_clock::now();
        if (!last || !(*last == *landed)) {
            still = now;
        } else if (!(from && *landed == *from) &&
                   now - still >=
                       (display != nullptr && !OffDisplay(*landed, display->right, display->bottom)
                            ? kHeldBackSettles
                            : kLandingSettles)) {
            return landed;  // moved, and still since
        }
        last = landed;
    }
    return last;
}

std::optional<Rect> Hider::MeasuredMove(xcb_window_t window, const Rect& target, const Placement& p,
                                        bool learn, const Rect& display) {
    QueueMove(window, target, p);
    SendQueued();
    x_.Flush();
    if (!context_.CanLocate()) {
        return std::nullopt;
    }
    const bool away = OffDisplay(target, display.right, display.bottom);
    std::optional<Rect> landed = WaitForLanding(window, target, p.real, away ? &display : nullptr);
    if (!learn || !landed) {
        return landed;
    }
    Landing& l = landings_[KindOf(p)];
    ++l.tries;
    if (*landed == target) {
        l.measured = true;
        return landed;
    }
    const int dx = landed->left - target.left;
    const int dy = landed->top - target.top;
    if (*landed == p.real) {
        // Not moved at all in the time given: a manager that keeps windows where it wants them
        // (tiled, full-screen). Measuring another would only make another switch wait.
        unmoved_ = true;
        return landed;
    }
    if (!SameSize(*landed, target) || std::abs(dx) > kMaxLandingOffset ||
        std::abs(dy) > kMaxLandingOffset) {
        return landed;  // resized or clamped: nothing to learn from this one
    }
    // Off by a frame's part: every move of this kind is corrected by as much, this one too.
    l.dx += dx;
    l.dy += dy;
    QueueMove(window, target, p);
    SendQueued();
    x_.Flush();
    const std::optional<Rect> corrected = WaitForLanding(window, target, *landed);
    if (corrected && *corrected == target) {
        l.measured = true;
    } else {
        l.dx -= dx;  // the manager does not answer the correction in kind
        l.dy -= dy;
    }
    return corrected;
}

Hider::Sent Hider::Move(xcb_window_t window, const Rect& target, Placement& p, int displayWidth,
                        int displayHeight) {
    const bool off = OffDisplay(target, displayWidth, displayHeight);
    HidingState& s = p.state;
    if (off) {
        maximizedBack_.erase(window);
    }
    p.keepSize = SameSize(target, s.hidden ? s.place : p.real);
    if (s.hidden) {
        if (off) {
            HideInPlace(window, target, p);  // a new place, still out of sight
            return Sent::Nothing;
        }
        ShowFromPlace(window, p);
        if (s.maximized != 0 && s.recordedMaximized == 0) {
            // Some managers lay a maximized window out anew when it changes desktops (kwin: at
            // the display's corner, not where its size increments centred it) and refuse to
            // move it while it is maximized. Maximized anew it lies where the manager
            // maximizes it, and the size it had before it was maximized is kept for the user.
            SendMaximized(window, false, s.maximized);
            SendMaximized(window, true, s.maximized);
            lastAsked_[window] = target;
            maximizedBack_[window] = target;
            return Sent::Nothing;
        }
        if (p.real == target && s.recordedMaximized == 0) {
            lastAsked_[window] = target;
            return Sent::Nothing;  // back where it was all along
        }
    } else if (off && setting_ != HideMethod::Move &&
               (chosen_ == HideMethod::Desktop || s.maximized != 0) && EnsureHiding(window)) {
        // Desktops keep a maximized window's state and place, which a move has to undo (and
        // some managers refuse to move a maximized window at all).
        HideInPlace(window, target, p);
        return Sent::Nothing;
    } else if (const auto last = lastAsked_.find(window);
               !off && p.real == target && s.recordedMaximized == 0 &&
               (last == lastAsked_.end() || last->second == target)) {
        // Already there, and no other place asked since: a second gather of the same window
        // moves nothing. (A census taken before the manager carried out the last move still
        // shows the old place, so the place asked last decides too.)
        return Sent::Nothing;
    }

    if (off && s.maximized != 0) {
        TakeMaximizedOff(window, s);
    }
    const bool choose = off && chosen_ == HideMethod::Auto && x_.Manager() != 0;
    const bool learn = WorthMeasuring(p, target);
    if (choose || learn) {
        // The first move away shows what this manager does with it, and the first move of each
        // kind where it puts a window asked to go somewhere.
        const std::optional<Rect> landed =
            MeasuredMove(window, target, p, learn, Rect{0, 0, displayWidth, displayHeight});
        // Moved, but held back on the display (rather than left where it was).
        if (choose && landed && !OffDisplay(*landed, displayWidth, displayHeight) &&
            !(*landed == p.real)) {
            movesHeldBack_ = true;
            // Put back at an edge of the display: a manager that keeps every window on it
            // (compiz: at x = 0), rather than one that lays windows out itself.
            movesClampedToEdge_ = landed->left == 0 || landed->top == 0 ||
                                  landed->right == displayWidth || landed->bottom == displayHeight;
        }
        // Off the display but not exactly there still hides the window (the return is measured
        // on its own); what matters is that the manager keeps it out of sight.
        if (choose && landed && !(*landed == target) &&
            !OffDisplay(*landed, displayWidth, displayHeight) && EnsureHiding(window)) {
            // Where the refused move left it, which the return has to undo.
            if (const std::optional<Rect> now = context_.Locate(window)) {
                p.real = *now;
            }
            chosen_ = HideMethod::Desktop;
            SayDesktops("a window moved off the display landed elsewhere");
            HideInPlace(window, target, p);
            return Sent::Nothing;
        }
        if (choose) {
            chosen_ = HideMethod::Move;
        }
    } else {
        QueueMove(window, target, p);
    }
    p.real = target;
    lastAsked_[window] = target;
    if (!off && s.recordedMaximized != 0) {
        MaximizeAgain(window, target, s);
    }
    // No flush: a whole switch goes out in one write.
    return Sent::Move;
}

void Hider::TakeMaximizedOff(xcb_window_t window, HidingState& s) {
    // A maximized window does not move; the state comes back when the window does.
    xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, window, x_.Atoms().tavrinthMaximized,
                        XCB_ATOM_CARDINAL, 32, 1, &s.maximized);
    unmaximized_[window] = s.maximized;
    SendMaximized(window, false, s.maximized);
    s.recordedMaximized = s.maximized;
    s.maximized = 0;
}

void Hider::MaximizeAgain(xcb_window_t window, const Rect& target, HidingState& s) {
    // Maximized again once it is back, not before.
    SendQueued();
    SendMaximized(window, true, s.recordedMaximized);
    maximizedBack_[window] = target;
    xcb_delete_property(x_.Get(), window, x_.Atoms().tavrinthMaximized);
    unmaximized_.erase(window);
    s.maximized = s.recordedMaximized;
    s.recordedMaximized = 0;
}

bool Hider::HideMisplaced(xcb_window_t window, const Rect& asked, const Rect& landed, Placement& p,
                          int displayWidth, int displayHeight) {
    // A manager that keeps this window on the display: its desktops hide it instead. A window
    // that landed off the display, if not exactly where asked, is out of sight all the same.
    if (!OffDisplay(asked, displayWidth, displayHeight) ||
        OffDisplay(landed, displayWidth, displayHeight) || setting_ == HideMethod::Move ||
        !EnsureHiding(window)) {
        return false;
    }
    if (chosen_ != HideMethod::Desktop) {
        chosen_ = HideMethod::Desktop;
        SayDesktops("a window moved off the display landed elsewhere");
    }
    p.real = landed;  // where the return starts from
    HideInPlace(window, asked, p);
    return true;
}

}  // namespace tav
