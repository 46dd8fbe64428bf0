// The census: one pass over the top-level windows that appends an entry and a title line for
// every visible, titled, non-empty window.
#pragma once

#include <string>

#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The screen class character of a rectangle on a display of W by H ("1".."9", "m", "x").
char ClassifyRect(const Rect& rect, int displayWidth, int displayHeight, int unit);

// The per-window step: appends to entries (ListBox2) and titles (ListBox1) when the window
// counts. Always returns true, so the enumeration runs to its end.
bool CensusProc(WindowSystem& ws, WindowHandle window, Lines& titles, Lines& entries);

// EnumWindows with CensusProc. Never clears the lists.
void TakeCensus(WindowSystem& ws, Lines& titles, Lines& entries);

}  // namespace tav
