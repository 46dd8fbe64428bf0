// Ownership of xcb replies and the one way this program waits for one: xcb hands out malloc'ed
// replies and errors that the caller must free.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

namespace tav {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the answer to `cookie` on `connection`. An error (a window that vanished meanwhile,
// say) gives no reply and is handed to onError(const xcb_generic_error_t*) before it is freed,
// so it never lands in the event queue to be met later without its request.
template <typename ReplyFn, typename Cookie, typename OnError>
auto AwaitReply(xcb_connection_t* connection, ReplyFn replyFn, Cookie cookie, OnError&& onError) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = replyFn(connection, cookie, &error);
    if (error != nullptr) {
        onError(static_cast<const xcb_generic_error_t*>(error));
        std::free(error);
    }
    return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

}  // namespace tav
