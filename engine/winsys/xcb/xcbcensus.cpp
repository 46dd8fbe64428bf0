// XcbWindowSystem's census: the windows enumerated, their frames and stacking order.
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <algorithm>

#include "engine/winsys/xcb/xcbwindowsystem_internal.h"

namespace tav {

namespace {
// What messages call a manager that publishes no name.
constexpr const char* kUnnamedManager = "an unnamed window manager";
}  // namespace

std::string XcbWindowSystem::WindowManagerName() {
    return managerName_ == kUnnamedManager ? std::string() : managerName_;
}

void XcbWindowSystem::EnumWindows(const std::function<bool(WindowHandle)>& callback) {
    ProcessEvents();
    if (!Connected()) {
        return;
    }
    keeper_.CensusTaken();
    ++censuses_;
    const std::vector<WindowHandle> windows = ReadRootLists();
    const xcb_window_t manager = x_.Manager();
    if (manager != 0 && managerName_.empty()) {
        LearnManagerName(manager);
    } else if (manager == 0) {
        managerName_.clear();
    }
    if (autoHide_ && manager != 0) {
        screens_.WantUnderThisManager(AutoTakesDesktops(managerName_));
    }
    // The nine desktops, asked for once under a manager before its windows are read.
    if (screens_.Wanted() && manager != 0 && !screens_.Active()) {
        screens_.Start(windows, own_);
    }
    const std::vector<WindowHandle> order = KeepCensus(windows, manager);
    ForgetWindowsGone(windows);
    JudgeSentMoves();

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

std::vector<WindowHandle> XcbWindowSystem::ReadRootLists() {
    xcb_connection_t* c = x_.Get();
    const xcb_window_t root = x_.Root();
    const XcbAtoms& atoms = x_.Atoms();
    // One round: who manages the windows, the root's size, its client lists and children.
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
    return windows;
}

void XcbWindowSystem::LearnManagerName(xcb_window_t manager) {
    managerName_ = ReadManagerName(manager);
}

std::string XcbWindowSystem::ReadManagerName(xcb_window_t manager) {
    xcb_connection_t* c = x_.Get();
    // Some managers publish their name as Latin-1 STRING instead of UTF-8.
    for (const xcb_atom_t property : {x_.Atoms().netWmName, xcb_atom_t{XCB_ATOM_WM_NAME}}) {
        const auto name =
            x_.Await(xcb_get_property_reply,
                     xcb_get_property(c, 0, manager, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
        if (!name || name->format != 8 || xcb_get_property_value_length(name.get()) == 0) {
            continue;
        }
        const std::string_view raw(
            static_cast<const char*>(xcb_get_property_value(name.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
        return name->type == XCB_ATOM_STRING ? Latin1ToUtf8(raw) : std::string(raw);
    }
    return kUnnamedManager;
}

std::string XcbWindowSystem::ManagerNameNow() {
    const xcb_window_t manager = x_.FindManager();
    return manager == 0 ? std::string() : ReadManagerName(manager);
}

std::vector<WindowHandle> XcbWindowSystem::KeepCensus(const std::vector<WindowHandle>& windows,
                                                      xcb_window_t manager) {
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
    return order;
}

void XcbWindowSystem::ForgetWindowsGone(const std::vector<WindowHandle>& windows) {
    // Windows gone since are forgotten, so a new window with a reused id is watched anew.
    const std::unordered_set<WindowHandle> listed(windows.begin(), windows.end());
    std::erase_if(watched_,
                  [&listed](const auto& entry) { return listed.count(entry.first) == 0; });
    std::erase_if(known_, [this](const auto& entry) { return watched_.count(entry.first) == 0; });
    std::erase_if(knownWmState_,
                  [this](const auto& entry) { return watched_.count(entry.first) == 0; });
}

void XcbWindowSystem::JudgeSentMoves() {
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
}  // namespace tav
