// One running copy per X display: the first copy owns a selection on the display, a later copy
// sees the owner and knows a previous instance runs.
#pragma once

#include <string>

struct xcb_connection_t;

namespace tav {

class SingleInstance {
  public:
    // Connects to the display (nullptr: $DISPLAY) and claims the selection of its default screen
    // unless another client already owns it. Check and claim happen under a server grab, so of two
    // copies started at the same moment exactly one becomes the first.
    explicit SingleInstance(const char* displayName = nullptr);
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

    // The selection's name for an X screen number: "_TAVRINTH_INSTANCE_S0" for screen 0.
    static std::string SelectionName(int screen);

  private:
    xcb_connection_t* connection_ = nullptr;
    unsigned selection_ = 0;    // the selection's atom
    unsigned ownerWindow_ = 0;  // our unmapped window that owns it, 0 when we do not
    bool previous_ = false;
};

}  // namespace tav
