// The census of top-level windows.
#include "engine/census.h"

#include "engine/entry.h"
#include "engine/layout.h"
#include "engine/shortstring.h"

namespace tav {

bool ReadTitledWindow(WindowSystem& ws, WindowHandle window, std::string& title, Rect& rect) {
    if (ws.GetWindowText(window, title, 133) == 0) {
        return false;
    }
    return ws.GetWindowRect(window, rect);  // false: closed between the enumeration and now
}

bool CensusProc(WindowSystem& ws, WindowHandle window, Lines& titles, Lines& entries) {
    std::string title;
    Rect rect;
    if (!ReadTitledWindow(ws, window, title, rect) || !ws.IsWindowVisible(window) ||
        IsEmptyRect(rect)) {
        return true;
    }
    const int W = ws.DisplayWidth();
    const int H = ws.DisplayHeight();
    const char cls = ClassifyRect(rect, W, H, LayoutUnit(W, H));
    const std::string classText(1, cls);
    entries.Add(FormatEntry(classText, window, rect));
    // A title of 132 characters may take more bytes than a line holds: cut whole characters.
    titles.Add(Utf8PrefixBytes(classText + " " + title, kShortStringMax));
    return true;
}

void TakeCensus(WindowSystem& ws, Lines& titles, Lines& entries) {
    ws.EnumWindows([&](WindowHandle window) { return CensusProc(ws, window, titles, entries); });
}

}  // namespace tav
