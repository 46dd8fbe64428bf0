// The X11 window system: the census of windows and their moves over xcb.
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/posix/settingsfolder.h"
#include "engine/shortstring.h"
#include "engine/winsys/xcb/workarea.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

namespace {

// How long after a batch of moves the event loop need not wait on the connection (see
// ReadLaterFor): about the time 1000 windows take to land under a manager, and the refresh's
// period, whose tick reads what has arrived by then.
constexpr auto kReadLaterAfterMoves = std::chrono::milliseconds(1000);
// Only after a batch of at least this many moves: a few windows' notifications cost the server
// little, and a small switch keeps the timing managers have been measured with.
constexpr std::size_t kReadLaterBatch = 100;

// WM_NORMAL_HINTS as ICCCM defines it: flags, then 17 numbers, win_gravity the last.
constexpr uint32_t kSizeHintsLongs = 18;

// The windows a WINDOW-list property holds (none for a missing property).
std::vector<xcb_window_t> WindowsIn(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* v = static_cast<const xcb_window_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
    return {v, v + xcb_get_property_value_length(reply) / 4};
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// What the activation watch needs of a window.
ActivationWatch::Known KnownOf(const Placement& p) {
    return {p.state.hidden ? p.state.place : p.real, p.real, p.state.hidden,
            p.state.hidden && p.state.iconified};
}

}  // namespace

XcbWindowSystem::XcbWindowSystem(const char* displayName) : x_(displayName) {
    censusWidth_ = x_.InitialWidth();
    censusHeight_ = x_.InitialHeight();
    // Before any census reads: whatever changes after that is heard of.
    x_.WantRootEvents(XcbConnection::RootEventUser::Census, XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                                                XCB_EVENT_MASK_PROPERTY_CHANGE);
    monitors_.Watch();
    hider_.SetLocator([this](xcb_window_t window) -> std::optional<Rect> {
        const WindowInfo wi = FetchOne(window, 4);
        return wi.exists ? std::optional<Rect>(wi.real) : std::nullopt;
    });
    hider_.SetMoveQueue(
        [this](xcb_window_t window, const Rect& target, const Placement& p) {
            queuedMoves_.push_back(QueuedMove{window, target, p});
        },
        [this] { SendMoves(); });
}

XcbWindowSystem::~XcbWindowSystem() {
    SendMoves();
    // The user's desktops back once the close has gathered every window onto the shown one.
    screens_.GiveBack();
    // The desktop added for hiding goes after the close has gathered every window from it.
    // Here rather than in the hider's own destructor: the maximized windows are checked after
    // the removal through this object's reads, whose members are gone by then.
    hider_.RemoveAddedDesktop();
    x_.Flush();
}

void XcbWindowSystem::Flush() {
    SendMoves();
    x_.Flush();
}

std::chrono::milliseconds XcbWindowSystem::ReadLaterFor() const {
    if (starts_.Watching() || !Connected() ||
        movesSent_ == std::chrono::steady_clock::time_point{}) {
        return std::chrono::milliseconds(0);
    }
    const auto left = movesSent_ + kReadLaterAfterMoves - std::chrono::steady_clock::now();
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(left));
}

void XcbWindowSystem::Sync() {
    SendMoves();
    x_.RoundTrip();
    ProcessEvents();
}

void XcbWindowSystem::Note(const xcb_generic_event_t* event) {
    if (monitors_.Note(event)) {
        return;  // nothing a census reads
    }
    const xcb_window_t root = x_.Root();
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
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
            if (e->window != root && e->atom == a.wmDesktop && screens_.Wanted()) {
                // Where a window lies in the plane, with the screens on desktops.
                known_.erase(e->window);
                ++revision_;
                return;
            }
            if (e->window == root && (e->atom == a.clientList || e->atom == a.clientListStacking)) {
                // Read and compared at the next CensusRevision: a raise of the own window
                // rewrites them without changing anything a census finds.
                clientListsWritten_ = true;
                return;
            }
            if (e->window != root) {
                for (const xcb_atom_t kept :
                     {a.windowType, a.netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}, a.frameExtents,
                      xcb_atom_t{XCB_ATOM_WM_NORMAL_HINTS}, a.tavrinthPlace, a.netWmState,
                      a.tavrinthMaximized}) {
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
            return;
        }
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
        case XCB_CLIENT_MESSAGE: {
            // A taskbar (or wmctrl) asks the manager to activate a window: one out of sight is
            // followed to its screen.
            const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
            const auto frame = frames_.find(e->window);
            if (e->type == x_.Atoms().activeWindow && frame != frames_.end() && !IsOwn(e->window) &&
                !x_.ActivatedByUs(e->window)) {
                const ActivationWatch::Known k = KnownOf(frame->second);
                const Rect& r = k.place;
                if (k.hidden || r.right <= 0 || r.bottom <= 0 || r.left >= censusWidth_ ||
                    r.top >= censusHeight_) {
                    activation_.NoteRequest(e->window, k);
                }
            }
            ++revision_;
            return;
        }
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

void XcbWindowSystem::Forget(xcb_window_t window) {
    keeper_.Forget(window);
    watched_.erase(window);
    known_.erase(window);
    knownWmState_.erase(window);
}

bool XcbWindowSystem::IsOwn(xcb_window_t window) const {
    if (own_ == 0) {
        return false;
    }
    if (window == own_ || window == ownTop_) {
        return true;
    }
    // Its frame as the last census found it, before the stacking was first asked about.
    const auto frame = frameOf_.find(own_);
    return frame != frameOf_.end() && frame->second == window;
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
            Note(event);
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

// ---- the census ----------------------------------------------------------------------------

bool XcbWindowSystem::HoldsTitle(const KnownProperties& k, uint32_t titleLongs) {
    // A longer read would find more of a name that was cut.
    return !k.nameCut || k.nameBytes.size() >= std::size_t{titleLongs} * 4;
}

void XcbWindowSystem::TitleFrom(const KnownProperties& k, uint32_t titleLongs, WindowInfo& wi) {
    const std::size_t room = std::size_t{titleLongs} * 4;
    wi.hasTitle = k.name != KnownProperties::Name::None;
    wi.titleCut = k.nameCut || k.nameBytes.size() > room;
    const std::string_view raw = std::string_view(k.nameBytes).substr(0, room);
    // STRING is Latin-1; other encodings (compound text) pass through as bytes.
    wi.title = k.name == KnownProperties::Name::Latin1 ? Latin1ToUtf8(raw) : std::string(raw);
}

std::vector<XcbWindowSystem::WindowInfo> XcbWindowSystem::Fetch(
    const std::vector<WindowHandle>& windows, int titleBytes, bool framesFresh) {
    // The answers must tell where the moves asked for so far have put the windows.
    SendMoves();
    const std::size_t n = windows.size();
    std::vector<WindowInfo> info(n);
    if (!Connected() || n == 0) {
        return info;
    }
    // Changes heard of so far take their windows' properties out of known_.
    ReadEvents();
    xcb_connection_t* c = x_.Get();
    const XcbAtoms& atoms = x_.Atoms();
    const uint32_t titleLongs = static_cast<uint32_t>(std::max(titleBytes, 4) + 3) / 4;
    struct PropertyCookies {
        xcb_get_property_cookie_t type, name, extents, hints;
        Hider::Cookies hiding;
        DesktopScreens::Cookies desk;
    };
    struct Cookies {
        xcb_get_geometry_cookie_t geometry;
        std::optional<xcb_translate_coordinates_cookie_t> origin;
        xcb_get_window_attributes_cookie_t attributes;
        std::optional<PropertyCookies> properties;
    };
    auto askProperties = [&](xcb_window_t w) {
        return PropertyCookies{
            xcb_get_property(c, 0, w, atoms.windowType, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(c, 0, w, atoms.netWmName, atoms.utf8String, 0, titleLongs),
            xcb_get_property(c, 0, w, atoms.frameExtents, XCB_ATOM_CARDINAL, 0, 4),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0,
                             kSizeHintsLongs),
            hider_.Ask(w),
            screens_.Ask(w)};
    };
    // An error (a window that vanished meanwhile) is handed on and gives no reply.
    auto await = [this](auto replyFn, auto cookie) { return x_.Await(replyFn, cookie); };
    // Reads what askProperties asked; the name is left out when it is no UTF-8 name.
    auto readOne = [&](const PropertyCookies& k) {
        KnownProperties p;
        const auto type = await(xcb_get_property_reply, k.type);
        const auto name = await(xcb_get_property_reply, k.name);
        const auto extents = await(xcb_get_property_reply, k.extents);
        const auto hints = await(xcb_get_property_reply, k.hints);
        p.hiding = hider_.Read(k.hiding);
        p.desk = screens_.Read(k.desk);
        if (type) {
            const auto* t = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            for (int j = 0; j < xcb_get_property_value_length(type.get()) / 4; ++j) {
                if (t[j] == atoms.typeDesktop || t[j] == atoms.typeDock) {
                    p.shellWindow = true;
                }
            }
        }
        if (name && name->type == atoms.utf8String && name->format == 8) {
            p.name = KnownProperties::Name::Utf8;
            p.nameBytes.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            p.nameCut = name->bytes_after > 0;
        }
        if (extents && xcb_get_property_value_length(extents.get()) == 16) {
            const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
            for (int j = 0; j < 4; ++j) {
                p.extents[j] = static_cast<int>(e[j]);
            }
        }
        if (hints && hints->format == 32 &&
            xcb_get_property_value_length(hints.get()) == 4 * kSizeHintsLongs) {
            const auto* h = static_cast<const uint32_t*>(xcb_get_property_value(hints.get()));
            if ((h[0] & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) != 0 &&
                h[17] >= XCB_GRAVITY_NORTH_WEST && h[17] <= XCB_GRAVITY_STATIC) {
                p.gravity = static_cast<int>(h[17]);
            }
        }
        return p;
    };
    // Reads the properties asked of `which`, then the ICCCM name of those without a UTF-8 one in a
    // batch of its own, and keeps them for the windows that still exist.
    auto readProperties = [&](const std::vector<std::size_t>& which,
                              const std::vector<std::optional<PropertyCookies>>& asked) {
        std::vector<KnownProperties> read(which.size());
        std::vector<std::size_t> unnamed;
        for (std::size_t k = 0; k < which.size(); ++k) {
            read[k] = readOne(*asked[which[k]]);
            if (read[k].name == KnownProperties::Name::None) {
                unnamed.push_back(k);
            }
        }
        std::vector<xcb_get_property_cookie_t> old(unnamed.size());
        for (std::size_t u = 0; u < unnamed.size(); ++u) {
            old[u] = xcb_get_property(c, 0, windows[which[unnamed[u]]], XCB_ATOM_WM_NAME,
                                      XCB_GET_PROPERTY_TYPE_ANY, 0, titleLongs);
        }
        for (std::size_t u = 0; u < unnamed.size(); ++u) {
            const auto r = await(xcb_get_property_reply, old[u]);
            KnownProperties& p = read[unnamed[u]];
            if (!r || r->type == XCB_ATOM_NONE || r->format != 8) {
                continue;
            }
            p.name = r->type == XCB_ATOM_STRING ? KnownProperties::Name::Latin1
                                                : KnownProperties::Name::Other;
            p.nameBytes.assign(static_cast<const char*>(xcb_get_property_value(r.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
            p.nameCut = r->bytes_after > 0;
        }
        for (std::size_t k = 0; k < which.size(); ++k) {
            if (info[which[k]].exists) {
                known_.insert_or_assign(windows[which[k]], std::move(read[k]));
            } else {
                known_.erase(windows[which[k]]);
            }
        }
    };

    std::vector<Cookies> cookies(n);
    std::vector<std::optional<PropertyCookies>> asked(n);
    std::vector<std::size_t> unknown;  // whose properties are read now
    std::vector<bool> atRoot(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const xcb_window_t w = windows[i];
        const auto frame = frameOf_.find(w);
        info[i].framed = frame != frameOf_.end() && frame->second != w;
        atRoot[i] = framesFresh && frame != frameOf_.end() && frame->second == w;
        // Heard of before it is read: a change after these answers comes as an event. The
        // root tells of its children's moves, mapping, end and new parents, so a child of the
        // root, or a client whose frame this census found there, reports only its properties:
        // its own structure events would double every event of a switch (a manager moves the
        // frame and tells the client so in an event of its own). A manager moves, maps and
        // ends a client's frame with the client, and a client leaving its frame comes back to
        // the root.
        const bool rootTells = framesFresh && frame != frameOf_.end();
        const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE |
                               (rootTells ? 0u : uint32_t{XCB_EVENT_MASK_STRUCTURE_NOTIFY});
        const auto [it, added] = watched_.try_emplace(w, watch);
        if (added || (framesFresh && it->second != watch)) {
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &watch);
            it->second = watch;
        }
        if (added) {
            known_.erase(w);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const xcb_window_t w = windows[i];
        cookies[i].geometry = xcb_get_geometry(c, w);
        if (!atRoot[i]) {
            cookies[i].origin = xcb_translate_coordinates(c, w, x_.Root(), 0, 0);
        }
        cookies[i].attributes = xcb_get_window_attributes(c, w);
        const auto k = known_.find(w);
        if (k == known_.end() || !HoldsTitle(k->second, titleLongs)) {
            asked[i] = askProperties(w);
            unknown.push_back(i);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        WindowInfo& wi = info[i];
        const auto geometry = await(xcb_get_geometry_reply, cookies[i].geometry);
        std::optional<xcb_translate_coordinates_reply_t> origin;
        if (cookies[i].origin) {
            if (const auto r = await(xcb_translate_coordinates_reply, *cookies[i].origin)) {
                origin = *r;
            }
        } else if (geometry) {
            // A child of the root: its inside starts within its border.
            origin = xcb_translate_coordinates_reply_t{};
            origin->dst_x = static_cast<int16_t>(geometry->x + geometry->border_width);
            origin->dst_y = static_cast<int16_t>(geometry->y + geometry->border_width);
        }
        const auto attributes = await(xcb_get_window_attributes_reply, cookies[i].attributes);
        if (!geometry || !origin || !attributes) {
            continue;  // vanished meanwhile
        }
        wi.exists = true;
        wi.overrideRedirect = attributes->override_redirect != 0;
        wi.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        wi.border = geometry->border_width;
        wi.client = Rect{origin->dst_x, origin->dst_y, origin->dst_x + geometry->width,
                         origin->dst_y + geometry->height};
    }
    readProperties(unknown, asked);
    // A change made before these answers came has been heard of by now: what known_ gave of
    // such a window is read again, so that the census finds what the server holds.
    ReadEvents();
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < n; ++i) {
        if (info[i].exists && known_.count(windows[i]) == 0) {
            again.push_back(i);
            asked[i] = askProperties(windows[i]);
        }
    }
    readProperties(again, asked);

    for (std::size_t i = 0; i < n; ++i) {
        WindowInfo& wi = info[i];
        const auto k = known_.find(windows[i]);
        if (!wi.exists || k == known_.end()) {
            continue;  // vanished meanwhile
        }
        const KnownProperties& p = k->second;
        TitleFrom(p, titleLongs, wi);
        wi.shellWindow = p.shellWindow;
        std::copy(std::begin(p.extents), std::end(p.extents), std::begin(wi.extents));
        wi.gravity = p.gravity;
        wi.hiding = p.hiding;
        wi.desk = p.desk;
        const int b = wi.border;
        wi.rect = Rect{wi.client.left - b - wi.extents[0], wi.client.top - b - wi.extents[2],
                       wi.client.right + b + wi.extents[1], wi.client.bottom + b + wi.extents[3]};
    }

    // A manager that frames its clients without publishing the frame's size: the frame is the
    // outer rectangle, so that a move of the frame's corner lands exactly.
    std::vector<std::size_t> framed;
    std::vector<xcb_get_geometry_cookie_t> frameCookies;
    for (std::size_t i = 0; i < n; ++i) {
        WindowInfo& wi = info[i];
        if (wi.exists && wi.framed && wi.extents[0] == 0 && wi.extents[1] == 0 &&
            wi.extents[2] == 0 && wi.extents[3] == 0) {
            framed.push_back(i);
            frameCookies.push_back(xcb_get_geometry(c, frameOf_.at(windows[i])));
        }
    }
    for (std::size_t k = 0; k < framed.size(); ++k) {
        const auto g = await(xcb_get_geometry_reply, frameCookies[k]);
        if (g) {
            const int fb = g->border_width;
            info[framed[k]].rect =
                Rect{g->x, g->y, g->x + g->width + 2 * fb, g->y + g->height + 2 * fb};
        }
    }
    for (WindowInfo& wi : info) {
        wi.real = wi.rect;
        if (wi.hiding.hidden) {
            wi.rect = wi.hiding.place;
            wi.viewable = true;  // counted where it lies in the plane
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (info[i].exists) {
            screens_.View(windows[i], info[i].desk, censusWidth_, censusHeight_, info[i].rect,
                          info[i].viewable);
        }
    }
    x_.CheckConnection();
    return info;
}

XcbWindowSystem::WindowInfo XcbWindowSystem::FetchOne(WindowHandle window, int titleBytes) {
    return Fetch({window}, titleBytes).front();
}

void XcbWindowSystem::ReadRootSize() {
    if (!Connected()) {
        return;
    }
    const auto g = x_.Await(xcb_get_geometry_reply, xcb_get_geometry(x_.Get(), x_.Root()));
    if (g) {
        censusWidth_ = g->width;
        censusHeight_ = g->height;
    }
    x_.CheckConnection();
}

void XcbWindowSystem::EnumWindows(const std::function<bool(WindowHandle)>& callback) {
    ProcessEvents();
    if (!Connected()) {
        return;
    }
    keeper_.CensusTaken();
    ++censuses_;
    xcb_connection_t* c = x_.Get();
    const xcb_window_t root = x_.Root();
    const XcbAtoms& atoms = x_.Atoms();
    // First round: who manages the windows, and the root's size.
    const auto rootGeometry = xcb_get_geometry(c, root);
    const auto stacking =
        xcb_get_property(c, 0, root, atoms.clientListStacking, XCB_ATOM_WINDOW, 0, 1u << 20);
    const auto plain = xcb_get_property(c, 0, root, atoms.clientList, XCB_ATOM_WINDOW, 0, 1u << 20);
    const auto tree = xcb_query_tree(c, root);
    const xcb_window_t previousManager = x_.Manager();
    const xcb_window_t manager = x_.ReadManager();
    if (manager != previousManager) {
        managerName_.clear();  // another manager took over
        hider_.ManagerChanged();
        screens_.ManagerChanged();
    }

    const auto g = x_.Await(xcb_get_geometry_reply, rootGeometry);
    if (g) {
        censusWidth_ = g->width;
        censusHeight_ = g->height;
    }
    auto list = x_.Await(xcb_get_property_reply, stacking);
    auto unordered = x_.Await(xcb_get_property_reply, plain);
    ReadClientLists(list.get(), unordered.get());
    clientListsWritten_ = false;
    const auto children = x_.Await(xcb_query_tree_reply, tree);
    // Managers that keep no stacking list still list their clients; the frames order them.
    if (!list || xcb_get_property_value_length(list.get()) == 0) {
        list = std::move(unordered);
    }

    // The root's children run bottom to top; the census wants the topmost first.
    std::vector<WindowHandle> windows;
    std::vector<xcb_window_t> topLevel;
    if (children) {
        const xcb_window_t* v = xcb_query_tree_children(children.get());
        topLevel.assign(v, v + xcb_query_tree_children_length(children.get()));
    }
    if (manager != 0) {
        const std::vector<xcb_window_t> clients = WindowsIn(list.get());
        windows.assign(clients.begin(), clients.end());
        std::reverse(windows.begin(), windows.end());
        OrderByFrames(windows, topLevel);
    } else {
        windows = ClientsInFrames(topLevel);
        std::reverse(windows.begin(), windows.end());
    }

    if (manager != 0 && managerName_.empty()) {
        // Some managers publish their name as Latin-1 STRING instead of UTF-8.
        for (const xcb_atom_t property : {atoms.netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
            const auto name = x_.Await(
                xcb_get_property_reply,
                xcb_get_property(c, 0, manager, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
            if (!name || name->format != 8 || xcb_get_property_value_length(name.get()) == 0) {
                continue;
            }
            const std::string_view raw(
                static_cast<const char*>(xcb_get_property_value(name.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            managerName_ = name->type == XCB_ATOM_STRING ? Latin1ToUtf8(raw) : std::string(raw);
            break;
        }
        if (managerName_.empty()) {
            managerName_ = "an unnamed window manager";
        }
    } else if (manager == 0) {
        managerName_.clear();
    }

    // The nine desktops, asked for once under a manager before its windows are read.
    if (screens_.Wanted() && manager != 0 && !screens_.Active()) {
        screens_.Start(windows, own_);
    }
    // Room for 132 characters of up to four bytes each.
    std::vector<WindowInfo> info = Fetch(windows, 132 * 4, true);
    census_.clear();
    frames_.clear();  // only the windows that exist now
    std::vector<WindowHandle> order;
    order.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        WindowInfo& wi = info[i];
        // The desktop and the panels belong to the desktop shell; menus and tooltips
        // (override-redirect) are no top-level windows of programs.
        if (!wi.exists || wi.shellWindow || (manager == 0 && wi.overrideRedirect)) {
            continue;
        }
        if (screens_.LeavesOut(wi.desk)) {
            continue;  // a window of the user's own desktops
        }
        wi.viewable = hider_.CountAsShown(windows[i], wi.viewable);
        frames_[windows[i]] = PlacementOf(wi);
        census_.emplace(windows[i], std::move(wi));
        order.push_back(windows[i]);
    }
    stacking_.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
        stacking_.emplace(order[i], static_cast<int>(i));
    }
    // Windows gone since are forgotten, so a new window with a reused id is watched anew.
    {
        const std::unordered_set<WindowHandle> listed(windows.begin(), windows.end());
        std::erase_if(watched_,
                      [&listed](const auto& entry) { return listed.count(entry.first) == 0; });
    }
    std::erase_if(known_, [this](const auto& entry) { return watched_.count(entry.first) == 0; });
    std::erase_if(knownWmState_,
                  [this](const auto& entry) { return watched_.count(entry.first) == 0; });
    // A move is judged once its manager has had time to carry it out.
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [window, wi] : census_) {
        sentMoves_.Observe(window, wi.rect, now);
    }
    sentMoves_.JudgeDue(now, [this](WindowHandle w, const Rect& to) { WarnMisplaced(w, to); });
    // A window that the manager has not moved yet lies, for every switch, where it was sent.
    for (auto& [window, wi] : census_) {
        wi.rect = sentMoves_.CountedPlace(window, wi.rect, now);
    }

    // The answers read above hold only while the callback runs; they go however it ends (a
    // full list throws), or later questions would be answered from them.
    struct EndOfCensus {
        XcbWindowSystem& ws;
        ~EndOfCensus() {
            ws.enumerating_ = false;
            ws.census_.clear();
            ws.iconic_.clear();
            ws.iconicRead_ = false;
        }
    } end{*this};
    enumerating_ = true;
    for (WindowHandle w : order) {
        if (!callback(w)) {
            break;
        }
    }
}

void XcbWindowSystem::OrderByFrames(std::vector<WindowHandle>& clients,
                                    const std::vector<std::uint32_t>& topLevel) {
    // Managers do not agree on the direction of their stacking list, so the real stacking
    // decides: each client ranks by the place of its frame (its ancestor below the root)
    // among the root's children. One batch of requests per level of frame nesting.
    std::unordered_map<xcb_window_t, std::size_t> rank;
    for (std::size_t i = 0; i < topLevel.size(); ++i) {
        rank.emplace(topLevel[i], i);
    }
    // A client keeps its frame while it is managed: the frame found last time holds as long
    // as it is still a child of the root (a restarted manager makes new frames).
    std::vector<xcb_window_t> ancestor(clients.begin(), clients.end());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (auto known = frameOf_.find(clients[i]);
            known != frameOf_.end() && rank.count(known->second) != 0) {
            ancestor[i] = known->second;
        }
        if (rank.count(ancestor[i]) == 0) {
            open.push_back(i);
        }
    }
    for (int level = 0; level < 8 && !open.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies(open.size());
        for (std::size_t k = 0; k < open.size(); ++k) {
            cookies[k] = xcb_query_tree(x_.Get(), ancestor[open[k]]);
        }
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k < open.size(); ++k) {
            const auto r = x_.Await(xcb_query_tree_reply, cookies[k]);
            if (!r || r->parent == XCB_WINDOW_NONE || r->parent == x_.Root()) {
                continue;  // gone, or a child of the root that the first answer did not list
            }
            ancestor[open[k]] = r->parent;
            if (rank.count(r->parent) == 0) {
                next.push_back(open[k]);
            }
        }
        open = std::move(next);
    }
    std::vector<std::pair<std::size_t, WindowHandle>> keyed;
    keyed.reserve(clients.size());
    std::unordered_map<WindowHandle, std::uint32_t> frames;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto it = rank.find(ancestor[i]);
        if (it != rank.end()) {
            frames.emplace(clients[i], ancestor[i]);
        }
        keyed.emplace_back(it == rank.end() ? 0 : it->second, clients[i]);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return l.first > r.first; });
    for (std::size_t i = 0; i < clients.size(); ++i) {
        clients[i] = keyed[i].second;
    }
    frameOf_ = std::move(frames);
}

xcb_window_t XcbWindowSystem::TopLevelOf(xcb_window_t window) {
    xcb_window_t top = window;
    for (int level = 0; level < 8; ++level) {
        const auto r = x_.Await(xcb_query_tree_reply, xcb_query_tree(x_.Get(), top));
        if (!r || r->parent == XCB_WINDOW_NONE) {
            return 0;  // gone
        }
        if (r->parent == x_.Root()) {
            return top;
        }
        top = r->parent;
    }
    return 0;
}

void XcbWindowSystem::LearnFrame(WindowHandle window) {
    const xcb_window_t top = TopLevelOf(window);
    if (top != 0 && top != window) {
        frameOf_[window] = top;
    }
}

Placement XcbWindowSystem::PlacementOf(const WindowInfo& wi) {
    Placement p;
    p.left = wi.client.left - wi.real.left;
    p.top = wi.client.top - wi.real.top;
    p.right = wi.real.right - wi.client.right;
    p.bottom = wi.real.bottom - wi.client.bottom;
    p.real = wi.real;
    p.state = wi.hiding;
    p.gravity = wi.gravity;
    p.border = wi.border;
    p.framed = wi.framed;
    return p;
}

std::vector<WindowHandle> XcbWindowSystem::ClientsInFrames(
    const std::vector<xcb_window_t>& topLevel) {
    xcb_connection_t* c = x_.Get();
    const xcb_atom_t wmState = x_.Atoms().wmState;
    auto await = [this](auto replyFn, auto cookie) { return x_.Await(replyFn, cookie); };
    const std::size_t n = topLevel.size();
    // A watched window reports a change of its WM_STATE, so what was read of it holds.
    std::vector<std::optional<xcb_get_property_cookie_t>> states(n);
    std::vector<xcb_get_window_attributes_cookie_t> attributes(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (knownWmState_.count(topLevel[i]) == 0) {
            states[i] = xcb_get_property(c, 0, topLevel[i], wmState, wmState, 0, 1);
        }
        attributes[i] = xcb_get_window_attributes(c, topLevel[i]);
    }
    std::vector<std::size_t> frames;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (std::size_t i = 0; i < n; ++i) {
        bool hasState = false;
        if (states[i]) {
            const auto state = await(xcb_get_property_reply, *states[i]);
            hasState = state && state->type != XCB_ATOM_NONE;
            if (watched_.count(topLevel[i]) != 0) {
                knownWmState_[topLevel[i]] = hasState;
            }
        } else {
            hasState = knownWmState_[topLevel[i]];
        }
        const auto a = await(xcb_get_window_attributes_reply, attributes[i]);
        if (!a) {
            knownWmState_.erase(topLevel[i]);
        }
        // Override-redirect ones too: some managers' frames are (flwm); one that holds no
        // client (a menu, a tooltip) stays its own frame and no census counts it.
        if (!hasState && a && a->map_state == XCB_MAP_STATE_VIEWABLE) {
            frames.push_back(i);
            trees.push_back(xcb_query_tree(c, topLevel[i]));
        }
    }
    // The children of each candidate frame, then their WM_STATE in one batch.
    std::vector<std::pair<std::size_t, xcb_window_t>> kids;
    std::vector<xcb_get_property_cookie_t> kidStates;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const auto tree = await(xcb_query_tree_reply, trees[k]);
        if (!tree) {
            continue;
        }
        const xcb_window_t* v = xcb_query_tree_children(tree.get());
        for (int j = 0; j < xcb_query_tree_children_length(tree.get()); ++j) {
            kids.emplace_back(frames[k], v[j]);
            kidStates.push_back(xcb_get_property(c, 0, v[j], wmState, wmState, 0, 1));
        }
    }
    std::vector<WindowHandle> clients(topLevel.begin(), topLevel.end());
    std::vector<bool> found(n, false);
    frameOf_.clear();
    for (std::size_t k = 0; k < kids.size(); ++k) {
        const auto state = await(xcb_get_property_reply, kidStates[k]);
        const std::size_t i = kids[k].first;
        if (!found[i] && state && state->type != XCB_ATOM_NONE) {
            found[i] = true;
            clients[i] = kids[k].second;
            frameOf_[kids[k].second] = topLevel[i];
        }
    }
    // The others are their own frames, as a manager's census finds a client it left unframed.
    for (std::size_t i = 0; i < n; ++i) {
        if (!found[i]) {
            frameOf_.emplace(topLevel[i], topLevel[i]);
        }
    }
    return clients;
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

int XcbWindowSystem::GetWindowText(WindowHandle window, std::string& text, int bufferSize) {
    text.clear();
    if (bufferSize <= 1) {
        return 0;
    }
    const auto maxChars = static_cast<std::size_t>(bufferSize - 1);
    WindowInfo fetched;
    const WindowInfo* wi = nullptr;
    if (auto it = census_.find(window); enumerating_ && it != census_.end()) {
        wi = &it->second;
        // The census fetched room for 132 characters; a caller asking for more reads again.
        if (wi->titleCut && Utf8Length(wi->title) < maxChars) {
            wi = nullptr;
        }
    }
    if (wi == nullptr) {
        fetched = FetchOne(window, static_cast<int>(std::min<std::size_t>(maxChars, 1u << 16) * 4));
        wi = &fetched;
    }
    if (!wi->exists || !wi->hasTitle) {
        return 0;
    }
    text = Utf8Prefix(wi->title, maxChars);
    return static_cast<int>(Utf8Length(text));
}

bool XcbWindowSystem::GetWindowRect(WindowHandle window, Rect& rect) {
    if (auto it = census_.find(window); enumerating_ && it != census_.end()) {
        rect = it->second.rect;
        return true;
    }
    const WindowInfo wi = FetchOne(window, 4);
    if (!wi.exists) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    sentMoves_.Observe(window, wi.rect, now);
    rect = sentMoves_.CountedPlace(window, wi.rect, now);
    return true;
}

bool XcbWindowSystem::IsWindowVisible(WindowHandle window) {
    if (auto it = census_.find(window); enumerating_ && it != census_.end()) {
        return it->second.viewable;
    }
    const WindowInfo wi = FetchOne(window, 4);
    return wi.exists && wi.viewable;
}

bool XcbWindowSystem::IsIconic(WindowHandle window) {
    if (!Connected()) {
        return false;
    }
    const xcb_atom_t wmState = x_.Atoms().wmState;
    xcb_connection_t* c = x_.Get();
    // A window that closed meanwhile is just not iconic.
    auto iconic = [](const xcb_get_property_reply_t* state) {
        if (state == nullptr || state->format != 32 || xcb_get_property_value_length(state) < 4) {
            return false;
        }
        const auto* value = static_cast<const std::uint32_t*>(
            xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(state)));
        return value[0] == XCB_ICCCM_WM_STATE_ICONIC;
    };
    if (const auto it = census_.find(window); enumerating_ && it != census_.end()) {
        // Hidden (iconified, or on a desktop that the manager marks so): counted at its place
        // in the plane, not as minimized; nor once it is on its way back.
        if (it->second.hiding.hidden || hider_.BeingShown(window)) {
            return false;
        }
        if (const std::optional<bool> minimized = screens_.Iconic(it->second.desk)) {
            return *minimized;  // the manager marks a window of a desktop not shown iconic
        }
        if (!iconicRead_) {
            iconicRead_ = true;
            std::vector<std::pair<WindowHandle, xcb_get_property_cookie_t>> cookies;
            cookies.reserve(census_.size());
            for (const auto& entry : census_) {
                cookies.emplace_back(entry.first,
                                     xcb_get_property(c, 0, entry.first, wmState, wmState, 0, 2));
            }
            for (const auto& [w, cookie] : cookies) {
                iconic_[w] = iconic(x_.Await(xcb_get_property_reply, cookie).get());
            }
        }
        return iconic_[window];
    }
    return iconic(
        x_.Await(xcb_get_property_reply, xcb_get_property(c, 0, window, wmState, wmState, 0, 2))
            .get());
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

void XcbWindowSystem::SetOwnWindow(WindowHandle window) {
    if (window != own_) {
        own_ = window;
        ownTop_ = 0;
        ++stackingRevision_;
        screens_.SetOwnWindow(window);
    }
}

bool XcbWindowSystem::OwnWindowCovered() {
    ProcessEvents();
    if (own_ == 0 || !Connected()) {
        return false;
    }
    if (coveredAt_ != stackingRevision_) {
        // Noted before asking: whatever changes after the answers comes as an event.
        coveredAt_ = stackingRevision_;
        covered_ = FindOwnWindowCovered();
    }
    return covered_;
}

bool XcbWindowSystem::FindOwnWindowCovered() {
    xcb_connection_t* c = x_.Get();
    const xcb_window_t root = x_.Root();
    auto await = [this](auto replyFn, auto cookie) { return x_.Await(replyFn, cookie); };
    const auto tree = xcb_query_tree(c, root);
    // The own window's top-level: itself without a manager, else the frame that holds it.
    const xcb_window_t top = TopLevelOf(own_);
    ownTop_ = top;
    if (top == 0) {
        xcb_discard_reply(c, tree.sequence);
        return false;  // gone, or not below this root
    }
    const auto children = await(xcb_query_tree_reply, tree);
    if (!children) {
        return false;
    }
    const xcb_window_t* v = xcb_query_tree_children(children.get());
    const int n = xcb_query_tree_children_length(children.get());
    // The root's children run bottom to top.
    const int at = static_cast<int>(std::find(v, v + n, top) - v);

    if (at >= n - 1) {
        return false;  // topmost, or not listed yet (then the next restack says)
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (int i = at + 1; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, v[i]));
    }
    bool covered = false;
    std::vector<xcb_window_t> unmanaged;
    for (std::size_t k = 0; k < attributes.size(); ++k) {
        const auto a = await(xcb_get_window_attributes_reply, attributes[k]);
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE ||
            a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        if (!a->override_redirect) {
            covered = true;
        } else {
            unmanaged.push_back(v[static_cast<std::size_t>(at + 1) + k]);
        }
    }
    if (!covered && !unmanaged.empty()) {
        // Menus and tooltips may lie above the pager, but some managers (evilwm) make their
        // frames override-redirect too: a frame holds a client, a child with WM_STATE.
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(unmanaged.size());
        for (const xcb_window_t w : unmanaged) {
            trees.push_back(xcb_query_tree(c, w));
        }
        const xcb_atom_t wmState = x_.Atoms().wmState;
        std::vector<xcb_get_property_cookie_t> states;
        for (const auto& cookie : trees) {
            const auto kids = await(xcb_query_tree_reply, cookie);
            if (!kids) {
                continue;
            }
            const xcb_window_t* k = xcb_query_tree_children(kids.get());
            for (int j = 0; j < xcb_query_tree_children_length(kids.get()); ++j) {
                states.push_back(xcb_get_property(c, 0, k[j], wmState, wmState, 0, 1));
            }
        }
        for (const auto& cookie : states) {
            const auto state = await(xcb_get_property_reply, cookie);
            covered = covered || (state && state->type != XCB_ATOM_NONE);
        }
    }
    x_.CheckConnection();
    return covered;
}

int XcbWindowSystem::DisplayWidth() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return censusWidth_;
}

int XcbWindowSystem::DisplayHeight() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return censusHeight_;
}

Rect XcbWindowSystem::WorkArea() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return ReadWorkArea(x_, censusWidth_, censusHeight_);
}

std::vector<Monitor> XcbWindowSystem::Monitors() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return monitors_.Monitors(censusWidth_, censusHeight_);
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
        // Not seen by a census yet (a restart, the crash watcher): a few round trips to learn
        // it, its frame first (the outer rectangle where the manager publishes no extents).
        if (x_.Manager() == 0 && x_.ReadManager() != 0) {
            hider_.ManagerChanged();
        }
        LearnFrame(window);
        const WindowInfo wi = FetchOne(window, 4);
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
    const bool disturbing = was.hidden;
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
    return hider_.Supports(a.restackWindow)  ? StackKeeper::Way::RestackMessage
           : hider_.Supports(a.activeWindow) ? StackKeeper::Way::Activate
                                             : StackKeeper::Way::None;
}

void XcbWindowSystem::SendMoves() {
    if (queuedMoves_.empty() || !Connected()) {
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
    if (moves.size() >= kReadLaterBatch) {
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
    const bool deaf = moves.size() >= kReadLaterBatch && x_.Manager() != 0;
    if (deaf) {
        x_.DeafToRootSubstructure(true);
        ++stackingRevision_;
    }
    for (const QueuedMove& m : moves) {
        hider_.SendMove(m.window, m.outer, m.placement);
    }
    if (deaf) {
        x_.DeafToRootSubstructure(false);
    }
    keeper_.Restack(RestackWay());
}

// ---- starting programs ---------------------------------------------------------------------

unsigned XcbWindowSystem::WinExec(std::string_view commandLine, unsigned showCommand) {
    starts_.ReapChildren();
    return starts_.WinExec(commandLine, showCommand);
}

// ---- the settings folder ---------------------------------------------------------------------

std::string XcbWindowSystem::GetWindowsDirectory() {
    const std::optional<std::string> folder = ThisUsersSettingsFolder();
    if (!folder) {
        // No folder of this user's: the program refuses to start then, so no settings file is
        // ever read from or written to a place others share.
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    return *folder;
}

// ---- the wallpaper ---------------------------------------------------------------------------

int XcbWindowSystem::SystemParametersInfo(unsigned action, unsigned /*param*/,
                                          std::string_view path, unsigned /*winIni*/) {
    if (action != kSetDeskWallpaper || !Connected()) {
        return 0;
    }
    SendMoves();  // the last switch's moves before this switch's wallpaper
    return wallpaper_.Set(path, Monitors());
}

}  // namespace tav
