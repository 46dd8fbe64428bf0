// The census: one pass over the top-level windows that appends an entry and a title line for
// every visible, titled, non-empty window.
#pragma once

#include <string>

#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The title (up to 132 characters) and the outer rectangle of a window; false for an untitled
// window or one that has closed. Both the census and the gathering of minimized windows count
// only windows that pass this and have an area.
bool ReadTitledWindow(WindowSystem& ws, WindowHandle window, std::string& title, Rect& rect);
inline bool IsEmptyRect(const Rect& rect) {
    return rect.top == rect.bottom || rect.left == rect.right;
}

// The per-window step: appends to entries (ListBox2) and titles (ListBox1) when the window
// counts. Always returns true, so the enumeration runs to its end.
bool CensusProc(WindowSystem& ws, WindowHandle window, Lines& titles, Lines& entries);

// EnumWindows with CensusProc. Never clears the lists.
void TakeCensus(WindowSystem& ws, Lines& titles, Lines& entries);

}  // namespace tav
