// A timer switched on and off like the class library's: switching on a timer that already runs
// leaves its next tick where it was, switching on one that is off waits a full interval.
#pragma once

#include <QTimer>

namespace tav {

class SwitchTimer : public QTimer {
    Q_OBJECT
  public:
    using QTimer::QTimer;

    // QTimer::start would restart a running timer and so push its next tick away; a refresh
    // that is switched on by every step must keep ticking once a second.
    void SetEnabled(bool on) {
        if (!on) {
            stop();
        } else if (!isActive()) {
            start();
        }
    }
    bool Enabled() const { return isActive(); }
};

}  // namespace tav
