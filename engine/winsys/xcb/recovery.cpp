// The recovery from a switch record that a dead program left.
#include "engine/winsys/xcb/recovery.h"

#include <algorithm>
#include <thread>

#include "engine/switching.h"
#include "engine/winsys/xcb/switchrecord.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"

namespace tav {

namespace {

constexpr int kLooksAfterPutBack = 8;
constexpr std::chrono::milliseconds kLookInterval{50};

}  // namespace

Recovery RecoverSwitchRecord(XcbWindowSystem& ws, std::optional<std::chrono::milliseconds> wait) {
    SwitchRecord kept(ws.Connection());
    std::optional<SwitchRecord::Kept> record = kept.Read();
    std::optional<SwitchRecord::KeptDesktop> desktop = kept.ReadHidingDesktop();
    Recovery done;
    if (!record && !desktop) {
        return done;
    }
    if (wait) {
        const auto deadline = std::chrono::steady_clock::now() + *wait;
        // The keeper goes when the server closes the dead program's connection, and the server
        // closes it only after carrying out every request that connection sent: from then on
        // no late move of the dead program can undo ours.
        while (kept.WindowExists(record ? record->keeper : desktop->keeper)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return done;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // As the dead program last left them.
        record = kept.Read();
        desktop = kept.ReadHidingDesktop();
        if (!record && !desktop) {
            return done;
        }
    }
    done.found = true;
    // Windows that go back to another screen go to the dead program's hiding desktop, as they
    // would have under it, not through a measurement of the manager anew.
    const bool adopted = desktop && ws.AdoptHidingDesktop(desktop->desktop);
    if (desktop && (desktop->desktop.added || desktop->desktop.icons)) {
        // Nothing may stay on a desktop that goes, nor as an icon that the user never asked
        // for: every window comes onto the display as a close gathers them. The census finds each
        // where the dead program left it, parked or hidden, by what it recorded on the window;
        // going home by the switch record first would gain nothing, and a census taken before the
        // manager had carried out those moves would see the windows short of home and gather them
        // back there.
        GatherCensusedWindows(ws);
        done.gathered = true;
        done.removedDesktop = adopted && ws.RemoveAddedHidingDesktop();
    } else if (record) {
        PutRecordedWindowsBack(ws, record->moves);
        ws.Sync();
        // The manager hears of the death when we do, and one that focuses another window then
        // may move it into view (fluxbox does, within a few tens of milliseconds): a window that
        // stayed where it lay is put back once more should it move meanwhile.
        for (int look = 0; look < kLooksAfterPutBack; ++look) {
            std::this_thread::sleep_for(kLookInterval);
            if (PutMovedStayingWindowsBack(ws, record->moves) > 0) {
                ws.Sync();
            }
        }
        done.putBack = static_cast<int>(std::count_if(record->moves.begin(), record->moves.end(),
                                                      [](const auto& m) { return !m.stays; }));
    }
    if (record) {
        kept.Clear();
    }
    if (!adopted) {
        kept.KeepHidingDesktop(std::nullopt);
    }
    ws.Sync();
    return done;
}

std::string DescribeRecovery(const Recovery& recovery) {
    std::string said;
    if (recovery.putBack > 0) {
        said = std::to_string(recovery.putBack) + " window(s) of its last switch put back";
    }
    if (recovery.gathered) {
        said += said.empty() ? "" : ", ";
        said += recovery.removedDesktop
                    ? "every window gathered onto the display and the desktop it added removed"
                    : "every window gathered onto the display";
    }
    return said;
}

}  // namespace tav
