// One running copy per X display: the first copy owns a selection on the display, a later copy
// sees the owner, knows a previous instance runs, and can ask it to come forward or to close.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

namespace tav {

class XcbConnection;

class SingleInstance {
  public:
    // Opens a connection of its own to the display of `x` (closing it is what releases the
    // claim) and claims the selection of x's screen, _TAVRINTH_INSTANCE_S<screen>, unless
    // another client already owns it. The atoms come from x's table. Check and claim happen
    // under a server grab, so of two copies started at the same moment exactly one becomes the
    // first.
    explicit SingleInstance(const XcbConnection& x);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when the display could not be opened; then no copy counts as previous.
    bool Connected() const { return connection_ != nullptr; }
    // True when another client owned the selection when this object was made.
    bool PreviousInstance() const { return previous_; }
    // True while this copy holds the selection (it is released when this object goes away or
    // the process ends, so a crashed copy never blocks the next start).
    bool Owner() const { return ownerWindow_ != 0; }

    // The connection's file descriptor (-1 without a connection), for a socket notifier, and the
    // call that answers what arrived on it: conversion requests are refused, a lost selection is
    // noted. Without these the server's events for this connection only pile up.
    int Fd() const;
    void ProcessEvents();

    // What a later copy asks of the running one, sent as a client message to its owner window.
    enum class Request : std::uint32_t {
        Activate = 1,  // show the pager and bring it forward
        Close = 2,     // close the pager the usual way, which gathers every window
    };
    // A later copy: sends the request to the running copy; false when there is none or it could
    // not be sent. The running copy acts on it in its ProcessEvents.
    bool Ask(Request request);
    // A later copy: waits up to `timeout` for the running copy to give the selection up (it does
    // when it ends); true when no copy owns it any more.
    bool WaitUntilReleased(std::chrono::milliseconds timeout);
    // The running copy: called from ProcessEvents for each request a later copy sent. Requests
    // read before a handler is set are kept and handed to it when it is set.
    void SetRequestHandler(std::function<void(Request)> handler);

  private:
    xcb_connection_t* connection_ = nullptr;
    unsigned selection_ = 0;      // the selection's atom
    unsigned requestAtom_ = 0;    // the client message type of a Request
    unsigned previousOwner_ = 0;  // the running copy's owner window, when this one is later
    std::function<void(Request)> onRequest_;
    std::vector<Request> unhandled_;
    unsigned ownerWindow_ = 0;  // our unmapped window that owns it, 0 when we do not
    bool previous_ = false;
};

}  // namespace tav
