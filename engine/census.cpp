// The census of top-level windows.
#include "engine/census.h"

#include "engine/entry.h"
#include "engine/layout.h"
#include "engine/shortstring.h"

namespace tav {

char ClassifyRect(const Rect& r, int W, int H, int unit) {
    const int L = r.left;
    const int T = r.top;
    const int R = r.right;
    const int B = r.bottom;
    const bool leftInRange = -10 <= L && L <= W;
    const bool topInRange = -10 <= T && T <= H;
    // The last test that holds decides, so the order of these lines matters.
    char cls = 0;
    if (R <= 0 && B <= 0)
        cls = '1';
    if (R <= 0 && topInRange)
        cls = '4';
    if (R <= 0 && T >= H)
        cls = '7';
    if (B <= 0 && leftInRange)
        cls = '2';
    if (leftInRange && T >= -10)
        cls = '5';
    if (leftInRange && T >= H)
        cls = '8';
    if (L >= W && B <= 0)
        cls = '3';
    if (L >= W && topInRange)
        cls = '6';
    if (L >= W && T >= H)
        cls = '9';
    // Out-of-layout area: beyond 2.9 screen steps on both axes.
    if (10 * L >= 29 * unit && 10 * T >= 29 * unit)
        cls = 'm';
    // Parked home windows: right edge at three screen steps or more to the left.
    if (R <= -3 * unit && topInRange)
        cls = 'x';
    return cls == 0 ? '5' : cls;
}

bool CensusProc(WindowSystem& ws, WindowHandle window, Lines& titles, Lines& entries) {
    std::string title;
    if (ws.GetWindowText(window, title, 133) == 0) {
        return true;
    }
    Rect rect;
    if (!ws.GetWindowRect(window, rect)) {
        return true;  // closed between the enumeration and now
    }
    if (!ws.IsWindowVisible(window) || rect.top == rect.bottom || rect.left == rect.right) {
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
