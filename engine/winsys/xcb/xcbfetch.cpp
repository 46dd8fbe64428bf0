// XcbWindowSystem's property reading: windows' properties fetched in one round, and reads on them.
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>

#include "engine/shortstring.h"
#include "engine/winsys/xcb/xcbwindowsystem_internal.h"

namespace tav {

namespace {

// WM_NORMAL_HINTS as ICCCM defines it: flags, then 17 numbers, win_gravity the last.
constexpr uint32_t kSizeHintsLongs = 18;

}  // namespace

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
    const std::vector<WindowHandle>& windows, int titleBytes, bool framesFresh,
    bool sendMovesFirst) {
    if (sendMovesFirst) {
        SendMoves();
    }
    const std::size_t n = windows.size();
    std::vector<WindowInfo> info(n);
    if (!Connected() || n == 0) {
        return info;
    }
    // Changes heard of so far take their windows' properties out of known_.
    ReadEvents();
    const uint32_t titleLongs = static_cast<uint32_t>(std::max(titleBytes, 4) + 3) / 4;
    const std::vector<bool> atRoot = WatchForChanges(windows, framesFresh, info);
    std::vector<std::optional<PropertyCookies>> asked(n);
    const std::vector<std::size_t> unknown = ReadPlaces(windows, atRoot, titleLongs, info, asked);
    ReadProperties(windows, unknown, asked, titleLongs, info);
    // A change made before these answers came has been heard of by now: what known_ gave of
    // such a window is read again, so that the census finds what the server holds.
    ReadEvents();
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < n; ++i) {
        if (info[i].exists && known_.count(windows[i]) == 0) {
            again.push_back(i);
            asked[i] = AskProperties(windows[i], titleLongs);
        }
    }
    ReadProperties(windows, again, asked, titleLongs, info);
    TakeKnownProperties(windows, titleLongs, info);
    MeasureBareFrames(windows, info);
    PlaceHidden(windows, info);
    x_.CheckConnection();
    return info;
}

std::vector<bool> XcbWindowSystem::WatchForChanges(const std::vector<WindowHandle>& windows,
                                                   bool framesFresh,
                                                   std::vector<WindowInfo>& info) {
    xcb_connection_t* c = x_.Get();
    std::vector<bool> atRoot(windows.size(), false);
    for (std::size_t i = 0; i < windows.size(); ++i) {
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
    return atRoot;
}

XcbWindowSystem::PropertyCookies XcbWindowSystem::AskProperties(xcb_window_t w,
                                                                uint32_t titleLongs) {
    xcb_connection_t* c = x_.Get();
    const XcbAtoms& atoms = x_.Atoms();
    return PropertyCookies{
        xcb_get_property(c, 0, w, atoms.windowType, XCB_ATOM_ATOM, 0, 32),
        xcb_get_property(c, 0, w, atoms.netWmName, atoms.utf8String, 0, titleLongs),
        xcb_get_property(c, 0, w, atoms.frameExtents, XCB_ATOM_CARDINAL, 0, 4),
        xcb_get_property(c, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0,
                         kSizeHintsLongs),
        hider_.Ask(w),
        screens_.Ask(w)};
}

std::vector<std::size_t> XcbWindowSystem::ReadPlaces(
    const std::vector<WindowHandle>& windows, const std::vector<bool>& atRoot, uint32_t titleLongs,
    std::vector<WindowInfo>& info, std::vector<std::optional<PropertyCookies>>& asked) {
    xcb_connection_t* c = x_.Get();
    const std::size_t n = windows.size();
    struct Cookies {
        xcb_get_geometry_cookie_t geometry;
        std::optional<xcb_translate_coordinates_cookie_t> origin;
        xcb_get_window_attributes_cookie_t attributes;
    };
    // Every request goes out before the first answer is read: the places of all windows, and
    // the properties of those not known.
    std::vector<Cookies> cookies(n);
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < n; ++i) {
        const xcb_window_t w = windows[i];
        cookies[i].geometry = xcb_get_geometry(c, w);
        if (!atRoot[i]) {
            cookies[i].origin = xcb_translate_coordinates(c, w, x_.Root(), 0, 0);
        }
        cookies[i].attributes = xcb_get_window_attributes(c, w);
        const auto k = known_.find(w);
        if (k == known_.end() || !HoldsTitle(k->second, titleLongs)) {
            asked[i] = AskProperties(w, titleLongs);
            unknown.push_back(i);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        WindowInfo& wi = info[i];
        const auto geometry = x_.Await(xcb_get_geometry_reply, cookies[i].geometry);
        std::optional<xcb_translate_coordinates_reply_t> origin;
        if (cookies[i].origin) {
            if (const auto r = x_.Await(xcb_translate_coordinates_reply, *cookies[i].origin)) {
                origin = *r;
            }
        } else if (geometry) {
            // A child of the root: its inside starts within its border.
            origin = xcb_translate_coordinates_reply_t{};
            origin->dst_x = static_cast<int16_t>(geometry->x + geometry->border_width);
            origin->dst_y = static_cast<int16_t>(geometry->y + geometry->border_width);
        }
        const auto attributes = x_.Await(xcb_get_window_attributes_reply, cookies[i].attributes);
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
    return unknown;
}

XcbWindowSystem::KnownProperties XcbWindowSystem::ReadPropertyReplies(const PropertyCookies& k) {
    const XcbAtoms& atoms = x_.Atoms();
    // An error (a window that vanished meanwhile) is handed on and gives no reply.
    KnownProperties p;
    const auto type = x_.Await(xcb_get_property_reply, k.type);
    const auto name = x_.Await(xcb_get_property_reply, k.name);
    const auto extents = x_.Await(xcb_get_property_reply, k.extents);
    const auto hints = x_.Await(xcb_get_property_reply, k.hints);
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
    // The name is left out when it is no UTF-8 name: the ICCCM name is read after.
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
        if ((h[0] & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) != 0 && h[17] >= XCB_GRAVITY_NORTH_WEST &&
            h[17] <= XCB_GRAVITY_STATIC) {
            p.gravity = static_cast<int>(h[17]);
        }
    }
    return p;
}

void XcbWindowSystem::ReadProperties(const std::vector<WindowHandle>& windows,
                                     const std::vector<std::size_t>& which,
                                     const std::vector<std::optional<PropertyCookies>>& asked,
                                     uint32_t titleLongs, const std::vector<WindowInfo>& info) {
    xcb_connection_t* c = x_.Get();
    std::vector<KnownProperties> read(which.size());
    std::vector<std::size_t> unnamed;
    for (std::size_t k = 0; k < which.size(); ++k) {
        read[k] = ReadPropertyReplies(*asked[which[k]]);
        if (read[k].name == KnownProperties::Name::None) {
            unnamed.push_back(k);
        }
    }
    // The ICCCM name of those without a UTF-8 one, in a batch of its own.
    std::vector<xcb_get_property_cookie_t> old(unnamed.size());
    for (std::size_t u = 0; u < unnamed.size(); ++u) {
        old[u] = xcb_get_property(c, 0, windows[which[unnamed[u]]], XCB_ATOM_WM_NAME,
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, titleLongs);
    }
    for (std::size_t u = 0; u < unnamed.size(); ++u) {
        const auto r = x_.Await(xcb_get_property_reply, old[u]);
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
    // Kept for the windows that still exist.
    for (std::size_t k = 0; k < which.size(); ++k) {
        if (info[which[k]].exists) {
            known_.insert_or_assign(windows[which[k]], std::move(read[k]));
        } else {
            known_.erase(windows[which[k]]);
        }
    }
}

void XcbWindowSystem::TakeKnownProperties(const std::vector<WindowHandle>& windows,
                                          uint32_t titleLongs, std::vector<WindowInfo>& info) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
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
}

void XcbWindowSystem::MeasureBareFrames(const std::vector<WindowHandle>& windows,
                                        std::vector<WindowInfo>& info) {
    // A manager that frames its clients without publishing the frame's size: the frame is the
    // outer rectangle, so that a move of the frame's corner lands exactly.
    std::vector<std::size_t> framed;
    std::vector<xcb_get_geometry_cookie_t> frameCookies;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        WindowInfo& wi = info[i];
        if (wi.exists && wi.framed && wi.extents[0] == 0 && wi.extents[1] == 0 &&
            wi.extents[2] == 0 && wi.extents[3] == 0) {
            framed.push_back(i);
            frameCookies.push_back(xcb_get_geometry(x_.Get(), frameOf_.at(windows[i])));
        }
    }
    for (std::size_t k = 0; k < framed.size(); ++k) {
        const auto g = x_.Await(xcb_get_geometry_reply, frameCookies[k]);
        if (g) {
            const int fb = g->border_width;
            info[framed[k]].rect =
                Rect{g->x, g->y, g->x + g->width + 2 * fb, g->y + g->height + 2 * fb};
        }
    }
}

void XcbWindowSystem::PlaceHidden(const std::vector<WindowHandle>& windows,
                                  std::vector<WindowInfo>& info) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        WindowInfo& wi = info[i];
        wi.real = wi.rect;
        if (wi.exists) {
            hider_.Vet(windows[i], wi.hiding, wi.real, wi.client, wi.viewable, censusWidth_,
                       censusHeight_);
        }
        if (wi.hiding.hidden) {
            wi.rect = wi.hiding.place;
            wi.viewable = true;  // counted where it lies in the plane
        }
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (info[i].exists) {
            screens_.View(windows[i], info[i].desk, censusWidth_, censusHeight_, info[i].rect,
                          info[i].viewable);
        }
    }
}

XcbWindowSystem::WindowInfo XcbWindowSystem::FetchOne(WindowHandle window, int titleBytes,
                                                      bool sendMovesFirst) {
    return Fetch({window}, titleBytes, false, sendMovesFirst).front();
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
}  // namespace tav
