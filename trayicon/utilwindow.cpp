// Hidden message windows and their queue on top of Qt's posted events.
#include "trayicon/utilwindow.h"

#include <QCoreApplication>

#include <map>

namespace tav {

namespace {

// Gives each hidden window a 16-bit handle in a shared map and delivers messages to its method, at
// once through Send or later through PostMessage. A posted message travels in a MessageEvent on
// Qt's queue, and UtilWindow::event unwraps it and calls the method. Handles enter the map in the
// constructor and leave it in the destructor, so Find sees only live windows.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
  public:
    explicit MessageEvent(const TMessage& message) : QEvent(kMessageEvent), message_(message) {}
    TMessage message_;
};

std::map<std::uint16_t, UtilWindow*>& Windows() {
    static std::map<std::uint16_t, UtilWindow*> windows;
    return windows;
}

std::uint16_t NextFreeHandle() {
    static std::uint16_t next = 0;
    auto& windows = Windows();
    // After 65535 the counter wraps to 0, which is skipped like any handle in use, so a freed
    // handle returns only after a full round.
    do {
        ++next;
    } while (next == 0 || windows.count(next) != 0);
    return next;
}

}  // namespace

std::intptr_t DefWindowProc(std::uint16_t, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

UtilWindow::UtilWindow(Method method) : handle_(NextFreeHandle()), method_(std::move(method)) {
    Windows()[handle_] = this;
}

UtilWindow::~UtilWindow() {
    // Qt drops the events still queued for a deleted object.
    Windows().erase(handle_);
}

std::intptr_t UtilWindow::Send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    TMessage message{msg, wParam, lParam, 0};
    method_(message);
    return message.Result;
}

UtilWindow* UtilWindow::Find(std::uint32_t handle) {
    // Without the range check the cast would cut 65537 to 1 and find another window.
    if (handle == 0 || handle > 0xFFFF) {
        return nullptr;
    }
    auto found = Windows().find(static_cast<std::uint16_t>(handle));
    return found != Windows().end() ? found->second : nullptr;
}

bool UtilWindow::event(QEvent* e) {
    if (e->type() == kMessageEvent) {
        TMessage message = static_cast<MessageEvent*>(e)->message_;
        method_(message);
        return true;
    }
    return QObject::event(e);
}

bool PostMessage(std::uint32_t window, std::uint32_t msg, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    UtilWindow* target = UtilWindow::Find(window);
    if (target == nullptr) {
        return false;
    }
    // Qt owns the event from here on. Nobody reads the Result of a posted message.
    QCoreApplication::postEvent(target, new MessageEvent(TMessage{msg, wParam, lParam, 0}));
    return true;
}

UtilWindow* AllocateHWnd(UtilWindow::Method method) {
    return new UtilWindow(std::move(method));
}

void DeallocateHWnd(UtilWindow* window) {
    delete window;
}

}  // namespace tav
