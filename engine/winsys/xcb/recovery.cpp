// The recovery from a switch record that a dead program left.
#include "engine/winsys/xcb/recovery.h"

#include <thread>

#include "engine/switching.h"
#include "engine/winsys/xcb/switchrecord.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"

namespace tav {

int RecoverSwitchRecord(XcbWindowSystem& ws, std::optional<std::chrono::milliseconds> wait) {
    SwitchRecord kept(ws.Connection());
    std::optional<SwitchRecord::Kept> record = kept.Read();
    if (!record) {
        return -1;
    }
    if (wait) {
        const auto deadline = std::chrono::steady_clock::now() + *wait;
        // The keeper goes when the server closes the dead program's connection, and the server
        // closes it only after carrying out every request that connection sent: from then on
        // no late move of the dead program can undo ours.
        while (kept.WindowExists(record->keeper)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        record = kept.Read();  // as the dead program last left it
        if (!record) {
            return -1;
        }
    }
    PutRecordedWindowsBack(ws, record->moves);
    kept.Clear();
    ws.Sync();
    return static_cast<int>(record->moves.size());
}

}  // namespace tav
