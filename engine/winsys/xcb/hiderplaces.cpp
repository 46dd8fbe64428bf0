// The Hider's hiding places: which one where a move off the display does not hide (the
// manager's desktop that is never shown where its desktops can be used, else its icons), what it
// records as windows go there and come back, and the windows coming back counted and awaited.
#include <cstdio>
#include <thread>

#include "engine/winsys/xcb/bringback.h"
#include "engine/winsys/xcb/hider.h"
#include "engine/winsys/xcb/hiderwaits.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

bool Hider::EnsureHiding(xcb_window_t window) {
    if (desktops_.Usable()) {
        if (icons_.InUse() || desktops_.Ensure(window)) {
            return true;
        }
        // Where there is no desktop to spare (a single fixed one), the manager's icons may hide
        // instead.
        return desktops_.NoSpareDesktop() && TryIcons(window);
    }
    // A manager without desktops to use may still iconify windows, which ICCCM asks of every
    // manager: compiz lists no _NET_WM_DESKTOP, puts a window moved off the display back on it
    // whole at x = 0, and iconifies and maps a window back where it was. Only such a manager:
    // matchbox, which keeps windows full-screen and moved a dialog a few pixels, left an
    // iconified dialog unmapped.
    if (x_.Manager() == 0 || setting_ == HideMethod::Move ||
        (!movesClampedToEdge_ && setting_ != HideMethod::Desktop)) {
        return false;
    }
    return icons_.InUse() || TryIcons(window);
}

bool Hider::TryIcons(xcb_window_t window) {
    // Not where the manager leaves a window that it is asked to move off the display where it
    // was: such a manager lays windows out itself (tiling), and one (herbstluftwm) brought
    // iconified windows back into other tiles, some not at all.
    if (!movesHeldBack_ && setting_ != HideMethod::Desktop) {
        return false;
    }
    return icons_.Ensure(window);
}

bool Hider::Adopt(const HidingDesktopRecord& desktop) {
    // Icons leave nothing to take over: every window is gathered by what is recorded on it, and
    // the manager is measured anew.
    if (setting_ == HideMethod::Move || desktop.icons || !desktops_.Adopt(desktop)) {
        return false;
    }
    chosen_ = HideMethod::Desktop;
    return true;
}

bool Hider::RemoveAddedDesktop() {
    if (!desktops_.Close()) {
        return false;
    }
    MaximizeAgainWhereLaidOut();
    return true;
}

void Hider::MaximizeAgainWhereLaidOut() {
    // A manager may lay maximized windows out anew when the number of desktops changes: kwin
    // puts a maximized xterm, which its size increments keep 4 px narrower than the display and
    // which its maximizing puts 2 px in, at the display's corner. Maximized anew it lies where
    // it was. The layout has settled by the time it is judged (the client answers the new size
    // with one of its increments), so that the maximize does not cross the client's answer.
    for (const auto& [window, asked] : maximizedBack_) {
        const std::optional<Rect> laidOut =
            context_.CanLocate() ? WaitForLanding(window, asked, std::nullopt) : std::nullopt;
        if (!laidOut || *laidOut == asked) {
            continue;  // gone, or where it was asked to be
        }
        const unsigned which = Read(Ask(window)).maximized;
        if (which == 0) {
            continue;  // no longer maximized: the user's since
        }
        SendMaximized(window, false, which);
        SendMaximized(window, true, which);
        x_.Flush();
        WaitForLanding(window, asked, *laidOut);
    }
    maximizedBack_.clear();
}

HidingPlace& Hider::PlaceOf(bool icon) {
    if (icon) {
        return icons_;
    }
    return desktops_;
}

void Hider::HideInPlace(xcb_window_t window, const Rect& target, Placement& p) {
    // A window already hidden keeps the way it was hidden (a fresh process learns it here).
    const bool icon = p.state.hidden ? p.state.iconified : icons_.InUse();
    const std::uint32_t place[] = {
        static_cast<uint32_t>(target.left), static_cast<uint32_t>(target.top),
        static_cast<uint32_t>(target.right - target.left),
        static_cast<uint32_t>(target.bottom - target.top), icon ? 1u : 0u};
    xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, window, x_.Atoms().tavrinthPlace,
                        XCB_ATOM_CARDINAL, 32, 5, place);
    if (!p.state.hidden) {
        PlaceOf(icon).Hide(window, p.state);
    }
    p.state.hidden = true;
    p.state.iconified = icon;
    p.state.place = target;
    placed_[window] = Placed{target, icon};
    lastAsked_[window] = target;
}

void Hider::ShowFromPlace(xcb_window_t window, Placement& p) {
    PlaceOf(p.state.iconified).Show(window, p.state);
    placed_.erase(window);  // the place on the window goes with its change
    p.state.hidden = false;
    p.state.iconified = false;
    showing_[window] = std::chrono::steady_clock::now();
}

bool Hider::CountAsShown(xcb_window_t window, bool viewable) {
    const auto shown = showing_.find(window);
    if (shown == showing_.end()) {
        return viewable;
    }
    // Kept a while after it shows: a manager may map the window before it marks it normal
    // again, and it is no minimized window meanwhile.
    if (std::chrono::steady_clock::now() - shown->second > kShowSettles) {
        showing_.erase(shown);
        if (!viewable && !desktops_.ReturnsUnmapped() && x_.Manager() != 0) {
            // Still unmapped long after it was sent back: brought back another way, and no
            // window is sent to a desktop of this manager again.
            viewable = BringBack(x_, window, Supports(x_.Atoms().activeWindow));
            desktops_.SayReturnsUnmapped();
        }
        return viewable;
    }
    return true;
}

void Hider::WaitUntilShown(std::chrono::milliseconds within) {
    if (desktops_.ReturnsUnmapped() || !x_.Connected()) {
        return;
    }
    std::vector<xcb_window_t> waiting;
    for (const auto& [window, since] : showing_) {
        waiting.push_back(window);
    }
    const auto until = std::chrono::steady_clock::now() + within;
    while (!waiting.empty() && x_.Connected()) {
        // All asked before any answer is awaited: one round trip a look, whatever the number.
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(waiting.size());
        for (const xcb_window_t w : waiting) {
            cookies.push_back(xcb_get_window_attributes(x_.Get(), w));
        }
        std::vector<xcb_window_t> unmapped;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            const auto a = x_.Await(xcb_get_window_attributes_reply, cookies[i]);
            if (a && a->map_state != XCB_MAP_STATE_VIEWABLE) {
                unmapped.push_back(waiting[i]);
            }
        }
        waiting = std::move(unmapped);
        if (waiting.empty() || std::chrono::steady_clock::now() >= until) {
            return;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
}

void Hider::SayDesktops(const char* why) {
    if (saidDesktops_) {
        return;
    }
    saidDesktops_ = true;
    const std::string who = managerName_.empty() ? "the window manager" : managerName_;
    if (icons_.InUse()) {
        std::fprintf(stderr,
                     "tavrinth: %s under %s, which has no desktop to spare; windows of other "
                     "screens are iconified instead of being moved off the display\n",
                     why, who.c_str());
        return;
    }
    std::fprintf(stderr,
                 "tavrinth: %s under %s; windows of other screens are hidden on desktop %u of "
                 "the window manager instead of being moved off the display\n",
                 why, who.c_str(), desktops_.Desktop() + 1);
}

}  // namespace tav
