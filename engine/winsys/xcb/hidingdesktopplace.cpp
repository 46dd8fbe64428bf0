// The hiding desktop: finding, adding, adopting, testing and removing it; the count; the changes
// of desktop, queued where the manager raises each window it moves.
#include "engine/winsys/xcb/hidingdesktopplace.h"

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

const char* HidingDesktopPlace::Who() const {
    const std::string& name = context_.ManagerName();
    return name.empty() ? "the window manager" : name.c_str();
}

void HidingDesktopPlace::ManagerChanged() {
    have_ = false;
    adopted_ = false;
    added_ = false;
    refused_ = false;
    noSpare_ = false;
    returnsUnmapped_ = false;
    askedBack_ = false;
}

bool HidingDesktopPlace::Adopt(const HidingDesktopRecord& desktop) {
    if (!Usable()) {
        return false;
    }
    // Only a desktop that the manager has now, where the record puts it: past the user's ones
    // (or about to be, when the program died before the manager added it), or the user's last.
    const auto count = context_.X().RootCardinal(context_.X().Atoms().numberOfDesktops);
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
    desktop_ = desktop.desktop;
    userDesktops_ = desktop.userDesktops;
    added_ = desktop.added;
    have_ = true;
    adopted_ = true;
    // Kept anew under this connection's keeper: it is this program's desktop now.
    context_.Record(desktop);
    return true;
}

bool HidingDesktopPlace::Close() {
    XcbConnection& x = context_.X();
    if (askedBack_ && x.Connected() &&
        x.RootCardinal(x.Atoms().numberOfDesktops) != userDesktops_) {
        HoldUsersCount();  // a late change since, or the user's own: the user's number again
    }
    if (!SendRemoval()) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kDesktopChangedWithin;
    while (x.RootCardinal(x.Atoms().numberOfDesktops) != userDesktops_) {
        if (!x.Connected() || std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    ++countChanges_;
    return true;
}

bool HidingDesktopPlace::Usable() const {
    const XcbConnection& x = context_.X();
    const XcbAtoms& a = x.Atoms();
    return x.Manager() != 0 && !refused_ && context_.Supports(a.numberOfDesktops) &&
           context_.Supports(a.wmDesktop) && context_.Supports(a.currentDesktop);
}

bool HidingDesktopPlace::WaitForDesktop(xcb_window_t window, std::uint32_t desktop) {
    return context_.WaitForValue(window, context_.X().Atoms().wmDesktop, XCB_ATOM_CARDINAL,
                                 desktop);
}

bool HidingDesktopPlace::RoundTrip(xcb_window_t window) {
    XcbConnection& x = context_.X();
    const XcbAtoms& a = x.Atoms();
    // Some managers send a window to another desktop on request but refuse to bring it back
    // (to the first desktop, say): the first window to be hidden makes the round trip first.
    const std::uint32_t current = x.RootCardinal(a.currentDesktop).value_or(0);
    const bool wasViewable = Viewable(x, window);
    x.SendRootMessage(window, a.wmDesktop, {desktop_, 2});
    x.Flush();
    if (!WaitForDesktop(window, desktop_)) {
        // Not sent, or too slowly to tell: asked back all the same, so that a late move to the
        // hiding desktop leaves no window there without its place.
        x.SendRootMessage(window, a.wmDesktop, {current, 2});
        x.Flush();
        return false;
    }
    x.SendRootMessage(window, a.wmDesktop, {current, 2});
    x.Flush();
    if (WaitForDesktop(window, current)) {
        if (!wasViewable || WaitUntilViewable(x, window, kReturnMapsWithin)) {
            return true;
        }
        // Back on the shown desktop by its properties, but left unmapped (cwm): a window that
        // comes back so is lost to the user.
        BringBack(x, window, context_.Supports(a.activeWindow));
        SayReturnsUnmapped();
        return false;
    }
    // Refused: shown on every desktop is the one way back left.
    x.SendRootMessage(window, a.wmDesktop, {0xFFFFFFFFu, 2});
    x.Flush();
    std::fprintf(stderr,
                 "tavrinth: %s sends windows to another desktop but does not bring them back; "
                 "windows of other screens are moved off the display only\n",
                 Who());
    return false;
}

bool HidingDesktopPlace::Ensure(xcb_window_t window) {
    if (have_) {
        return true;
    }
    if (noSpare_ || !Find()) {
        // Looked for once per manager: each look may wait for a desktop that never comes.
        noSpare_ = true;
        return false;
    }
    if (!RoundTrip(window)) {
        refused_ = true;
        SendRemoval();
        context_.Record(std::nullopt);
        have_ = false;
        return false;
    }
    return true;
}

bool HidingDesktopPlace::Find() {
    XcbConnection& x = context_.X();
    const XcbAtoms& a = x.Atoms();
    const std::string& managerName = context_.ManagerName();
    const auto count = x.RootCardinal(a.numberOfDesktops);
    const std::uint32_t current = x.RootCardinal(a.currentDesktop).value_or(0);
    if (!count || *count == 0) {
        return false;
    }
    userDesktops_ = *count;
    // One more desktop past the user's, where the manager allows it. Recorded before it is
    // asked for: whenever this program dies from now on, whoever puts things right knows
    // how many desktops were the user's.
    const auto until = std::chrono::steady_clock::now() + kDesktopAddedWithin;
    if (!AddsDesktopsWithoutEnd(managerName)) {
        context_.Record(HidingDesktopRecord{x.Manager(), *count, *count, true});
        x.SendRootMessage(x.Root(), a.numberOfDesktops, {*count + 1});
        x.Flush();
    }
    while (!AddsDesktopsWithoutEnd(managerName) && std::chrono::steady_clock::now() < until) {
        const auto now = x.RootCardinal(a.numberOfDesktops);
        if (now == *count + 1) {
            desktop_ = *count;
            added_ = true;
            ++countChanges_;
            have_ = true;
            return true;
        }
        if (now && *now > *count + 1) {
            // Adding without end: asked back to the user's number, and no desktops from now on
            // (the manager may not stop; what it does to moves is measured by the moves).
            x.SendRootMessage(x.Root(), a.numberOfDesktops, {*count});
            context_.Record(std::nullopt);
            x.Flush();
            refused_ = true;
            std::fprintf(stderr,
                         "tavrinth: %s added %u desktops when asked for one more; windows of "
                         "other screens are moved off the display only\n",
                         Who(), *now - *count);
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    if (!AddsDesktopsWithoutEnd(managerName)) {
        // No answer in time: asked back to the user's number, so that a manager that adds the
        // desktop after all leaves none behind.
        x.SendRootMessage(x.Root(), a.numberOfDesktops, {*count});
        x.Flush();
        askedBack_ = true;
        HoldUsersCount();
    }
    // A fixed number of desktops: the last one, unless it is the one shown.
    if (*count >= 2 && current != *count - 1) {
        desktop_ = *count - 1;
        have_ = true;
        context_.Record(HidingDesktopRecord{x.Manager(), *count, desktop_, false});
        return true;
    }
    context_.Record(std::nullopt);
    return false;
}

void HidingDesktopPlace::Hide(xcb_window_t window, const HidingState&) {
    if (KeepsOrderOfWindowsBack()) {
        queued_.emplace_back(window, false);
    } else {
        SendChange(window, false);
    }
}

void HidingDesktopPlace::Show(xcb_window_t window, const HidingState& s) {
    if (KeepsOrderOfWindowsBack() && s.maximized == 0) {
        // The place is deleted once the message has gone (SendQueuedMessages). A maximized
        // window goes at once: it is maximized anew right after.
        queued_.emplace_back(window, true);
    } else {
        shownDesktop_.reset();  // read for this window alone
        SendChange(window, true);
        shownDesktop_.reset();
    }
}

bool HidingDesktopPlace::KeepsOrderOfWindowsBack() const {
    // Measured: openbox and metacity raise each window sent to another desktop. Others place a
    // window brought back by rules of their own (bspwm tiles it anew), which the stack keeper's
    // restack undoes, and get each change of desktop as it is asked for.
    const std::string& managerName = context_.ManagerName();
    return managerName == "Openbox" || managerName == "Metacity";
}

void HidingDesktopPlace::SendChange(xcb_window_t window, bool show) {
    XcbConnection& x = context_.X();
    const XcbAtoms& a = x.Atoms();
    if (!show) {
        x.SendRootMessage(window, a.wmDesktop, {desktop_, 2});
        return;
    }
    if (!shownDesktop_ || !KeepsOrderOfWindowsBack()) {
        // One answer for the whole batch where the changes are batched. Elsewhere each window
        // waits for it as before: the round trip sends each change on its own, and pekwm placed
        // a dialog anew (2 and 22 px off) when the changes of a switch left in one write.
        shownDesktop_ = x.RootCardinal(a.currentDesktop).value_or(0);
    }
    x.SendRootMessage(window, a.wmDesktop, {*shownDesktop_, 2});
    if (returnsUnmapped_) {
        // Where the manager leaves such a window unmapped: the other ways too, unawaited.
        xcb_map_window(x.Get(), window);
        if (context_.Supports(a.activeWindow)) {
            x.SendRootMessage(window, a.activeWindow, {2, XCB_CURRENT_TIME, 0});
        }
    }
    xcb_delete_property(x.Get(), window, a.tavrinthPlace);
}

void HidingDesktopPlace::SendQueuedMessages(const std::function<int(xcb_window_t)>& fromTop) {
    if (queued_.empty()) {
        shownDesktop_.reset();  // read anew for the next batch
        return;
    }
    // Only each window's latest change counts (shown and hidden again within one batch).
    std::unordered_map<xcb_window_t, std::size_t> last;
    for (std::size_t i = 0; i < queued_.size(); ++i) {
        last[queued_[i].first] = i;
    }
    struct Change {
        int fromTop;
        xcb_window_t window;
        bool show;
    };
    std::vector<Change> changes;
    for (std::size_t i = 0; i < queued_.size(); ++i) {
        const auto [window, show] = queued_[i];
        if (last[window] == i) {
            changes.push_back(Change{fromTop(window), window, show});
        }
    }
    queued_.clear();
    // The windows that leave first, then those that come back, each bottom first: the
    // manager's raises then leave them in the order they left in, and each unmap uncovers only
    // windows that stay.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& l, const Change& r) {
        return l.show != r.show ? !l.show : l.fromTop > r.fromTop;
    });
    for (const Change& change : changes) {
        SendChange(change.window, change.show);
    }
    shownDesktop_.reset();
}

void HidingDesktopPlace::HoldUsersCount() {
    XcbConnection& x = context_.X();
    // fvwm3 carries out each change of the number of desktops one request late: the request
    // for one more does nothing, and asking back to the user's number adds it. So the count is
    // watched until it has kept the user's number for a while, asked again whenever it differs.
    auto until = std::chrono::steady_clock::now() + kLateCountWithin;
    for (int asks = 0; x.Connected() && std::chrono::steady_clock::now() < until;) {
        const auto now = x.RootCardinal(x.Atoms().numberOfDesktops);
        if (now && *now != userDesktops_ && asks < kMostCountAsks) {
            ++asks;
            x.SendRootMessage(x.Root(), x.Atoms().numberOfDesktops, {userDesktops_});
            x.Flush();
            until = std::chrono::steady_clock::now() + kLateCountWithin;
            if (asks == 1) {
                std::fprintf(stderr,
                             "tavrinth: %s changed its number of desktops to %u after it was "
                             "asked back to %u; asked again\n",
                             Who(), *now, userDesktops_);
            }
        }
        std::this_thread::sleep_for(kPollEvery);
    }
}

void HidingDesktopPlace::SayReturnsUnmapped() {
    returnsUnmapped_ = true;
    refused_ = true;
    std::fprintf(stderr,
                 "tavrinth: %s leaves a window sent back from another desktop unmapped; windows "
                 "of other screens are moved off the display only\n",
                 Who());
}

bool HidingDesktopPlace::SendRemoval() {
    XcbConnection& x = context_.X();
    if (!added_ || !x.Connected()) {
        return false;
    }
    added_ = false;
    have_ = false;
    context_.Record(std::nullopt);
    // Only while it is still the last one: desktops added since (by the user, or by a manager
    // restarted with a number of its own) are not this program's to remove.
    if (x.RootCardinal(x.Atoms().numberOfDesktops) != userDesktops_ + 1) {
        x.Flush();
        return false;
    }
    x.SendRootMessage(x.Root(), x.Atoms().numberOfDesktops, {userDesktops_});
    x.Flush();
    return true;
}

}  // namespace tav
