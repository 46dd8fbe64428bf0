// The pager's side of following the window manager's activations (see ActivationFollower): a
// report is acted on from the event loop, never inside the window-system call that read it, and
// a switch that waits for its window to be back at its place is looked at every few milliseconds.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "engine/following.h"

namespace tav {

class ActivationGlue : public QObject {
  public:
    // Sets the window system's activation handler for as long as this lives.
    ActivationGlue(WindowSystem& ws, SwitchQueue& queue, std::function<int()> shownScreen);
    ~ActivationGlue() override;
    ActivationGlue(const ActivationGlue&) = delete;
    ActivationGlue& operator=(const ActivationGlue&) = delete;

  private:
    void Follow(const ManagerActivation& report);

    WindowSystem& ws_;
    ActivationFollower follower_;
    QTimer wait_;
};

}  // namespace tav
