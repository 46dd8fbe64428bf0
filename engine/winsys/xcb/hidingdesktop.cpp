// The Hider's hiding desktop: finding, adding, adopting, testing and removing it; the count.
#include "engine/winsys/xcb/hider.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unordered_map>

#include "engine/winsys/xcb/bringback.h"
#include "engine/winsys/xcb/hiderwaits.h"
#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

namespace {

// How long the number of desktops is watched after the ask back to the user's number (a manager
// that carries a change out late did so within a few milliseconds of the next request), and how
// often it is asked again.
constexpr auto kLateCountWithin = std::chrono::milliseconds(120);
constexpr int kMostCountAsks = 4;
// How long a window sent back to the shown desktop may take to be mapped (managers that map it
// did so within a few milliseconds of taking it back).
constexpr auto kReturnMapsWithin = std::chrono::milliseconds(300);

// Managers that answer a request for one more desktop by adding desktops without end (thousands
// a second, the manager busy with nothing else, moves left unanswered): they are never asked, and
// their fixed desktops are used instead.
bool AddsDesktopsWithoutEnd(const std::string& managerName) {
    return managerName == "Blackbox";
}

}  // namespace

bool Hider::Adopt(const HidingDesktopRecord& desktop) {
    // Icons leave nothing to take over: every window is gathered by what is recorded on it, and
    // the manager is measured anew.
    if (setting_ == HideMethod::Move || !DesktopsUsable() || desktop.icons) {
        return false;
    }
    // Only a desktop that the manager has now, where the record puts it: past the user's ones
    // (or about to be, when the program died before the manager added it), or the user's last.
    const auto count = RootCardinal(x_.Atoms().numberOfDesktops);
    const bool fits =
        count &&
        (desktop.added
             ? desktop.desktop == desktop.userDesktops &&
                   (*count == desktop.userDesktops + 1 || *count == desktop.userDesktops)
             : desktop.desktop + 1 == desktop.userDesktops && *count == desktop.userDesktops);
    if (!fits) {
        std::fprintf(stderr,
                     "tavrinth: ignored a hiding desktop record that names no desktop of the "
                     "window manager (%u of %u) on the root window\n",
                     desktop.desktop + 1, count.value_or(0));
        return false;
    }
    chosen_ = HideMethod::Desktop;
    hidingDesktop_ = desktop.desktop;
    userDesktops_ = desktop.userDesktops;
    addedDesktop_ = desktop.added;
    haveHidingDesktop_ = true;
    adopted_ = true;
    // Kept anew under this connection's keeper: it is this program's desktop now.
    context_.Record(desktop);
    return true;
}

bool Hider::RemoveAddedDesktop() {
    if (askedBack_ && x_.Connected() &&
        RootCardinal(x_.Atoms().numberOfDesktops) != userDesktops_) {
        HoldUsersCount();  // a late change since, or the user's own: the user's number again
    }
    if (!RemoveHidingDesktop()) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kDesktopChangedWithin;
    while (RootCardinal(x_.Atoms().numberOfDesktops) != userDesktops_) {
        if (!x_.Connected() || std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    ++desktopCountChanges_;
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

bool Hider::DesktopsUsable() const {
    const XcbAtoms& a = x_.Atoms();
    return x_.Manager() != 0 && !desktopsRefused_ && Supports(a.numberOfDesktops) &&
           Supports(a.wmDesktop) && Supports(a.currentDesktop);
}

bool Hider::WaitForDesktop(xcb_window_t window, std::uint32_t desktop) {
    return context_.WaitForValue(window, x_.Atoms().wmDesktop, XCB_ATOM_CARDINAL, desktop);
}

bool Hider::DesktopRoundTrip(xcb_window_t window) {
    // Some managers send a window to another desktop on request but refuse to bring it back
    // (to the first desktop, say): the first window to be hidden makes the round trip first.
    const std::uint32_t current = RootCardinal(x_.Atoms().currentDesktop).value_or(0);
    const bool wasViewable = Viewable(x_, window);
    SendRootMessage(window, x_.Atoms().wmDesktop, {hidingDesktop_, 2});
    x_.Flush();
    if (!WaitForDesktop(window, hidingDesktop_)) {
        // Not sent, or too slowly to tell: asked back all the same, so that a late move to the
        // hiding desktop leaves no window there without its place.
        SendRootMessage(window, x_.Atoms().wmDesktop, {current, 2});
        x_.Flush();
        return false;
    }
    SendRootMessage(window, x_.Atoms().wmDesktop, {current, 2});
    x_.Flush();
    if (WaitForDesktop(window, current)) {
        if (!wasViewable || WaitUntilViewable(x_, window, kReturnMapsWithin)) {
            return true;
        }
        // Back on the shown desktop by its properties, but left unmapped (cwm): a window that
        // comes back so is lost to the user.
        BringBack(x_, window, Supports(x_.Atoms().activeWindow));
        SayReturnsUnmapped();
        return false;
    }
    // Refused: shown on every desktop is the one way back left.
    SendRootMessage(window, x_.Atoms().wmDesktop, {0xFFFFFFFFu, 2});
    x_.Flush();
    std::fprintf(stderr,
                 "tavrinth: %s sends windows to another desktop but does not bring them back; "
                 "windows of other screens are moved off the display only\n",
                 managerName_.empty() ? "the window manager" : managerName_.c_str());
    return false;
}

bool Hider::EnsureHidingDesktop(xcb_window_t window) {
    if (haveHidingDesktop_ || icons_.InUse()) {
        return true;
    }
    if (noSpareDesktop_ || !FindHidingDesktop()) {
        // Looked for once per manager: each look may wait for a desktop that never comes. Where
        // there is none to spare (a single fixed one), the manager's icons may hide instead.
        noSpareDesktop_ = true;
        return TryIcons(window);
    }
    if (!DesktopRoundTrip(window)) {
        desktopsRefused_ = true;
        RemoveHidingDesktop();
        context_.Record(std::nullopt);
        haveHidingDesktop_ = false;
        return false;
    }
    return true;
}

bool Hider::FindHidingDesktop() {
    const XcbAtoms& a = x_.Atoms();
    const auto count = RootCardinal(a.numberOfDesktops);
    const std::uint32_t current = RootCardinal(a.currentDesktop).value_or(0);
    if (!count || *count == 0) {
        return false;
    }
    userDesktops_ = *count;
    // One more desktop past the user's, where the manager allows it. Recorded before it is
    // asked for: whenever this program dies from now on, whoever puts things right knows
    // how many desktops were the user's.
    const auto until = std::chrono::steady_clock::now() + kDesktopAddedWithin;
    if (!AddsDesktopsWithoutEnd(managerName_)) {
        context_.Record(HidingDesktopRecord{x_.Manager(), *count, *count, true});
        SendRootMessage(x_.Root(), a.numberOfDesktops, {*count + 1});
        x_.Flush();
    }
    while (!AddsDesktopsWithoutEnd(managerName_) && std::chrono::steady_clock::now() < until) {
        const auto now = RootCardinal(a.numberOfDesktops);
        if (now == *count + 1) {
            hidingDesktop_ = *count;
            addedDesktop_ = true;
            ++desktopCountChanges_;
            haveHidingDesktop_ = true;
            return true;
        }
        if (now && *now > *count + 1) {
            // Adding without end: asked back to the user's number, and no desktops from now on
            // (the manager may not stop; what it does to moves is measured by the moves).
            SendRootMessage(x_.Root(), a.numberOfDesktops, {*count});
            context_.Record(std::nullopt);
            x_.Flush();
            desktopsRefused_ = true;
            std::fprintf(stderr,
                         "tavrinth: %s added %u desktops when asked for one more; windows of "
                         "other screens are moved off the display only\n",
                         managerName_.empty() ? "the window manager" : managerName_.c_str(),
                         *now - *count);
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    if (!AddsDesktopsWithoutEnd(managerName_)) {
        // No answer in time: asked back to the user's number, so that a manager that adds the
        // desktop after all leaves none behind.
        SendRootMessage(x_.Root(), a.numberOfDesktops, {*count});
        x_.Flush();
        askedBack_ = true;
        HoldUsersCount();
    }
    // A fixed number of desktops: the last one, unless it is the one shown.
    if (*count >= 2 && current != *count - 1) {
        hidingDesktop_ = *count - 1;
        haveHidingDesktop_ = true;
        context_.Record(HidingDesktopRecord{x_.Manager(), *count, hidingDesktop_, false});
        return true;
    }
    context_.Record(std::nullopt);
    return false;
}

void Hider::HideOnDesktop(xcb_window_t window, const Rect& target, Placement& p) {
    // A window already hidden keeps the way it was hidden (a fresh process learns it here).
    const bool icon = p.state.hidden ? p.state.iconified : icons_.InUse();
    const std::uint32_t place[] = {
        static_cast<uint32_t>(target.left), static_cast<uint32_t>(target.top),
        static_cast<uint32_t>(target.right - target.left),
        static_cast<uint32_t>(target.bottom - target.top), icon ? 1u : 0u};
    xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, window, x_.Atoms().tavrinthPlace,
                        XCB_ATOM_CARDINAL, 32, 5, place);
    if (!p.state.hidden) {
        if (icon) {
            icons_.Hide(window, p.state);
        } else if (KeepsOrderOfWindowsBack()) {
            queuedDesktops_.emplace_back(window, false);
        } else {
            SendDesktopChange(window, false);
        }
    }
    p.state.hidden = true;
    p.state.iconified = icon;
    p.state.place = target;
    placed_[window] = Placed{target, icon};
    asked_[window] = target;
}

void Hider::ShowOnCurrentDesktop(xcb_window_t window, Placement& p) {
    if (p.state.iconified) {
        icons_.Show(window, p.state);
    } else if (KeepsOrderOfWindowsBack() && p.state.maximized == 0) {
        // The place is deleted once the message has gone (SendQueuedDesktopMessages). A
        // maximized window goes at once: it is maximized anew right after.
        queuedDesktops_.emplace_back(window, true);
    } else {
        shownDesktop_.reset();  // read for this window alone
        SendDesktopChange(window, true);
        shownDesktop_.reset();
    }
    placed_.erase(window);  // the place on the window goes with its change
    p.state.hidden = false;
    p.state.iconified = false;
    showing_[window] = std::chrono::steady_clock::now();
}

bool Hider::KeepsOrderOfWindowsBack() const {
    // Measured: openbox and metacity raise each window sent to another desktop. Others place a
    // window brought back by rules of their own (bspwm tiles it anew), which the stack keeper's
    // restack undoes, and get each change of desktop as it is asked for.
    return managerName_ == "Openbox" || managerName_ == "Metacity";
}

void Hider::SendDesktopChange(xcb_window_t window, bool show) {
    const XcbAtoms& a = x_.Atoms();
    if (!show) {
        SendRootMessage(window, a.wmDesktop, {hidingDesktop_, 2});
        return;
    }
    if (!shownDesktop_ || !KeepsOrderOfWindowsBack()) {
        // One answer for the whole batch where the changes are batched. Elsewhere each window
        // waits for it as before: the round trip sends each change on its own, and pekwm placed
        // a dialog anew (2 and 22 px off) when the changes of a switch left in one write.
        shownDesktop_ = RootCardinal(a.currentDesktop).value_or(0);
    }
    SendRootMessage(window, a.wmDesktop, {*shownDesktop_, 2});
    if (returnsUnmapped_) {
        // Where the manager leaves such a window unmapped: the other ways too, unawaited.
        xcb_map_window(x_.Get(), window);
        if (Supports(a.activeWindow)) {
            SendRootMessage(window, a.activeWindow, {2, XCB_CURRENT_TIME, 0});
        }
    }
    xcb_delete_property(x_.Get(), window, a.tavrinthPlace);
}

void Hider::SendQueuedDesktopMessages(const std::function<int(xcb_window_t)>& fromTop) {
    if (queuedDesktops_.empty()) {
        shownDesktop_.reset();  // read anew for the next batch
        return;
    }
    // Only each window's latest change counts (shown and hidden again within one batch).
    std::unordered_map<xcb_window_t, std::size_t> last;
    for (std::size_t i = 0; i < queuedDesktops_.size(); ++i) {
        last[queuedDesktops_[i].first] = i;
    }
    struct Change {
        int fromTop;
        xcb_window_t window;
        bool show;
    };
    std::vector<Change> changes;
    for (std::size_t i = 0; i < queuedDesktops_.size(); ++i) {
        const auto [window, show] = queuedDesktops_[i];
        if (last[window] == i) {
            changes.push_back(Change{fromTop(window), window, show});
        }
    }
    queuedDesktops_.clear();
    // The windows that leave first, then those that come back, each bottom first: the
    // manager's raises then leave them in the order they left in, and each unmap uncovers only
    // windows that stay.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& l, const Change& r) {
        return l.show != r.show ? !l.show : l.fromTop > r.fromTop;
    });
    for (const Change& change : changes) {
        SendDesktopChange(change.window, change.show);
    }
    shownDesktop_.reset();
}

void Hider::WaitUntilShown(std::chrono::milliseconds within) {
    if (returnsUnmapped_ || !x_.Connected()) {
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
                 why, who.c_str(), hidingDesktop_ + 1);
}

void Hider::HoldUsersCount() {
    // fvwm3 carries out each change of the number of desktops one request late: the request
    // for one more does nothing, and asking back to the user's number adds it. So the count is
    // watched until it has kept the user's number for a while, asked again whenever it differs.
    auto until = std::chrono::steady_clock::now() + kLateCountWithin;
    for (int asks = 0; x_.Connected() && std::chrono::steady_clock::now() < until;) {
        const auto now = RootCardinal(x_.Atoms().numberOfDesktops);
        if (now && *now != userDesktops_ && asks < kMostCountAsks) {
            ++asks;
            SendRootMessage(x_.Root(), x_.Atoms().numberOfDesktops, {userDesktops_});
            x_.Flush();
            until = std::chrono::steady_clock::now() + kLateCountWithin;
            if (asks == 1) {
                std::fprintf(stderr,
                             "tavrinth: %s changed its number of desktops to %u after it was "
                             "asked back to %u; asked again\n",
                             managerName_.empty() ? "the window manager" : managerName_.c_str(),
                             *now, userDesktops_);
            }
        }
        std::this_thread::sleep_for(kPollEvery);
    }
}

void Hider::SayReturnsUnmapped() {
    returnsUnmapped_ = true;
    desktopsRefused_ = true;
    std::fprintf(stderr,
                 "tavrinth: %s leaves a window sent back from another desktop unmapped; windows "
                 "of other screens are moved off the display only\n",
                 managerName_.empty() ? "the window manager" : managerName_.c_str());
}

bool Hider::RemoveHidingDesktop() {
    if (!addedDesktop_ || !x_.Connected()) {
        return false;
    }
    addedDesktop_ = false;
    haveHidingDesktop_ = false;
    context_.Record(std::nullopt);
    // Only while it is still the last one: desktops added since (by the user, or by a manager
    // restarted with a number of its own) are not this program's to remove.
    if (RootCardinal(x_.Atoms().numberOfDesktops) != userDesktops_ + 1) {
        x_.Flush();
        return false;
    }
    SendRootMessage(x_.Root(), x_.Atoms().numberOfDesktops, {userDesktops_});
    x_.Flush();
    return true;
}

}  // namespace tav
