// The monitor the program's dialogs, boxes and menus open on: the pager's. The pager names it;
// the boxes, the about box and the configuration dialog place themselves by it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

namespace tav {

// `monitor` gives the pager's monitor in root coordinates each time it is asked; an empty
// function (the start, and after the pager has gone) stands for the primary screen.
void SetDialogMonitor(std::function<QRect()> monitor);
QRect DialogMonitor();

// The top-left corner that centres a window of outer size `outer` in `area`.
QPoint CentredIn(const QRect& area, QSize outer);

}  // namespace tav
