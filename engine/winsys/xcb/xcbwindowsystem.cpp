// The X11 window system: census, moves, program starts, settings folder and wallpaper over xcb.
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "engine/winsys/xcbreply.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/shortstring.h"
#include "engine/winsys/xcb/commandline.h"

#ifdef TAVRINTH_XCB_QT
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#endif

extern char** environ;

namespace tav {

namespace {

constexpr std::uint8_t kBadWindow = 3;
constexpr std::uint8_t kBadDrawable = 9;

// How long a minimized start waits for the program's windows.
constexpr auto kStartWatch = std::chrono::seconds(10);
// A move's result is judged once the manager has had this long to carry it out.
constexpr auto kMoveSettled = std::chrono::milliseconds(500);

const char* const kAtomNames[] = {
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_WM_PID",
    "WM_CHANGE_STATE",
    "_XROOTPMAP_ID",
    "ESETROOT_PMAP_ID",
    "WM_STATE",
};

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

// Maps errno of a failed start to the start-result codes the launcher knows.
unsigned StartError(int error, const std::string& program) {
    switch (error) {
        case ENOENT: {
            const auto slash = program.rfind('/');
            if (slash != std::string::npos && slash > 0) {
                struct stat st {};
                if (stat(program.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    return 3;
                }
            }
            return 2;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return 5;
        case ENOEXEC:
            return 11;
        case ENOMEM:
        case E2BIG:
            return 8;
        default:
            return 1;
    }
}

}  // namespace

struct XcbWindowSystem::FlushHook {
#ifdef TAVRINTH_XCB_QT
    QMetaObject::Connection connection;
#endif
};

XcbWindowSystem::XcbWindowSystem(const char* displayName) {
    if (displayName != nullptr) {
        displayName_ = displayName;
    } else if (const char* env = std::getenv("DISPLAY")) {
        displayName_ = env;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName_.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = it.data->root;
    rootVisual_ = it.data->root_visual;
    rootDepth_ = it.data->root_depth;
    censusWidth_ = it.data->width_in_pixels;
    censusHeight_ = it.data->height_in_pixels;

    constexpr std::size_t n = std::size(kAtomNames);
    xcb_intern_atom_cookie_t cookies[n];
    for (std::size_t i = 0; i < n; ++i) {
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    }
    xcb_atom_t values[n] = {};
    for (std::size_t i = 0; i < n; ++i) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
        values[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    atoms_ = std::make_unique<Atoms>(Atoms{
        values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
        values[8], values[9], values[10], values[11], values[12], values[13], values[14]});
    CheckConnection();

#ifdef TAVRINTH_XCB_QT
    // Moves are only queued; send them whenever the program's event loop goes to sleep.
    if (QCoreApplication::instance() != nullptr) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            flushHook_ = std::make_unique<FlushHook>();
            flushHook_->connection =
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                                 [this] { Flush(); });
        }
    }
#endif
}

XcbWindowSystem::~XcbWindowSystem() {
#ifdef TAVRINTH_XCB_QT
    if (flushHook_) {
        QObject::disconnect(flushHook_->connection);
    }
#endif
    if (connection_ != nullptr) {
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

int XcbWindowSystem::Fd() const {
    return connection_ != nullptr ? xcb_get_file_descriptor(connection_) : -1;
}

bool XcbWindowSystem::CheckConnection() {
    if (connection_ == nullptr) {
        return false;
    }
    if (!lost_ && xcb_connection_has_error(connection_) != 0) {
        lost_ = true;
        if (onLost_) {
            onLost_();
        }
    }
    return !lost_;
}

void XcbWindowSystem::HandleError(const void* raw) {
    const auto* error = static_cast<const xcb_generic_error_t*>(raw);
    if (error == nullptr || error->error_code == kBadWindow || error->error_code == kBadDrawable) {
        return;
    }
    if (strict_) {
        std::fprintf(stderr, "tavrinth: X error %u (request %u.%u, resource 0x%x, sequence %u)\n",
                     unsigned{error->error_code}, unsigned{error->major_code},
                     unsigned{error->minor_code}, error->resource_id, unsigned{error->sequence});
        std::abort();
    }
}

void XcbWindowSystem::Flush() {
    if (Connected()) {
        xcb_flush(connection_);
        CheckConnection();
    }
}

void XcbWindowSystem::Sync() {
    if (!Connected()) {
        return;
    }
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    ProcessEvents();
}

void XcbWindowSystem::ProcessEvents() {
    if (!Connected()) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (event->response_type == 0) {
            HandleError(reinterpret_cast<xcb_generic_error_t*>(event));
        } else {
            HandleEvent(event);
        }
        std::free(event);
    }
    ReapChildren();
    UpdateStartWatch();
    if (CheckConnection()) {
        xcb_flush(connection_);
    }
    CheckConnection();
}

// ---- the census ----------------------------------------------------------------------------

std::uint32_t XcbWindowSystem::ManagerCheckWindow() {
    auto read = [this](xcb_window_t w) -> xcb_window_t {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, w, atoms_->supportingWmCheck, XCB_ATOM_WINDOW, 0, 1),
            &error));
        HandleError(error);
        std::free(error);
        if (!r || xcb_get_property_value_length(r.get()) != 4) {
            return 0;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    };
    const xcb_window_t w = read(root_);
    // A manager that died leaves the root's property behind; its window is gone then.
    return w != 0 && read(w) == w ? w : 0;
}

std::vector<XcbWindowSystem::WindowInfo> XcbWindowSystem::Fetch(
    const std::vector<WindowHandle>& windows, int titleBytes) {
    const std::size_t n = windows.size();
    std::vector<WindowInfo> info(n);
    if (!Connected() || n == 0) {
        return info;
    }
    xcb_connection_t* c = connection_;
    const uint32_t titleLongs = static_cast<uint32_t>(std::max(titleBytes, 4) + 3) / 4;
    struct Cookies {
        xcb_get_property_cookie_t type, name, extents;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies(n);
    for (std::size_t i = 0; i < n; ++i) {
        const xcb_window_t w = windows[i];
        cookies[i].type = xcb_get_property(c, 0, w, atoms_->windowType, XCB_ATOM_ATOM, 0, 32);
        cookies[i].name =
            xcb_get_property(c, 0, w, atoms_->netWmName, atoms_->utf8String, 0, titleLongs);
        cookies[i].extents =
            xcb_get_property(c, 0, w, atoms_->frameExtents, XCB_ATOM_CARDINAL, 0, 4);
        cookies[i].geometry = xcb_get_geometry(c, w);
        cookies[i].origin = xcb_translate_coordinates(c, w, root_, 0, 0);
        cookies[i].attributes = xcb_get_window_attributes(c, w);
    }
    // One reply; an error (a window that vanished meanwhile) is handed on and gives no reply.
    auto await = [this, c](auto replyFn, auto cookie) {
        xcb_generic_error_t* error = nullptr;
        auto* reply = replyFn(c, cookie, &error);
        HandleError(error);
        std::free(error);
        return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
    };
    std::vector<std::size_t> needOldName;
    for (std::size_t i = 0; i < n; ++i) {
        WindowInfo& wi = info[i];
        const auto type = await(xcb_get_property_reply, cookies[i].type);
        const auto name = await(xcb_get_property_reply, cookies[i].name);
        const auto extents = await(xcb_get_property_reply, cookies[i].extents);
        const auto geometry = await(xcb_get_geometry_reply, cookies[i].geometry);
        const auto origin = await(xcb_translate_coordinates_reply, cookies[i].origin);
        const auto attributes = await(xcb_get_window_attributes_reply, cookies[i].attributes);
        if (!geometry || !origin || !attributes) {
            continue;  // vanished meanwhile
        }
        wi.exists = true;
        wi.overrideRedirect = attributes->override_redirect != 0;
        wi.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (type) {
            const auto* t = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            for (int k = 0; k < xcb_get_property_value_length(type.get()) / 4; ++k) {
                if (t[k] == atoms_->typeDesktop || t[k] == atoms_->typeDock) {
                    wi.shellWindow = true;
                }
            }
        }
        if (name && name->type == atoms_->utf8String && name->format == 8) {
            wi.hasTitle = true;
            wi.title.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            wi.titleCut = name->bytes_after > 0;
        } else {
            needOldName.push_back(i);
        }
        if (extents && xcb_get_property_value_length(extents.get()) == 16) {
            const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
            for (int k = 0; k < 4; ++k) {
                wi.extents[k] = static_cast<int>(e[k]);
            }
        }
        wi.border = geometry->border_width;
        const int b = wi.border;
        wi.rect.left = origin->dst_x - b - wi.extents[0];
        wi.rect.top = origin->dst_y - b - wi.extents[2];
        wi.rect.right = origin->dst_x + geometry->width + b + wi.extents[1];
        wi.rect.bottom = origin->dst_y + geometry->height + b + wi.extents[3];
    }

    // Windows without a UTF-8 title: the ICCCM name, in a second batch.
    std::vector<xcb_get_property_cookie_t> old(needOldName.size());
    for (std::size_t k = 0; k < needOldName.size(); ++k) {
        old[k] = xcb_get_property(c, 0, windows[needOldName[k]], XCB_ATOM_WM_NAME,
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, titleLongs);
    }
    for (std::size_t k = 0; k < needOldName.size(); ++k) {
        const auto r = await(xcb_get_property_reply, old[k]);
        WindowInfo& wi = info[needOldName[k]];
        if (!r || r->type == XCB_ATOM_NONE || r->format != 8) {
            continue;
        }
        const std::string_view raw(
            static_cast<const char*>(xcb_get_property_value(r.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
        wi.hasTitle = true;
        // STRING is Latin-1; other encodings (compound text) pass through as bytes.
        wi.title = r->type == XCB_ATOM_STRING ? Latin1ToUtf8(raw) : std::string(raw);
        wi.titleCut = r->bytes_after > 0;
    }
    CheckConnection();
    return info;
}

XcbWindowSystem::WindowInfo XcbWindowSystem::FetchOne(WindowHandle window, int titleBytes) {
    return Fetch({window}, titleBytes).front();
}

void XcbWindowSystem::ReadRootSize() {
    if (!Connected()) {
        return;
    }
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (g) {
        censusWidth_ = g->width;
        censusHeight_ = g->height;
    }
    CheckConnection();
}

void XcbWindowSystem::EnumWindows(const std::function<bool(WindowHandle)>& callback) {
    ProcessEvents();
    if (!Connected()) {
        return;
    }
    xcb_connection_t* c = connection_;
    // First round: who manages the windows, and the root's size.
    const auto rootGeometry = xcb_get_geometry(c, root_);
    const auto stacking =
        xcb_get_property(c, 0, root_, atoms_->clientListStacking, XCB_ATOM_WINDOW, 0, 1u << 20);
    const auto plain =
        xcb_get_property(c, 0, root_, atoms_->clientList, XCB_ATOM_WINDOW, 0, 1u << 20);
    const auto tree = xcb_query_tree(c, root_);
    const std::uint32_t previousManager = manager_;
    manager_ = ManagerCheckWindow();
    if (manager_ != previousManager) {
        managerName_.clear();  // another manager took over
    }

    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, rootGeometry, nullptr));
    if (g) {
        censusWidth_ = g->width;
        censusHeight_ = g->height;
    }
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(c, stacking, nullptr));
    Reply<xcb_get_property_reply_t> unordered(xcb_get_property_reply(c, plain, nullptr));
    Reply<xcb_query_tree_reply_t> children(xcb_query_tree_reply(c, tree, nullptr));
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
    if (manager_ != 0) {
        const std::vector<xcb_window_t> clients = WindowsIn(list.get());
        windows.assign(clients.begin(), clients.end());
        std::reverse(windows.begin(), windows.end());
        OrderByFrames(windows, topLevel);
    } else {
        windows.assign(topLevel.rbegin(), topLevel.rend());
    }

    if (manager_ != 0 && managerName_.empty()) {
        Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
            c, xcb_get_property(c, 0, manager_, atoms_->netWmName, atoms_->utf8String, 0, 64),
            nullptr));
        if (name && xcb_get_property_value_length(name.get()) > 0) {
            managerName_.assign(
                static_cast<const char*>(xcb_get_property_value(name.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
        } else {
            managerName_ = "an unnamed window manager";
        }
    } else if (manager_ == 0) {
        managerName_.clear();
    }

    // Room for 132 characters of up to four bytes each.
    std::vector<WindowInfo> info = Fetch(windows, 132 * 4);
    census_.clear();
    frames_.clear();  // only the windows that exist now
    std::vector<WindowHandle> order;
    order.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        WindowInfo& wi = info[i];
        // The desktop and the panels belong to the desktop shell; menus and tooltips
        // (override-redirect) are no top-level windows of programs.
        if (!wi.exists || wi.shellWindow || (manager_ == 0 && wi.overrideRedirect)) {
            continue;
        }
        frames_[windows[i]] =
            Frame{{wi.extents[0], wi.extents[1], wi.extents[2], wi.extents[3]}, wi.border};
        census_.emplace(windows[i], std::move(wi));
        order.push_back(windows[i]);
    }
    // A move is judged once its manager has had time to carry it out.
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(asked_, [&](const auto& entry) {
        if (now - entry.second.when < kMoveSettled) {
            return false;
        }
        WarnMisplaced(entry.first, entry.second.rect);
        return true;
    });

    enumerating_ = true;
    for (WindowHandle w : order) {
        if (!callback(w)) {
            break;
        }
    }
    enumerating_ = false;
    census_.clear();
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
            cookies[k] = xcb_query_tree(connection_, ancestor[open[k]]);
        }
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k < open.size(); ++k) {
            xcb_generic_error_t* error = nullptr;
            Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(connection_, cookies[k], &error));
            HandleError(error);
            std::free(error);
            if (!r || r->parent == XCB_WINDOW_NONE || r->parent == root_) {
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

void XcbWindowSystem::WarnMisplaced(WindowHandle window, const Rect& asked) {
    const auto it = census_.find(window);
    if (warned_ || it == census_.end() || it->second.rect == asked) {
        return;
    }
    warned_ = true;
    const std::string who = managerName_.empty() ? "no window manager" : managerName_;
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
    rect = wi.rect;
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
    // Asked only of the few windows no census counts, so one round trip each is fine.
    if (!Connected()) {
        return false;
    }
    xcb_connection_t* c = connection_;
    xcb_generic_error_t* error = nullptr;  // a window that closed meanwhile is just not iconic
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atoms_->wmState, atoms_->wmState, 0, 2), &error));
    std::free(error);
    if (!state || state->format != 32 || xcb_get_property_value_length(state.get()) < 4) {
        return false;
    }
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(state.get()));
    return value[0] == XCB_ICCCM_WM_STATE_ICONIC;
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

// ---- moving ----------------------------------------------------------------------------------

bool XcbWindowSystem::MoveWindow(WindowHandle window, int x, int y, int width, int height,
                                 bool /*repaint: the server repaints what a move uncovers*/) {
    if (!Connected()) {
        return false;
    }
    auto frame = frames_.find(window);
    if (frame == frames_.end()) {
        // Not seen by a census yet: one round trip to learn its frame.
        const WindowInfo wi = FetchOne(window, 4);
        if (!wi.exists) {
            return false;
        }
        if (manager_ == 0) {
            manager_ = ManagerCheckWindow();
        }
        frame =
            frames_
                .emplace(window, Frame{{wi.extents[0], wi.extents[1], wi.extents[2], wi.extents[3]},
                                       wi.border})
                .first;
    }
    const Frame& f = frame->second;
    // The client's own rectangle: the outer one without the frame; X sizes exclude the border.
    const int clientX = x + f.extents[0];
    const int clientY = y + f.extents[2];
    const int clientW = std::max(1, width - f.extents[0] - f.extents[1] - 2 * f.border);
    const int clientH = std::max(1, height - f.extents[2] - f.extents[3] - 2 * f.border);
    if (census_.count(window) != 0) {
        census_.erase(window);
    }
    asked_[window] = AskedMove{Rect{x, y, x + width, y + height}, std::chrono::steady_clock::now()};

    if (manager_ != 0) {
        // North-west gravity: x, y is where the frame's corner goes, the size is the client's.
        // (Static gravity, placing the client itself, lands bordered clients such as Xt
        // programs off by their former border width under some managers.) Source 2 says a
        // pager asks, which managers honour like the user's own move.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atoms_->moveResize;
        const uint32_t gravityNorthWest = XCB_GRAVITY_NORTH_WEST;
        const uint32_t flags = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (2u << 12);
        event.data.data32[0] = gravityNorthWest | flags;
        event.data.data32[1] = static_cast<uint32_t>(x);
        event.data.data32[2] = static_cast<uint32_t>(y);
        event.data.data32[3] = static_cast<uint32_t>(clientW);
        event.data.data32[4] = static_cast<uint32_t>(clientH);
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        const uint32_t values[] = {static_cast<uint32_t>(clientX), static_cast<uint32_t>(clientY),
                                   static_cast<uint32_t>(clientW), static_cast<uint32_t>(clientH)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    // No flush: a whole switch goes out in one write (Flush, the event loop, or the next
    // request that waits for an answer).
    return true;
}

// ---- starting programs ---------------------------------------------------------------------

void XcbWindowSystem::ReapChildren() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

unsigned XcbWindowSystem::WinExec(std::string_view commandLine, unsigned showCommand) {
    ReapChildren();
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) {
        return 2;
    }
    // "start FILE" hands FILE to be opened in its own normal state, as the system's start
    // command does: the show command is meant for the start helper, which has no window here.
    // Minimizing what it opens would hide a screen saver the user has just asked for.
    const bool startCommand = IsStartCommand(commandLine);
    if (startCommand) {
        const std::string file = StartTarget(commandLine);
        struct stat st {};
        if (file.empty() || stat(file.c_str(), &st) != 0) {
            return 2;
        }
        if (S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) {
            words = {file};
        } else {
            words = {"xdg-open", file};
        }
    }

    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: a terminal's Ctrl+C or hang-up that ends the pager leaves it running.
    // Signals come back to their defaults and none stays blocked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    // The child sees the display this backend works on.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
            envStrings.emplace_back(*e);
        }
    }
    if (!displayName_.empty()) {
        envStrings.push_back("DISPLAY=" + displayName_);
    }
    std::vector<char*> envp;
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        return StartError(error, words.front());
    }
    children_.push_back(pid);
    if (showCommand == kShowMinimized && !startCommand) {
        pendingStarts_.push_back({pid, std::chrono::steady_clock::now() + kStartWatch});
        UpdateStartWatch();
    }
    return 33;
}

void XcbWindowSystem::UpdateStartWatch() {
    if (!Connected()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(pendingStarts_, [now](const PendingStart& p) { return p.until <= now; });
    const bool want = !pendingStarts_.empty();
    if (want == watchingRoot_) {
        return;
    }
    watchingRoot_ = want;
    if (want) {
        // The windows that exist now are not the new program's.
        clientsSeen_.clear();
        startHandled_.clear();
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (tree) {
            const xcb_window_t* v = xcb_query_tree_children(tree.get());
            clientsSeen_.insert(v, v + xcb_query_tree_children_length(tree.get()));
        }
        const std::vector<xcb_window_t> clients = ClientList();
        clientsSeen_.insert(clients.begin(), clients.end());
    }
    const uint32_t mask =
        want ? uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE}
             : uint32_t{XCB_EVENT_MASK_NO_EVENT};
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

pid_t XcbWindowSystem::WindowPid(std::uint32_t window) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atoms_->wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (r && xcb_get_property_value_length(r.get()) == 4) {
        return static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(r.get())));
    }
    // Many programs (all Xt ones) set no _NET_WM_PID; the server knows which local process
    // created the window.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
        connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
    if (!ids) {
        return -1;
    }
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) == 1) {
            return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return -1;
}

void XcbWindowSystem::ConsiderNewWindow(std::uint32_t window) {
    if (!clientsSeen_.insert(window).second) {
        return;
    }
    const pid_t pid = WindowPid(window);
    const bool ours = std::any_of(pendingStarts_.begin(), pendingStarts_.end(),
                                  [pid](const PendingStart& p) { return p.pid == pid; });
    if (!ours) {
        return;
    }
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    if (!a || a->override_redirect) {
        return;
    }
    if (a->map_state == XCB_MAP_STATE_VIEWABLE) {
        Iconify(window);
    } else {
        // Managed but not shown yet: iconify when it maps.
        const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        startHandled_.insert(window);
        // It may have mapped between the two requests.
        Reply<xcb_get_window_attributes_reply_t> again(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        if (again && again->map_state == XCB_MAP_STATE_VIEWABLE) {
            Iconify(window);
        }
    }
}

void XcbWindowSystem::Iconify(std::uint32_t window) {
    startHandled_.erase(window);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms_->wmChangeState;
    event.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void XcbWindowSystem::HandleEvent(const void* raw) {
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    if (pendingStarts_.empty()) {
        return;
    }
    switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (startHandled_.count(e->window) != 0) {
                Iconify(e->window);
            } else if (e->event == root_ && !e->override_redirect && manager_ == 0) {
                ConsiderNewWindow(e->window);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window != root_ || e->atom != atoms_->clientList) {
                break;
            }
            if (manager_ == 0) {
                manager_ = ManagerCheckWindow();
            }
            for (xcb_window_t w : ClientList()) {
                ConsiderNewWindow(w);
            }
            break;
        }
        default:
            break;
    }
}

std::vector<std::uint32_t> XcbWindowSystem::ClientList() {
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, atoms_->clientList, XCB_ATOM_WINDOW, 0, 1u << 20),
        nullptr));
    return WindowsIn(list.get());
}

// ---- the settings folder ---------------------------------------------------------------------

std::string XcbWindowSystem::GetWindowsDirectory() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        std::string h = home;
        while (h.size() > 1 && h.back() == '/') {
            h.pop_back();
        }
        base = (h == "/" ? "" : h) + "/.config";
    } else {
        base = "/tmp";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    const std::string folder = base + "/tavrinth";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// ---- the wallpaper ---------------------------------------------------------------------------

int XcbWindowSystem::SystemParametersInfo(unsigned action, unsigned /*param*/,
                                          std::string_view path, unsigned /*winIni*/) {
    if (action != kSetDeskWallpaper || !Connected()) {
        return 0;
    }
    return SetWallpaper(path);
}

}  // namespace tav
