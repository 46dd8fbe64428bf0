// XcbWindowSystem's event handling: what the census learns from events, and its revisions.
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <cstdio>

#include "engine/winsys/xcb/xcbwindowsystem_internal.h"

namespace tav {

namespace {

// What the activation watch needs of a window.
ActivationWatch::Known KnownOf(const Placement& p) {
    return {p.state.hidden ? p.state.place : p.real, p.real, p.state.hidden,
            p.state.hidden && p.state.iconified};
}

}  // namespace

void XcbWindowSystem::TrackEvent(const xcb_generic_event_t* event) {
    if (monitors_.Note(event)) {
        return;  // nothing a census reads
    }
    const xcb_window_t root = x_.Root();
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY:
            TrackPropertyChange(reinterpret_cast<const xcb_property_notify_event_t*>(event));
            return;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e->event == root) {
                ++stackingRevision_;
            }
            if (e->window != root && IsOwn(e->window)) {
                return;  // the own window raised or moved: nothing a census lists
            }
            ++revision_;
            return;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->event == root) {
                ++stackingRevision_;
            }
            ++revision_;
            return;
        case XCB_CLIENT_MESSAGE:
            TrackActivationRequest(reinterpret_cast<const xcb_client_message_event_t*>(event));
            ++revision_;
            return;
        case XCB_DESTROY_NOTIFY: {
            // The window, or the frame of clients that report nothing of their own structure:
            // a window with the same id later is watched and read anew.
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            for (const auto& [client, frame] : frameOf_) {
                if (frame == e->window) {
                    Forget(client);
                }
            }
            Forget(e->window);
            hider_.Forget(e->window);  // what it recorded on the window went with it
            ++revision_;
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (e->event == root || e->parent == root || e->window == own_) {
                ++stackingRevision_;
            }
            ++revision_;
            return;
        }
        default:
            ++revision_;
            return;
    }
}

void XcbWindowSystem::TrackPropertyChange(const xcb_property_notify_event_t* e) {
    const xcb_window_t root = x_.Root();
    const XcbAtoms& a = x_.Atoms();
    if (e->window == root) {
        activation_.NoteRootProperty(e->atom, [this] { return KnownWindows(); });
    }
    if (e->window == root && (e->atom == a.workArea || e->atom == a.currentDesktop)) {
        ++workAreaRevision_;
    }
    if (e->window == root && e->atom == a.currentDesktop) {
        screens_.CurrentDesktopChanged();
    }
    if (e->window == root && e->atom == a.hidingDesktop && record_.RootDesktopChanged() &&
        !saidDesktopRecord_) {
        // Whoever puts things right after a death reads it there.
        saidDesktopRecord_ = true;
        std::fprintf(stderr,
                     "tavrinth: another program changed the record of the hiding "
                     "desktop on the root window; written anew\n");
    }
    if (e->window != root && e->atom == a.wmDesktop && screens_.Wanted()) {
        // Where a window lies in the plane, with the screens on desktops.
        known_.erase(e->window);
        ++revision_;
        return;
    }
    if (e->window == root && (e->atom == a.clientList || e->atom == a.clientListStacking)) {
        // Read and compared at the next CensusRevision: a raise of the own window rewrites them
        // without changing anything a census finds.
        clientListsWritten_ = true;
        return;
    }
    if (e->window != root) {
        for (const xcb_atom_t kept :
             {a.windowType, a.netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}, a.frameExtents,
              xcb_atom_t{XCB_ATOM_WM_NORMAL_HINTS}, a.tavrinthPlace, a.netWmState,
              a.tavrinthMaximized, a.wmDesktop}) {
            if (e->atom == kept) {
                known_.erase(e->window);
                break;
            }
        }
        if (e->atom == a.wmState) {
            knownWmState_.erase(e->window);
        }
    }
    // Properties the census does not read (a click's user time, the active window, the
    // wallpaper) change nothing it finds.
    for (const xcb_atom_t read : {a.netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}, a.windowType,
                                  a.frameExtents, a.wmState, a.supportingWmCheck}) {
        if (e->atom == read) {
            ++revision_;
            return;
        }
    }
}

void XcbWindowSystem::TrackActivationRequest(const xcb_client_message_event_t* e) {
    // A taskbar (or wmctrl) asks the manager to activate a window: one out of sight is followed
    // to its screen.
    const auto frame = frames_.find(e->window);
    if (e->type != x_.Atoms().activeWindow || frame == frames_.end() || IsOwn(e->window) ||
        x_.ActivatedByUs(e->window)) {
        return;
    }
    const ActivationWatch::Known k = KnownOf(frame->second);
    const Rect& r = k.place;
    if (k.hidden || r.right <= 0 || r.bottom <= 0 || r.left >= censusWidth_ ||
        r.top >= censusHeight_) {
        activation_.NoteRequest(e->window, k);
    }
}

void XcbWindowSystem::ReadClientLists(const xcb_get_property_reply_t* stacking,
                                      const xcb_get_property_reply_t* plain) {
    clientLists_[0] = WindowsIn(stacking);
    clientLists_[1] = WindowsIn(plain);
    for (std::vector<xcb_window_t>& list : clientLists_) {
        std::erase(list, own_);
    }
}

void XcbWindowSystem::ReadEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_.Get())) {
        if (event->response_type == 0) {
            x_.HandleError(reinterpret_cast<xcb_generic_error_t*>(event));
        } else {
            // Only the root and the windows a census read send events here.
            TrackEvent(event);
            starts_.HandleEvent(event);
        }
        std::free(event);
    }
}

void XcbWindowSystem::ProcessEvents() {
    if (!Connected()) {
        return;
    }
    ReadEvents();
    starts_.ReapChildren();
    starts_.Update();
    SendMoves();
    x_.Flush();
    activation_.Report(hider_.HidingDesktop(), [this](xcb_window_t window) {
        const WindowInfo wi = FetchOne(window, 4);
        return wi.exists ? std::optional<Rect>(wi.real) : std::nullopt;
    });
}

ActivationWatch::KnownWindows XcbWindowSystem::KnownWindows() const {
    ActivationWatch::KnownWindows known;
    for (const auto& [window, p] : frames_) {
        known[window] = KnownOf(p);
    }
    return known;
}

std::optional<std::uint64_t> XcbWindowSystem::CensusRevision() {
    if (!Connected()) {
        return std::nullopt;
    }
    ProcessEvents();
    if (clientListsWritten_) {
        clientListsWritten_ = false;
        xcb_connection_t* c = x_.Get();
        const XcbAtoms& atoms = x_.Atoms();
        const auto stacking = xcb_get_property(c, 0, x_.Root(), atoms.clientListStacking,
                                               XCB_ATOM_WINDOW, 0, 1u << 20);
        const auto plain =
            xcb_get_property(c, 0, x_.Root(), atoms.clientList, XCB_ATOM_WINDOW, 0, 1u << 20);
        const auto s = x_.Await(xcb_get_property_reply, stacking);
        const auto p = x_.Await(xcb_get_property_reply, plain);
        const std::vector<xcb_window_t> before[2] = {clientLists_[0], clientLists_[1]};
        ReadClientLists(s.get(), p.get());
        if (clientLists_[0] != before[0] || clientLists_[1] != before[1]) {
            ++revision_;
        }
        x_.CheckConnection();
    }
    // A move whose result is due to be judged needs a census even on a quiet desktop: only a
    // census judges it, and a move that a manager refused sends the window to a desktop then.
    const auto now = std::chrono::steady_clock::now();
    if (sentMoves_.AnyDue(now)) {
        ++revision_;
    }
    return revision_;
}
}  // namespace tav
