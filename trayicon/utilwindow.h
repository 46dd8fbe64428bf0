// Hidden message windows: a small numeric handle, a window method, and a queue served by Qt's
// event loop, so that posted messages run between other handlers and never inside them.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

namespace tav {

struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// The default handling of a message nobody handles: result 0.
std::intptr_t DefWindowProc(std::uint16_t window, std::uint32_t msg, std::uintptr_t wParam,
                            std::intptr_t lParam);

class UtilWindow : public QObject {
  public:
    using Method = std::function<void(TMessage&)>;

    // The handle is unique among live windows, never 0, and fits in 16 bits.
    explicit UtilWindow(Method method);
    ~UtilWindow() override;

    std::uint16_t Handle() const { return handle_; }
    // Runs the method on the message at once, as a sent message does.
    std::intptr_t Send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

    // The live window with this handle, or nullptr.
    static UtilWindow* Find(std::uint32_t handle);

  protected:
    bool event(QEvent* e) override;

  private:
    std::uint16_t handle_;
    Method method_;
};

// Queues a message for the window; false (nothing queued) for a handle that names no window.
bool PostMessage(std::uint32_t window, std::uint32_t msg, std::uintptr_t wParam,
                 std::intptr_t lParam);

// The hidden window lifecycle of the class library.
UtilWindow* AllocateHWnd(UtilWindow::Method method);
void DeallocateHWnd(UtilWindow* window);

}  // namespace tav
