// The Move To command and the drop of list lines on a screen button.
#include "engine/moving.h"

#include "engine/census.h"
#include "engine/entry.h"
#include "engine/layout.h"
#include "engine/shortstring.h"

namespace tav {

void WindowMover::MoveTo(int target, const IsSelectedFn& isSelected) {
    const int unit = LayoutUnit(ws_.DisplayWidth(), ws_.DisplayHeight());
    const int count = lists_.listBox1.Count();
    for (int i = 0; i < count; ++i) {
        if (!isSelected(i)) {
            continue;
        }
        const WindowEntry e = ReadEntry(ShortString(lists_.listBox2.Get(i)));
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

bool AcceptsDrag(bool sourceIsListBox, int windowListCount) {
    return sourceIsListBox && windowListCount > 0;
}

}  // namespace tav
