// The pager's monitor for the windows that open beside it.
#include "qtboxes/dialogarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace tav {

namespace {

// Keeps one callback for the whole program, with the owner that set it, and centres windows in the
// area it gives.
std::function<QRect()>& Monitor() {
    static std::function<QRect()> monitor;
    return monitor;
}

const void*& Owner() {
    static const void* owner = nullptr;
    return owner;
}

}  // namespace

void SetDialogMonitor(const void* owner, std::function<QRect()> monitor) {
    Owner() = owner;
    Monitor() = std::move(monitor);
}

void ClearDialogMonitor(const void* owner) {
    // After A and then B have set a monitor, a late clear by A leaves B's in place.
    if (Owner() == owner) {
        Owner() = nullptr;
        Monitor() = nullptr;
    }
}

QRect DialogMonitor() {
    if (Monitor()) {
        const QRect area = Monitor()();
        if (!area.isEmpty()) {
            return area;
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
}

QPoint CentredIn(const QRect& area, QSize outer) {
    // A window larger than the area overhangs both sides: 1000 wide in 800 starts at -100.
    return {area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2};
}

}  // namespace tav
