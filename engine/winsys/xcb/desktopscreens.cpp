// The nine screens as the window manager's desktops.
#include "engine/winsys/xcb/desktopscreens.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "engine/desktopplane.h"

namespace tav {

namespace {

constexpr std::uint32_t kScreens = 9;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;
// The manager answers a change of the number of desktops and of the one shown within a few
// tens of milliseconds; these bound the waits where one does not.
constexpr auto kAnswerWithin = std::chrono::milliseconds(1500);
constexpr auto kPollEvery = std::chrono::milliseconds(5);
// How much longer a change of the number of desktops may take per managed window.
constexpr auto kAnswerPerWindow = std::chrono::milliseconds(15);
// _NET_DESKTOP_LAYOUT: rows of three, three rows, from the top left.
constexpr std::uint32_t kLayout[] = {0 /* horizontal */, 3, 3, 0 /* top left */};
// The record: keeper, manager, count, current, has layout, four layout values, has names.
constexpr std::uint32_t kRecordValues = 10;
constexpr std::uint32_t kMostDesktops = 1024;

}  // namespace

void DesktopScreens::Intern() {
    if (interned_ || !x_.Connected()) {
        return;
    }
    interned_ = true;
    const char* names[] = {"_TAVRINTH_USER_DESKTOPS", "_TAVRINTH_USER_DESKTOP_NAMES",
                           "_TAVRINTH_USER_DESKTOP",  "_NET_WM_STATE_HIDDEN",
                           "_NET_DESKTOP_LAYOUT",     "_NET_DESKTOP_NAMES"};
    xcb_atom_t* targets[] = {&atoms_.record, &atoms_.recordNames, &atoms_.userDesktop,
                             &atoms_.hidden, &atoms_.layout,      &atoms_.names};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        cookies[i] = xcb_intern_atom(x_.Get(), 0,
                                     static_cast<uint16_t>(std::string(names[i]).size()), names[i]);
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto r = x_.Await(xcb_intern_atom_reply, cookies[i]);
        *targets[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
}

void DesktopScreens::SendMessage(xcb_window_t window, xcb_atom_t type,
                                 std::initializer_list<std::uint32_t> data) {
    x_.SendRootMessage(window, type, data);
}

std::optional<std::uint32_t> DesktopScreens::RootCardinal(xcb_atom_t atom) {
    return x_.RootCardinal(atom);
}

std::optional<std::uint32_t> DesktopScreens::WindowDesktopNow(xcb_window_t window) {
    const auto r = x_.Await(
        xcb_get_property_reply,
        xcb_get_property(x_.Get(), 0, window, x_.Atoms().wmDesktop, XCB_ATOM_CARDINAL, 0, 1));
    if (!r || xcb_get_property_value_length(r.get()) != 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

bool DesktopScreens::WaitFor(const std::function<bool()>& holds, std::chrono::milliseconds more) {
    const auto until = std::chrono::steady_clock::now() + kAnswerWithin + more;
    while (!holds()) {
        if (!x_.Connected() || std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return true;
}

std::vector<xcb_window_t> DesktopScreens::ClientList() {
    const auto r = x_.Await(xcb_get_property_reply,
                            xcb_get_property(x_.Get(), 0, x_.Root(), x_.Atoms().clientListStacking,
                                             XCB_ATOM_WINDOW, 0, 1u << 20));
    if (!r || r->format != 32) {
        return {};
    }
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    return {v, v + xcb_get_property_value_length(r.get()) / 4};  // bottom to top
}

DesktopScreens::Cookies DesktopScreens::Ask(xcb_window_t window) {
    if (!wanted_) {
        return {};
    }
    Intern();
    xcb_connection_t* c = x_.Get();
    return Cookies{true,
                   xcb_get_property(c, 0, window, x_.Atoms().wmDesktop, XCB_ATOM_CARDINAL, 0, 1),
                   xcb_get_property(c, 0, window, atoms_.userDesktop, XCB_ATOM_CARDINAL, 0, 1),
                   xcb_get_property(c, 0, window, x_.Atoms().netWmState, XCB_ATOM_ATOM, 0, 32)};
}

DesktopScreens::WindowDesktop DesktopScreens::Read(const Cookies& cookies) {
    WindowDesktop d;
    if (!cookies.asked) {
        return d;
    }
    const auto desktop = x_.Await(xcb_get_property_reply, cookies.desktop);
    const auto user = x_.Await(xcb_get_property_reply, cookies.user);
    const auto state = x_.Await(xcb_get_property_reply, cookies.state);
    if (desktop && xcb_get_property_value_length(desktop.get()) == 4) {
        d.desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(desktop.get()));
    }
    d.user = user && xcb_get_property_value_length(user.get()) == 4;
    if (state && state->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        const int n = xcb_get_property_value_length(state.get()) / 4;
        d.minimized = std::find(v, v + n, atoms_.hidden) != v + n;
    }
    return d;
}

void DesktopScreens::Record(const std::optional<UserDesktops>& user) {
    Intern();
    if (!user) {
        xcb_delete_property(x_.Get(), x_.Root(), atoms_.record);
        xcb_delete_property(x_.Get(), x_.Root(), atoms_.recordNames);
        return;
    }
    std::uint32_t values[kRecordValues] = {keeper_(), user->manager, user->count, user->current,
                                           user->layout ? 1u : 0u};
    if (user->layout) {
        for (std::size_t i = 0; i < 4 && i < user->layout->size(); ++i) {
            values[5 + i] = (*user->layout)[i];
        }
    }
    values[9] = user->names ? 1u : 0u;
    // The names first: whoever finds the record finds them too.
    if (user->names) {
        xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.recordNames,
                            x_.Atoms().utf8String, 8,
                            static_cast<std::uint32_t>(user->names->size()), user->names->data());
    }
    xcb_change_property(x_.Get(), XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.record,
                        XCB_ATOM_CARDINAL, 32, kRecordValues, values);
}

std::optional<DesktopScreens::Kept> DesktopScreens::ReadRecord() {
    Intern();
    if (!x_.Connected()) {
        return std::nullopt;
    }
    xcb_connection_t* c = x_.Get();
    const auto record =
        xcb_get_property(c, 0, x_.Root(), atoms_.record, XCB_ATOM_ANY, 0, kRecordValues);
    const auto names =
        xcb_get_property(c, 0, x_.Root(), atoms_.recordNames, XCB_ATOM_ANY, 0, 1u << 16);
    const auto r = x_.Await(xcb_get_property_reply, record);
    const auto n = x_.Await(xcb_get_property_reply, names);
    if (!r || r->type != XCB_ATOM_CARDINAL || r->format != 32 || r->bytes_after != 0 ||
        xcb_get_property_value_length(r.get()) != 4 * kRecordValues) {
        return std::nullopt;
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    if (v[2] == 0 || v[2] > kMostDesktops || v[3] >= v[2] || v[4] > 1 || v[9] > 1) {
        return std::nullopt;  // no count a manager of the user's had
    }
    Kept kept;
    kept.keeper = v[0];
    kept.user.manager = v[1];
    kept.user.count = v[2];
    kept.user.current = v[3];
    if (v[4] == 1) {
        kept.user.layout = std::vector<std::uint32_t>(v + 5, v + 9);
    }
    if (v[9] == 1 && n && n->format == 8) {
        kept.user.names =
            std::string(static_cast<const char*>(xcb_get_property_value(n.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(n.get())));
    }
    return kept;
}

bool DesktopScreens::Start(const std::vector<xcb_window_t>& clients, xcb_window_t own) {
    if (!wanted_ || active_ || tried_ || x_.Manager() == 0 || !x_.Connected()) {
        return active_;
    }
    tried_ = true;
    Intern();
    const XcbAtoms& a = x_.Atoms();
    xcb_connection_t* c = x_.Get();
    const auto count = RootCardinal(a.numberOfDesktops);
    const auto current = RootCardinal(a.currentDesktop);
    if (!count || !current || *count == 0 || *current >= *count) {
        std::fprintf(stderr,
                     "tavrinth: the window manager publishes no desktops; windows of other "
                     "screens are hidden as without hide=desktops\n");
        return false;
    }
    user_ = UserDesktops{x_.Manager(), *count, *current, std::nullopt, std::nullopt};
    ReadUsersLayoutAndNames();
    // Recorded before anything is asked of the manager: whenever the program dies from now on,
    // whoever puts things right knows what was the user's.
    Record(user_);
    if (*count != kScreens) {
        SendMessage(x_.Root(), a.numberOfDesktops, {kScreens});
        x_.Flush();
        // A manager goes through its windows for a new number of desktops: openbox took 5.2 s
        // with 1000 windows (on a loaded machine), and the program gave up at 1.5 s.
        if (!WaitFor([&] { return RootCardinal(a.numberOfDesktops) == kScreens; },
                     kAnswerPerWindow * static_cast<int>(clients.size()))) {
            SendMessage(x_.Root(), a.numberOfDesktops, {*count});
            Record(std::nullopt);
            x_.Flush();
            std::fprintf(stderr,
                         "tavrinth: the window manager did not take nine desktops; windows of "
                         "other screens are hidden as without hide=desktops\n");
            return false;
        }
    }
    active_ = true;
    shown_ = 5;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.layout, XCB_ATOM_CARDINAL, 32,
                        4, kLayout);
    NameTheScreens();
    // The windows of the desktop shown are home's; those of the user's other desktops stay the
    // user's, iconified meanwhile (their desktop may be a screen's, or may go) and out of the
    // census. Home's go by every desktop: shown on all of them while home's desktop comes up,
    // they are never unmapped (a toolkit withdraws a transient dialog whose main window is, and
    // maps it anew later, on top), and the display does not flicker.
    std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> asked;
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (*it != own) {
            asked.emplace_back(*it,
                               xcb_get_property(c, 0, *it, a.wmDesktop, XCB_ATOM_CARDINAL, 0, 1));
        }
    }
    std::vector<xcb_window_t> home;
    for (const auto& [window, cookie] : asked) {
        const auto r = x_.Await(xcb_get_property_reply, cookie);
        if (!r || xcb_get_property_value_length(r.get()) != 4) {
            continue;
        }
        const std::uint32_t d = *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        if (d == kAllDesktops) {
            continue;  // a home window that no switch moves
        }
        if (d == *current) {
            if (d != kHomeDesktop) {
                SendMessage(window, a.wmDesktop, {kAllDesktops, 2});
                home.push_back(window);
            }
            continue;
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms_.userDesktop, XCB_ATOM_CARDINAL,
                            32, 1, &d);
        SendMessage(window, a.wmChangeState, {XCB_ICCCM_WM_STATE_ICONIC});
    }
    SetOwnWindow(own);
    x_.Flush();
    if (!home.empty()) {
        WaitFor([&] { return WindowDesktopNow(home.back()) == kAllDesktops; });
    }
    SendMessage(x_.Root(), a.currentDesktop, {static_cast<std::uint32_t>(kHomeDesktop), 0});
    for (const xcb_window_t window : home) {
        SendMessage(window, a.wmDesktop, {static_cast<std::uint32_t>(kHomeDesktop), 2});
    }
    x_.Flush();
    // The first census sees home's windows on home's desktop.
    WaitFor([&] {
        return RootCardinal(a.currentDesktop) == static_cast<std::uint32_t>(kHomeDesktop) &&
               (home.empty() ||
                WindowDesktopNow(home.back()) == static_cast<std::uint32_t>(kHomeDesktop));
    });
    currentRead_ = false;
    std::fprintf(stderr,
                 "tavrinth: the nine screens are the window manager's nine desktops; the user's "
                 "%u desktop(s) come back when the pager closes\n",
                 *count);
    return true;
}

void DesktopScreens::ReadUsersLayoutAndNames() {
    xcb_connection_t* c = x_.Get();
    const xcb_atom_t utf8 = x_.Atoms().utf8String;
    const auto layout =
        x_.Await(xcb_get_property_reply,
                 xcb_get_property(c, 0, x_.Root(), atoms_.layout, XCB_ATOM_CARDINAL, 0, 4));
    const auto names = x_.Await(xcb_get_property_reply,
                                xcb_get_property(c, 0, x_.Root(), atoms_.names, utf8, 0, 1u << 16));
    if (layout && layout->format == 32 && xcb_get_property_value_length(layout.get()) >= 12) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(layout.get()));
        user_.layout =
            std::vector<std::uint32_t>(v, v + xcb_get_property_value_length(layout.get()) / 4);
        user_.layout->resize(4, 0);
    }
    if (names && names->format == 8 && names->type == utf8) {
        user_.names =
            std::string(static_cast<const char*>(xcb_get_property_value(names.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(names.get())));
    }
}

void DesktopScreens::NameTheScreens() {
    std::string names;
    for (std::uint32_t k = 1; k <= kScreens; ++k) {
        names += "Screen " + std::to_string(k);
        names.push_back('\0');
    }
    xcb_connection_t* c = x_.Get();
    const xcb_atom_t utf8 = x_.Atoms().utf8String;
    auto named = [&] {
        const auto r = x_.Await(xcb_get_property_reply,
                                xcb_get_property(c, 0, x_.Root(), atoms_.names, utf8, 0, 1u << 16));
        return r && r->format == 8 &&
               std::string_view(static_cast<const char*>(xcb_get_property_value(r.get())),
                                static_cast<std::size_t>(xcb_get_property_value_length(r.get()))) ==
                   names;
    };
    // A manager may write names of its own just after it has changed the number of desktops
    // (openbox does, "desktop 1" ..): the names are written again once it has.
    for (int attempt = 0; attempt < 3; ++attempt) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.names, utf8, 8,
                            static_cast<std::uint32_t>(names.size()), names.data());
        x_.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (named()) {
            return;
        }
    }
}

void DesktopScreens::ManagerChanged() {
    // Another manager has its own desktops; what was the user's is given back to nobody.
    if (active_) {
        Record(std::nullopt);
    }
    active_ = false;
    tried_ = false;
    known_.clear();
    pending_.clear();
}

void DesktopScreens::SetOwnWindow(xcb_window_t window) {
    own_ = window;
    if (active_ && window != 0) {
        SendMessage(window, x_.Atoms().wmDesktop, {kAllDesktops, 2});
    }
}

void DesktopScreens::View(xcb_window_t window, const WindowDesktop& d, int W, int H, Rect& rect,
                          bool& viewable) {
    if (!wanted_) {
        return;
    }
    known_[window] = d;
    if (!active_ || d.user || !d.desktop || *d.desktop >= kScreens) {
        return;
    }
    rect = PlaneRectOnDesktop(static_cast<int>(*d.desktop), rect, shown_, W, H);
    // The manager unmaps the windows of the desktops not shown: counted all the same, as moved
    // windows are, unless minimized.
    viewable = viewable || !d.minimized;
}

std::optional<bool> DesktopScreens::Iconic(const WindowDesktop& d) const {
    if (!active_ || !d.desktop || *d.desktop >= kScreens) {
        return std::nullopt;
    }
    return d.minimized;
}

bool DesktopScreens::ShowScreen(int screen) {
    if (!active_ || screen < 1 || screen > static_cast<int>(kScreens)) {
        return false;
    }
    shown_ = screen;
    const auto desktop = static_cast<std::uint32_t>(screen - 1);
    pending_.push_back(desktop);
    SendMessage(x_.Root(), x_.Atoms().currentDesktop, {desktop, 0});
    x_.Flush();
    return true;
}

int DesktopScreens::DesktopShownScreen() {
    if (!active_) {
        return 0;
    }
    if (!currentRead_) {
        currentRead_ = true;
        const auto current = RootCardinal(x_.Atoms().currentDesktop);
        if (current && *current < kScreens) {
            const auto asked = std::find(pending_.begin(), pending_.end(), *current);
            if (asked != pending_.end()) {
                // One the pager asked for: later ones are still on their way.
                pending_.erase(pending_.begin(), asked + 1);
                reported_ = pending_.empty() ? static_cast<int>(*current) + 1 : shown_;
            } else {
                pending_.clear();
                reported_ = static_cast<int>(*current) + 1;
            }
        }
    }
    return reported_;
}

void DesktopScreens::Move(xcb_window_t window, const Rect& target, const Rect& real, bool maximized,
                          int W, int H, const std::function<void(const Rect&)>& move) {
    WindowDesktop& d = known_[window];
    if (!d.desktop) {
        d.desktop = WindowDesktopNow(window);
    }
    if (d.user || !d.desktop || *d.desktop == kAllDesktops) {
        return;  // the user's, or on every desktop: never moved
    }
    const std::optional<DesktopPlace> at = DesktopPlaceOf(target, shown_, W, H);
    if (!at) {
        move(target);  // out of the layout: where it is asked to be, on its desktop
        return;
    }
    const auto desktop = static_cast<std::uint32_t>(at->desktop);
    if (*d.desktop != desktop) {
        changes_.emplace_back(window, desktop);
        d.desktop = desktop;
    }
    // A maximized window's place is the manager's.
    if (!(at->place == real) && !maximized) {
        move(at->place);
    }
}

void DesktopScreens::SendDesktopChanges(const std::function<int(xcb_window_t)>& depth) {
    if (changes_.empty()) {
        return;
    }
    // The last request of a window is the one that counts.
    std::unordered_map<xcb_window_t, std::uint32_t> last;
    std::vector<xcb_window_t> order;
    for (const auto& [window, desktop] : changes_) {
        if (last.insert_or_assign(window, desktop).second) {
            order.push_back(window);
        }
    }
    changes_.clear();
    std::stable_sort(order.begin(), order.end(),
                     [&](xcb_window_t a, xcb_window_t b) { return depth(a) > depth(b); });
    if (!x_.Connected()) {
        return;
    }
    for (const xcb_window_t window : order) {
        SendMessage(window, x_.Atoms().wmDesktop, {last[window], 2});
    }
}

bool DesktopScreens::Adopt(const UserDesktops& user) {
    if (!x_.Connected() || x_.Manager() == 0 || x_.Manager() != user.manager) {
        return false;
    }
    wanted_ = true;
    active_ = true;
    tried_ = true;
    user_ = user;
    const auto current = RootCardinal(x_.Atoms().currentDesktop);
    shown_ = current && *current < kScreens ? static_cast<int>(*current) + 1 : 5;
    Record(user_);
    return true;
}

void DesktopScreens::GiveBack() {
    if (!active_ || !x_.Connected()) {
        return;
    }
    const XcbAtoms& a = x_.Atoms();
    xcb_connection_t* c = x_.Get();
    const std::uint32_t home = user_.current;
    // Everything on the shown desktop has been gathered there at its place: onto the user's own
    // desktop, from the bottom of the stacking up; the user's other windows are put back after
    // their desktops are.
    const std::vector<xcb_window_t> clients = ClientList();
    struct Found {
        xcb_window_t window;
        xcb_get_property_cookie_t desktop, user;
    };
    std::vector<Found> found;
    found.reserve(clients.size());
    for (const xcb_window_t w : clients) {
        found.push_back({w, xcb_get_property(c, 0, w, a.wmDesktop, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, w, atoms_.userDesktop, XCB_ATOM_CARDINAL, 0, 1)});
    }
    std::vector<std::pair<xcb_window_t, std::uint32_t>> users;
    std::vector<xcb_window_t> gathered;
    for (const Found& f : found) {
        const auto d = x_.Await(xcb_get_property_reply, f.desktop);
        const auto u = x_.Await(xcb_get_property_reply, f.user);
        if (u && xcb_get_property_value_length(u.get()) == 4) {
            users.emplace_back(f.window,
                               *static_cast<const std::uint32_t*>(xcb_get_property_value(u.get())));
            continue;
        }
        if (!d || xcb_get_property_value_length(d.get()) != 4 || f.window == own_) {
            continue;
        }
        const std::uint32_t desktop =
            *static_cast<const std::uint32_t*>(xcb_get_property_value(d.get()));
        if (desktop != kAllDesktops && desktop != home) {
            // By every desktop, as at the start: never unmapped on the way.
            SendMessage(f.window, a.wmDesktop, {kAllDesktops, 2});
            gathered.push_back(f.window);
        }
    }
    x_.Flush();
    if (!gathered.empty()) {
        WaitFor([&] { return WindowDesktopNow(gathered.back()) == kAllDesktops; });
    }
    SendMessage(x_.Root(), a.currentDesktop, {home, 0});
    for (const xcb_window_t window : gathered) {
        SendMessage(window, a.wmDesktop, {home, 2});
    }
    if (user_.count != kScreens) {
        SendMessage(x_.Root(), a.numberOfDesktops, {user_.count});
    }
    if (user_.layout) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.layout, XCB_ATOM_CARDINAL,
                            32, 4, user_.layout->data());
    } else {
        xcb_delete_property(c, x_.Root(), atoms_.layout);
    }
    if (user_.names) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.names, a.utf8String, 8,
                            static_cast<std::uint32_t>(user_.names->size()), user_.names->data());
    } else {
        xcb_delete_property(c, x_.Root(), atoms_.names);
    }
    x_.Flush();
    WaitFor([&] {
        return RootCardinal(a.numberOfDesktops) == user_.count &&
               RootCardinal(a.currentDesktop) == home;
    });
    for (const auto& [window, desktop] : users) {
        xcb_delete_property(c, window, atoms_.userDesktop);
        SendMessage(window, a.wmDesktop, {desktop < user_.count ? desktop : home, 2});
        xcb_map_window(c, window);  // out of its icon
    }
    if (user_.names) {
        // Some managers write their own names when the number changes.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_.Root(), atoms_.names, a.utf8String, 8,
                            static_cast<std::uint32_t>(user_.names->size()), user_.names->data());
    }
    Record(std::nullopt);
    active_ = false;
    x_.Flush();
}

}  // namespace tav
