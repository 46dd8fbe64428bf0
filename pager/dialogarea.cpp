// The pager's monitor for the windows that open beside it.
#include "pager/dialogarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace tav {

namespace {

std::function<QRect()>& Monitor() {
    static std::function<QRect()> monitor;
    return monitor;
}

}  // namespace

void SetDialogMonitor(std::function<QRect()> monitor) {
    Monitor() = std::move(monitor);
}

QRect DialogMonitor() {
    // Calling an empty function would throw, so it is tested first; an empty rectangle also falls
    // through to the primary screen.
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
    // With x 1920 and width 1920, a 600 wide window lands at 1920 + 660 = 2580; a wider one than
    // the area starts left of it.
    return {area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2};
}

}  // namespace tav
