// The Move To command and the drop of list lines on a screen button.
#include "engine/moving.h"

#include <unordered_map>

#include "engine/census.h"
#include "engine/entry.h"
#include "engine/layout.h"
#include "engine/shortstring.h"

namespace tav {

void WindowMover::MoveTo(int target, const IsSelectedFn& isSelected) {
    const int unit = LayoutUnit(ws_.DisplayWidth(), ws_.DisplayHeight());
    // The lines chosen name the windows; where each lies is taken from a census of now, since
    // the list's census may be older than the last switch. The list itself stays as it is.
    TextList titlesNow;
    TextList entriesNow;
    TakeCensus(ws_, titlesNow, entriesNow);
    std::unordered_map<WindowHandle, WindowEntry> now;
    for (int i = 0; i < entriesNow.Count(); ++i) {
        const WindowEntry e = ReadEntry(entriesNow.Get(i));
        now.emplace(e.handle, e);
    }
    const int count = lists_.listBox1.Count();
    for (int i = 0; i < count; ++i) {
        if (!isSelected(i)) {
            continue;
        }
        const WindowEntry listed = ReadEntry(ShortString(lists_.listBox2.Get(i)));
        const auto found = now.find(listed.handle);
        if (found == now.end()) {
            continue;  // closed, hidden or untitled since the list was filled
        }
        const WindowEntry& e = found->second;
        if (e.screenClass < 1 || e.screenClass > 9) {
            continue;  // parked and out-of-layout windows are not sent anywhere
        }
        const auto [dx, dy] = MoveToOffset(e.screenClass, target, unit);
        MoveEntryBy(ws_, e, dx, dy);
    }
    hooks_.StepEnd();
}

void WindowMover::DropOnScreen(int target, const IsSelectedFn& isSelected) {
    MoveTo(target, isSelected);
    lists_.listBox1.Clear();
    lists_.listBox2.Clear();
    hooks_.ProcessMessages();
    TakeCensus(ws_, lists_.listBox1, lists_.listBox2);
    hooks_.ProcessMessages();
}

void WindowMover::SendWindow(WindowHandle window, int shown, int target) {
    const int W = ws_.DisplayWidth();
    const int H = ws_.DisplayHeight();
    const int unit = LayoutUnit(W, H);
    Rect rect;
    if (target >= 1 && target <= 9 && target != shown && ws_.GetWindowRect(window, rect) &&
        ClassifyRect(rect, W, H, unit) == '5') {
        for (int i = lists_.listBox4.Count() - 1; i >= 0; --i) {
            if (ReadEntry(lists_.listBox4.Get(i)).handle == window) {
                lists_.listBox4.Delete(i);
            }
        }
        const WindowEntry entry{5, window, rect};
        if (target == 5) {
            lists_.listBox3.Add(FormatEntry("0", window, rect));
            MoveEntryBy(ws_, entry, -ParkingDistance(unit), 0);
        } else {
            const auto [dx, dy] = MoveToOffset(5, target, unit);
            MoveEntryBy(ws_, entry, dx, dy);
        }
    }
    hooks_.StepEnd();
}

bool AcceptsDrag(bool sourceIsListBox, int windowListCount) {
    return sourceIsListBox && windowListCount > 0;
}

}  // namespace tav
