// Previous-instance detection through an X selection owned by the running copy.
#include "engine/winsys/xcb/singleinstance.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/winsys/xcb/xcbconnection.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

namespace {

// An error of the claim's own requests leaves no answer, which each check then sees.
void Ignore(const xcb_generic_error_t*) {}

}  // namespace

SingleInstance::SingleInstance(const XcbConnection& x) {
    if (!x.Connected()) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(x.DisplayName().c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        return;
    }
    xcb_screen_t* screen = it.data;

    // The claim is the one of the screen the program works on.
    const XcbAtoms& atoms = x.Atoms();
    if (screenNumber != x.ScreenNumber() || atoms.instanceSelection == XCB_ATOM_NONE ||
        atoms.instanceRequest == XCB_ATOM_NONE) {
        return;
    }
    selection_ = atoms.instanceSelection;
    requestAtom_ = atoms.instanceRequest;

    // The owner window is never mapped; it only names this copy as the selection's owner and
    // receives the selection events.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, mask, values);

    // Look and claim in one step: no other client runs between the two while the server is
    // grabbed.
    xcb_grab_server(c);
    const auto owner = AwaitReply(c, xcb_get_selection_owner_reply,
                                  xcb_get_selection_owner(c, selection_), Ignore);
    if (owner && owner->owner != XCB_NONE) {
        previous_ = true;
        previousOwner_ = owner->owner;
    } else if (owner) {
        xcb_set_selection_owner(c, window, selection_, XCB_CURRENT_TIME);
    }
    xcb_ungrab_server(c);

    if (!previous_ && owner) {
        const auto check = AwaitReply(c, xcb_get_selection_owner_reply,
                                      xcb_get_selection_owner(c, selection_), Ignore);
        if (check && check->owner == window) {
            ownerWindow_ = window;
            return;
        }
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
}

SingleInstance::~SingleInstance() {
    if (connection_ != nullptr) {
        // Closing the connection releases the selection and destroys the owner window.
        xcb_disconnect(connection_);
    }
}

int SingleInstance::Fd() const {
    return connection_ != nullptr ? xcb_get_file_descriptor(connection_) : -1;
}

void SingleInstance::SetRequestHandler(std::function<void(Request)> handler) {
    onRequest_ = std::move(handler);
    if (!onRequest_) {
        return;
    }
    const std::vector<Request> unhandled = std::move(unhandled_);
    unhandled_.clear();
    for (const Request request : unhandled) {
        onRequest_(request);
    }
}

bool SingleInstance::Ask(Request request) {
    if (connection_ == nullptr || previousOwner_ == 0) {
        return false;
    }
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = previousOwner_;
    message.type = requestAtom_;
    message.data.data32[0] = static_cast<uint32_t>(request);
    // No event mask: the event goes to the client that made the window, the running copy.
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection_, 0, previousOwner_, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&message));
    // A copy that ended a moment ago took its window along: the request found no one.
    Reply<xcb_generic_error_t> error(xcb_request_check(connection_, sent));
    return !error;
}

bool SingleInstance::WaitUntilReleased(std::chrono::milliseconds timeout) {
    if (connection_ == nullptr || selection_ == 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto owner = AwaitReply(connection_, xcb_get_selection_owner_reply,
                                      xcb_get_selection_owner(connection_, selection_), Ignore);
        if (!owner) {
            return false;  // the connection is gone
        }
        if (owner->owner == XCB_NONE) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SingleInstance::ProcessEvents() {
    if (connection_ == nullptr) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            // The selection carries no data: refuse every conversion so a requestor never waits.
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t notify;
            std::memset(&notify, 0, sizeof notify);
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_NONE;
            xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            const uint32_t code = message->data.data32[0];
            if (ownerWindow_ != 0 && message->window == ownerWindow_ &&
                message->type == requestAtom_ && message->format == 32 &&
                (code == static_cast<uint32_t>(Request::Activate) ||
                 code == static_cast<uint32_t>(Request::Close))) {
                if (onRequest_) {
                    onRequest_(static_cast<Request>(code));
                } else {
                    unhandled_.push_back(static_cast<Request>(code));
                }
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            // Another client took the selection over; this copy no longer counts as the owner.
            ownerWindow_ = 0;
        }
        std::free(event);
    }
    xcb_flush(connection_);
}

}  // namespace tav
