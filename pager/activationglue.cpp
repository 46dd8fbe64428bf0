// Following the manager's activations from the pager's event loop.
#include "pager/activationglue.h"

namespace tav {

namespace {
constexpr int kWaitStepMs = 20;  // 50 looks: a second for the window to be back
}  // namespace

ActivationGlue::ActivationGlue(WindowSystem& ws, SwitchQueue& queue,
                               std::function<int()> shownScreen)
    : ws_(ws), follower_(ws, queue, std::move(shownScreen)) {
    wait_.setInterval(kWaitStepMs);
    connect(&wait_, &QTimer::timeout, this, [this] {
        follower_.Continue();
        if (!follower_.Waiting()) {
            wait_.stop();
        }
    });
    ws_.SetActivationHandler([this](const ManagerActivation& report) {
        QMetaObject::invokeMethod(
            this, [this, report] { Follow(report); }, Qt::QueuedConnection);
    });
}

ActivationGlue::~ActivationGlue() {
    ws_.SetActivationHandler({});
}

void ActivationGlue::Follow(const ManagerActivation& report) {
    follower_.Follow(report);
    if (follower_.Waiting()) {
        wait_.start();
    }
}

}  // namespace tav
