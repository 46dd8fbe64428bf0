// The monitor the program's dialogs, boxes and menus open on: the pager's. The pager names it;
// the boxes, the about box and the configuration dialog place themselves by it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

namespace tav {

// `monitor` gives the pager's monitor in root coordinates each time it is asked, until `owner`
// clears it (a pager made while another still exists takes over). None set stands for the
// primary screen.
void SetDialogMonitor(const void* owner, std::function<QRect()> monitor);
void ClearDialogMonitor(const void* owner);
QRect DialogMonitor();

// The top-left corner that centres a window of outer size `outer` in `area`.
QPoint CentredIn(const QRect& area, QSize outer);

}  // namespace tav
