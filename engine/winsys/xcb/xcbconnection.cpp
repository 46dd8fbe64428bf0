// The connection, its atoms, its error handling and the shared root reads.
#include "engine/winsys/xcb/xcbconnection.h"

#include <xcb/res.h>
#include <xcb/xcb_ewmh.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tav {

namespace {

// Opens the connection to one X server, finds the chosen screen's root and fills the atom table,
// then answers questions about the root, the window manager and the processes behind windows.
// Requests go out in batches where possible, and X errors are passed to HandleError, which lets
// those of vanished windows go. CheckConnection notes a broken connection once in lost_. The EWMH
// readers need the connection and a complete xcb-ewmh table, so they test both first.
constexpr std::uint8_t kBadWindow = 3;
constexpr std::uint8_t kBadDrawable = 9;

}  // namespace

// xcb-ewmh's connection: its atom table and the typed readers of EWMH properties.
struct XcbConnection::Ewmh {
    xcb_ewmh_connection_t c{};
    // Set once all atom replies have arrived; until then neither the wipe nor the typed readers
    // may touch the table.
    bool ready = false;
    ~Ewmh() {
        if (ready) {
            xcb_ewmh_connection_wipe(&c);
        }
    }
};

// A null name falls back to $DISPLAY. Both early returns come before connection_ and ewmh_ are
// set, so later methods must test the connection before they look into ewmh_.
XcbConnection::XcbConnection(const char* displayName) {
    if (displayName != nullptr) {
        displayName_ = displayName;
    } else if (const char* env = std::getenv("DISPLAY")) {
        displayName_ = env;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName_.c_str(), &screenNumber);
    // xcb_connect hands back an object even when it fails, and that object too must be released
    // with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name chose: ":0.1" gives screenNumber 1 and so one step. If
    // the list runs out first, rem is 0 and the connection is given up.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    screenNumber_ = screenNumber;
    root_ = it.data->root;
    rootVisual_ = it.data->root_visual;
    rootDepth_ = it.data->root_depth;
    initialWidth_ = it.data->width_in_pixels;
    initialHeight_ = it.data->height_in_pixels;

    // xcb-ewmh's table and the few atoms it lacks, all asked before the first answer is read.
    ewmh_ = std::make_unique<Ewmh>();
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(c, &ewmh_->c);
    // Paired by index with targets below: a new name needs its field at the same position. The
    // static_assert compares only the lengths, not the order.
    const std::string own[] = {
        "WM_CHANGE_STATE",
        "WM_STATE",
        "_XROOTPMAP_ID",
        "ESETROOT_PMAP_ID",
        "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber),
        "_NET_SYSTEM_TRAY_OPCODE",
        "_XEMBED_INFO",
        "_TAVRINTH_INSTANCE_S" + std::to_string(screenNumber),
        "_TAVRINTH_REQUEST",
        "_TAVRINTH_RECORD",
        "_TAVRINTH_HIDING_DESKTOP",
        "_TAVRINTH_PLACE",
        "_TAVRINTH_MAXIMIZED",
        "_MOTIF_WM_HINTS",
    };
    xcb_atom_t* targets[] = {
        &atoms_.wmChangeState,     &atoms_.wmState,           &atoms_.rootPmapId,
        &atoms_.esetrootPmapId,    &atoms_.systemTray,        &atoms_.systemTrayOpcode,
        &atoms_.xembedInfo,        &atoms_.instanceSelection, &atoms_.instanceRequest,
        &atoms_.switchRecord,      &atoms_.hidingDesktop,     &atoms_.tavrinthPlace,
        &atoms_.tavrinthMaximized, &atoms_.motifWmHints};
    static_assert(std::size(own) == std::size(targets));
    xcb_intern_atom_cookie_t cookies[std::size(own)];
    for (std::size_t i = 0; i < std::size(own); ++i) {
        // The 0 asks the server to create an atom that does not exist yet, so a missing name is no
        // reason for an empty answer.
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(own[i].size()), own[i].c_str());
    }
    xcb_generic_error_t* ewmhError = nullptr;
    // Collects the answers to ewmhCookies; a zero return leaves ready false, which turns the typed
    // readers off.
    ewmh_->ready = xcb_ewmh_init_atoms_replies(&ewmh_->c, ewmhCookies, &ewmhError) != 0;
    HandleError(ewmhError);
    std::free(ewmhError);
    for (std::size_t i = 0; i < std::size(own); ++i) {
        const auto r = Await(xcb_intern_atom_reply, cookies[i]);
        *targets[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    // Copied only from a complete table. Users such as ClearWindowName and ReadWorkArea compare an
    // atom with XCB_ATOM_NONE before they rely on it.
    if (ewmh_->ready) {
        const xcb_ewmh_connection_t& e = ewmh_->c;
        atoms_.supportingWmCheck = e._NET_SUPPORTING_WM_CHECK;
        atoms_.clientListStacking = e._NET_CLIENT_LIST_STACKING;
        atoms_.clientList = e._NET_CLIENT_LIST;
        atoms_.netWmName = e._NET_WM_NAME;
        atoms_.utf8String = e.UTF8_STRING;
        atoms_.frameExtents = e._NET_FRAME_EXTENTS;
        atoms_.windowType = e._NET_WM_WINDOW_TYPE;
        atoms_.typeDesktop = e._NET_WM_WINDOW_TYPE_DESKTOP;
        atoms_.typeDock = e._NET_WM_WINDOW_TYPE_DOCK;
        atoms_.moveResize = e._NET_MOVERESIZE_WINDOW;
        atoms_.restackWindow = e._NET_RESTACK_WINDOW;
        atoms_.wmPid = e._NET_WM_PID;
        atoms_.activeWindow = e._NET_ACTIVE_WINDOW;
        atoms_.manager = e.MANAGER;
        atoms_.supported = e._NET_SUPPORTED;
        atoms_.numberOfDesktops = e._NET_NUMBER_OF_DESKTOPS;
        atoms_.currentDesktop = e._NET_CURRENT_DESKTOP;
        atoms_.workArea = e._NET_WORKAREA;
        atoms_.wmDesktop = e._NET_WM_DESKTOP;
        atoms_.netWmState = e._NET_WM_STATE;
        atoms_.stateMaximizedVert = e._NET_WM_STATE_MAXIMIZED_VERT;
        atoms_.stateMaximizedHorz = e._NET_WM_STATE_MAXIMIZED_HORZ;
        atoms_.stateAbove = e._NET_WM_STATE_ABOVE;
        atoms_.stateSkipTaskbar = e._NET_WM_STATE_SKIP_TASKBAR;
        atoms_.stateSkipPager = e._NET_WM_STATE_SKIP_PAGER;
        atoms_.typeDialog = e._NET_WM_WINDOW_TYPE_DIALOG;
        atoms_.typeUtility = e._NET_WM_WINDOW_TYPE_UTILITY;
    }
    // Notes a connection that broke during the setup before anyone uses it.
    CheckConnection();
}

XcbConnection::~XcbConnection() {
    ewmh_.reset();
    if (connection_ != nullptr) {
        // What was sent last is carried out before the connection closes: a request flushed
        // just before it closed was measured to be lost in most runs (the removal of the added
        // desktop at the close, in 7 of 8 runs under kwin), and nothing after it would notice.
        if (!lost_) {
            // The server handles a client's requests in order, so an answer to this cheap question
            // shows that those sent before it were handled. The reply is ours to free.
            free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        }
        xcb_disconnect(connection_);
    }
}

int XcbConnection::Fd() const {
    return connection_ != nullptr ? xcb_get_file_descriptor(connection_) : -1;
}

// Each user owns one slot, and a new mask replaces only that user's earlier one.
void XcbConnection::WantRootEvents(RootEventUser user, std::uint32_t mask) {
    rootMasks_[static_cast<int>(user)] = mask;
    SendRootMask();
}

// A plain switch, not a counter: one call with false ends the deafness however many calls with
// true came before.
void XcbConnection::DeafToRootSubstructure(bool deaf) {
    if (deaf != deaf_) {
        deaf_ = deaf;
        SendRootMask();
    }
}

void XcbConnection::SendRootMask() {
    if (!Connected()) {
        return;
    }
    // The server keeps one event mask per client and window, and each request replaces it whole.
    // Sending one user's mask alone would silence the other, so the two are joined.
    std::uint32_t all = rootMasks_[0] | rootMasks_[1];
    if (deaf_) {
        // Only the sent copy loses the bit; the slots keep it, so hearing comes back with the next
        // send. With 0x480000 wanted (property changes and substructure), 0x400000 is sent.
        all &= ~std::uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    }
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &all);
}

void XcbConnection::Flush() {
    if (Connected()) {
        xcb_flush(connection_);
        CheckConnection();
    }
}

// Waits for the answer to a question whose content does not matter; by then the server has worked
// through the requests sent earlier.
void XcbConnection::RoundTrip() {
    if (Connected()) {
        Await(xcb_get_input_focus_reply, xcb_get_input_focus(connection_));
        CheckConnection();
    }
}

bool XcbConnection::CheckConnection() {
    if (connection_ == nullptr) {
        return false;
    }
    if (!lost_ && xcb_connection_has_error(connection_) != 0) {
        // Set before the callback runs, so a callback that comes back here does not start itself
        // again. It is never cleared in this code, so the loss is reported once.
        lost_ = true;
        if (onLost_) {
            onLost_();
        }
    }
    return !lost_;
}

void XcbConnection::HandleError(const xcb_generic_error_t* error) const {
    // Windows of other programs can vanish between a request and its handling, so these two errors
    // are part of normal running. Other errors end the program in strict mode and are dropped
    // otherwise. The caller keeps ownership of the error.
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

// Stores the answer, while FindManager only returns it. ManagerNameNow uses the latter, so the
// change of manager that ReadRootLists looks for is not used up by a question in between.
xcb_window_t XcbConnection::ReadManager() {
    return manager_ = FindManager();
}

xcb_window_t XcbConnection::FindManager() {
    if (!Connected() || !ewmh_->ready) {
        return 0;
    }
    auto read = [this](xcb_window_t w) -> xcb_window_t {
        xcb_window_t found = 0;
        xcb_generic_error_t* error = nullptr;
        if (xcb_ewmh_get_supporting_wm_check_reply(
                &ewmh_->c, xcb_ewmh_get_supporting_wm_check(&ewmh_->c, w), &found, &error) == 0) {
            found = 0;
        }
        HandleError(error);
        std::free(error);
        return found;
    };
    const xcb_window_t w = read(root_);
    // A manager's check window must name itself in the same property. If the root names 0x400001
    // but that window is gone, the second read gives 0 and a property left by a dead manager does
    // not count.
    return w != 0 && read(w) == w ? w : 0;
}

std::vector<xcb_window_t> XcbConnection::ClientList() {
    if (!Connected() || !ewmh_->ready) {
        return {};
    }
    xcb_ewmh_get_windows_reply_t list{};
    xcb_generic_error_t* error = nullptr;
    std::vector<xcb_window_t> windows;
    if (xcb_ewmh_get_client_list_reply(
            &ewmh_->c, xcb_ewmh_get_client_list(&ewmh_->c, screenNumber_), &list, &error) != 0) {
        // Copied before the wipe, because list.windows points into the reply that the wipe frees.
        windows.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    HandleError(error);
    std::free(error);
    return windows;
}

// Prefers _NET_WM_PID, which the window's program sets itself, and asks the X-Resource extension
// only when that is missing. Returns -1 when neither knows.
pid_t XcbConnection::WindowPid(xcb_window_t window) {
    if (!Connected()) {
        return -1;
    }
    if (ewmh_->ready) {
        std::uint32_t pid = 0;
        xcb_generic_error_t* error = nullptr;
        const bool found =
            xcb_ewmh_get_wm_pid_reply(&ewmh_->c, xcb_ewmh_get_wm_pid(&ewmh_->c, window), &pid,
                                      &error) != 0;
        HandleError(error);
        std::free(error);
        if (found) {
            return static_cast<pid_t>(pid);
        }
    }
    return CreatorPid(connection_, window,
                      [this](const xcb_generic_error_t* e) { HandleError(e); });
}

// Asks the server which local process made the window's client. It takes a bare connection, so it
// works without an XcbConnection; an empty onError drops the errors.
pid_t CreatorPid(xcb_connection_t* connection, xcb_window_t window,
                 const std::function<void(const xcb_generic_error_t*)>& onError) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto ids = AwaitReply(connection, xcb_res_query_client_ids_reply,
                                xcb_res_query_client_ids(connection, 1, &spec),
                                [&onError](const xcb_generic_error_t* e) {
                                    if (onError) {
                                        onError(e);
                                    }
                                });
    if (!ids) {
        return -1;
    }
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        // The length counts 32-bit words, so 1 means a single process id. Entries of another kind
        // or size are passed over.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) == 1) {
            return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return -1;
}

void XcbConnection::SendRootMessage(xcb_window_t window, xcb_atom_t type,
                                    std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (std::uint32_t d : data) {
        // A client message of format 32 has room for five words, so data may hold no more; words
        // not given stay zero from the initialisation.
        event.data.data32[i++] = d;
    }
    if (type == atoms_.activeWindow) {
        // The time of sending, which ActivatedByUs compares with; a repeated request for the same
        // window starts its second anew.
        ownActivations_[window] = std::chrono::steady_clock::now();
    }
    // Goes to the root with both substructure masks, as EWMH asks, so that the manager, which
    // holds the redirect, receives it. Nothing is flushed here: the message may wait in xcb's
    // buffer until a flush or a wait for a reply.
    xcb_send_event(Get(), 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// True for less than a second after our request: after 400 ms yes, after exactly 1 s no. The
// steady clock keeps changes of the system time out of it.
bool XcbConnection::ActivatedByUs(xcb_window_t window) const {
    const auto it = ownActivations_.find(window);
    return it != ownActivations_.end() &&
           std::chrono::steady_clock::now() - it->second < std::chrono::seconds(1);
}

std::optional<std::uint32_t> XcbConnection::RootCardinal(xcb_atom_t property) {
    const auto r = Await(xcb_get_property_reply,
                         xcb_get_property(Get(), 0, Root(), property, XCB_ATOM_CARDINAL, 0, 1));
    // The length is in bytes, so 4 is one value. A missing property or one of another type comes
    // back with length 0 and gives nullopt; of a longer one only the first value was asked for.
    if (!r || xcb_get_property_value_length(r.get()) != 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

}  // namespace tav
