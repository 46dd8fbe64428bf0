// Noticing the manager's activations and its showing of the hiding desktop.
#include "engine/winsys/xcb/activationwatch.h"

#include <xcb/xcb_icccm.h>

#include <thread>

#include "engine/winsys/xcb/xcbconnection.h"

namespace tav {

namespace {

// The pager's own moves make the manager pass the focus on for a while (it carries them out on
// its own time, a batch of 1000 windows in about a second).
constexpr auto kOwnMoveEchoes = std::chrono::milliseconds(1000);
// How long after showing a desktop a manager may take to activate the window it showed it for
// (openbox: a few milliseconds), and to show the desktop asked for.
constexpr auto kActivationFollows = std::chrono::milliseconds(300);
constexpr auto kDesktopShownWithin = std::chrono::milliseconds(1500);
constexpr auto kPollEvery = std::chrono::milliseconds(5);
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;

}  // namespace

void ActivationWatch::SetHandler(std::function<void(const ManagerActivation&)> handler) {
    handler_ = std::move(handler);
    changed_ = false;
    before_.reset();
    if (handler_ && x_.Connected()) {
        last_ = Read();
        if (last_.desktop) {
            usersDesktop_ = *last_.desktop;
        }
    }
}

ActivationWatch::State ActivationWatch::Read() {
    xcb_connection_t* c = x_.Get();
    const XcbAtoms& a = x_.Atoms();
    const auto active = xcb_get_property(c, 0, x_.Root(), a.activeWindow, XCB_ATOM_WINDOW, 0, 1);
    const auto desktop =
        xcb_get_property(c, 0, x_.Root(), a.currentDesktop, XCB_ATOM_CARDINAL, 0, 1);
    State s;
    if (const auto r = x_.Await(xcb_get_property_reply, active);
        r && r->format == 32 && xcb_get_property_value_length(r.get()) == 4) {
        s.active = *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    }
    if (const auto r = x_.Await(xcb_get_property_reply, desktop);
        r && r->format == 32 && xcb_get_property_value_length(r.get()) == 4) {
        s.desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    }
    return s;
}

void ActivationWatch::NoteRootProperty(xcb_atom_t atom,
                                       const std::function<KnownWindows()>& known) {
    const XcbAtoms& a = x_.Atoms();
    if (!handler_ || (atom != a.activeWindow && atom != a.currentDesktop)) {
        return;
    }
    changed_ = true;
    if (!before_) {
        before_ = known();
    }
}

void ActivationWatch::NoteRequest(xcb_window_t window, const Known& known) {
    if (handler_) {
        request_ = Request{window, known};
    }
}

void ActivationWatch::Moved(xcb_window_t window) {
    if (handler_) {
        moved_[window] = std::chrono::steady_clock::now();
    }
}

xcb_window_t ActivationWatch::AwaitActivation(xcb_window_t before) {
    const auto until = std::chrono::steady_clock::now() + kActivationFollows;
    State now = Read();
    while ((now.active == 0 || now.active == before) && x_.Connected() &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kPollEvery);
        now = Read();
    }
    return now.active;
}

bool ActivationWatch::SeenNow(xcb_window_t window, const Known& known,
                              std::optional<std::uint32_t> desktop) {
    xcb_connection_t* c = x_.Get();
    const XcbAtoms& a = x_.Atoms();
    if (known.icon) {
        const auto r = x_.Await(xcb_get_property_reply,
                                xcb_get_property(c, 0, window, a.wmState, a.wmState, 0, 1));
        return r && xcb_get_property_value_length(r.get()) >= 4 &&
               *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) ==
                   XCB_ICCCM_WM_STATE_NORMAL;
    }
    const auto r = x_.Await(xcb_get_property_reply,
                            xcb_get_property(c, 0, window, a.wmDesktop, XCB_ATOM_CARDINAL, 0, 1));
    if (!r || xcb_get_property_value_length(r.get()) != 4) {
        return false;
    }
    const std::uint32_t on = *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return on == kAllDesktops || (desktop && on == *desktop);
}

void ActivationWatch::ReportRequest(
    std::optional<std::uint32_t> hidingDesktop,
    const std::function<std::optional<Rect>(xcb_window_t)>& locate) {
    const Request request = *request_;
    request_.reset();
    // Whatever the manager does for the request, this reports it: its property changes too.
    changed_ = false;
    before_.reset();
    const auto until = std::chrono::steady_clock::now() + kActivationFollows;
    State s = Read();
    const auto carriedOut = [&] {
        if (s.active == request.window || (hidingDesktop && s.desktop == hidingDesktop)) {
            return true;
        }
        const std::optional<Rect> now = locate(request.window);
        return !now || !(*now == request.known.real);
    };
    while (!carriedOut() && x_.Connected() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kPollEvery);
        s = Read();
    }
    const bool hidingShown = hidingDesktop && s.desktop == hidingDesktop;
    if (!hidingShown && s.desktop) {
        usersDesktop_ = *s.desktop;
    }
    ManagerActivation report;
    report.window = request.window;
    report.place = request.known.place;
    report.hidingDesktopShown = hidingShown && !hidingShown_;
    hidingShown_ = hidingShown;
    last_ = s;
    handler_(report);
}

void ActivationWatch::Report(std::optional<std::uint32_t> hidingDesktop,
                             const std::function<std::optional<Rect>(xcb_window_t)>& locate) {
    if (!handler_ || !x_.Connected()) {
        return;
    }
    if (request_) {
        ReportRequest(hidingDesktop, locate);
        return;
    }
    if (!changed_) {
        return;
    }
    changed_ = false;
    const KnownWindows known = before_ ? std::move(*before_) : KnownWindows{};
    before_.reset();
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(moved_, [&](const auto& m) { return now - m.second > kOwnMoveEchoes; });

    State s = Read();
    const bool hidingShown = hidingDesktop && s.desktop == hidingDesktop;
    if (!hidingShown && s.desktop) {
        usersDesktop_ = *s.desktop;
    }
    ManagerActivation report;
    report.hidingDesktopShown = hidingShown && !hidingShown_;
    hidingShown_ = hidingShown;
    if (report.hidingDesktopShown) {
        // The desktop is shown first, the window made active there a moment later.
        s.active = AwaitActivation(last_.active);
    }
    const bool activated = s.active != 0 && s.active != last_.active;
    last_ = s;
    if (activated || report.hidingDesktopShown) {
        const auto k = known.find(s.active);
        // Only a hidden window that the manager has shown, of its own accord (a key that cycles
        // the windows of every desktop) or for a request this connection did not hear: a window
        // merely off the display is what managers' focus passes to when the window that had it
        // closes (fluxbox gives it to a parked home window), not what the user asked for.
        if (s.active != 0 && k != known.end() && k->second.hidden && moved_.count(s.active) == 0 &&
            !x_.ActivatedByUs(s.active) &&
            (hidingShown || SeenNow(s.active, k->second, s.desktop))) {
            report.window = s.active;
            report.place = k->second.place;
        }
    }
    if (report.window != 0 || report.hidingDesktopShown) {
        handler_(report);
    }
}

void ActivationWatch::ShowUsersDesktop(std::optional<std::uint32_t> hidingDesktop) {
    if (!hidingDesktop || !x_.Connected() || Read().desktop != hidingDesktop) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = x_.Root();
    event.type = x_.Atoms().currentDesktop;
    event.data.data32[0] = usersDesktop_;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x_.Get(), 0, x_.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    x_.Flush();
    const auto until = std::chrono::steady_clock::now() + kDesktopShownWithin;
    while (Read().desktop != usersDesktop_ && x_.Connected() &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kPollEvery);
    }
    hidingShown_ = false;
}

}  // namespace tav
