// The recovery from a switch record that a dead program left.
#include "engine/winsys/xcb/recovery.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "engine/switching.h"
#include "engine/winsys/xcb/switchrecord.h"
#include "engine/winsys/xcb/trustedplace.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"

namespace tav {

namespace {

constexpr int kLooksAfterPutBack = 8;
constexpr std::chrono::milliseconds kLookInterval{50};

// Long enough for the server to close a dead connection on a busy display, short enough that
// the windows are back within two seconds of the death.
constexpr std::chrono::milliseconds kWriterGoneWait{1500};

// Whether a record's keeper is one a dead pager of this display left: not the root or none,
// this watcher's own program's where it knows it, and, with `wait`, gone within it.
bool KeeperGone(SwitchRecord& kept, xcb_window_t keeper, xcb_window_t root, xcb_window_t ownKeeper,
                std::optional<std::chrono::milliseconds> wait, Refusals& refusals) {
    if (keeper == 0 || keeper == root) {
        refusals.Say("a record kept by no window of a pager");
        return false;
    }
    if (ownKeeper != 0 && keeper != ownKeeper) {
        refusals.Say("a record of another program");
        return false;
    }
    if (!wait) {
        // The caller holds the display's claim, so no pager that kept a record lives; a keeper
        // that exists is a reused id (the server hands a dead client's ids to the next one, often
        // this very program), not a sign of a live writer.
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + *wait;
    // The keeper goes when the server closes the dead program's connection, and the server
    // closes it only after carrying out every request that connection sent: from then on no
    // late move of the dead program can undo ours.
    while (kept.WindowExists(keeper)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            refusals.Say("a record whose keeper did not end");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Only rectangles that a pager of this display could have recorded are acted on: inside the
// plane of the nine screens and the parking place, and of the window's size now (unless the
// window was un-maximized to leave, or is maximized). Anything else would move or resize an
// ordinary window on someone's word.
std::vector<RecordedMove> Trusted(XcbWindowSystem& ws, const std::vector<RecordedMove>& moves,
                                  Refusals& refusals) {
    const int W = ws.DisplayWidth();
    const int H = ws.DisplayHeight();
    std::vector<RecordedMove> trusted;
    int refused = 0;
    for (const RecordedMove& m : moves) {
        Rect now;
        if (!ws.GetWindowRect(m.window, now)) {
            continue;  // closed since: nothing to put back
        }
        const bool sameSize = now.right - now.left == m.home.right - m.home.left &&
                              now.bottom - now.top == m.home.bottom - m.home.top;
        if (InsideThePlane(m.home, W, H) && (sameSize || ws.MaximizedOrRecordedSo(m.window))) {
            trusted.push_back(m);
        } else {
            ++refused;
        }
    }
    if (refused > 0) {
        refusals.Say("recorded places outside the screens or of another size than the window");
    }
    return trusted;
}

}  // namespace

Recovery RecoverSwitchRecord(XcbWindowSystem& ws, std::optional<std::chrono::milliseconds> wait,
                             xcb_window_t ownKeeper,
                             const std::optional<std::optional<HidingDesktopRecord>>& told) {
    SwitchRecord kept(ws.Connection());
    Refusals refusals;
    const xcb_window_t root = ws.Connection().Root();
    std::optional<SwitchRecord::Kept> record = kept.Read();
    refusals.Say(kept.Refusal());
    std::optional<SwitchRecord::KeptDesktop> desktop = kept.ReadHidingDesktop();
    refusals.Say(kept.Refusal());
    if (told && ownKeeper != 0) {
        // What the program said it kept, not what the root says now.
        desktop.reset();
        if (*told) {
            desktop = SwitchRecord::KeptDesktop{ownKeeper, **told};
        }
    }
    if (record && !KeeperGone(kept, record->keeper, root, ownKeeper, wait, refusals)) {
        record.reset();
    }
    if (desktop && !KeeperGone(kept, desktop->keeper, root, ownKeeper, wait, refusals)) {
        desktop.reset();
    }
    Recovery done;
    // Nine desktops of the manager showed the screens: every window comes onto the desktop
    // shown, at its place there, as a close gathers them; then the user's desktops come back.
    if (std::optional<DesktopScreens::Kept> screens = ws.ReadDesktopScreensRecord();
        screens && KeeperGone(kept, screens->keeper, root, ownKeeper, wait, refusals)) {
        done.found = true;
        if (ws.AdoptDesktopScreens(screens->user)) {
            GatherCensusedWindows(ws);
            done.gathered = true;
        }
        ws.GiveBackDesktops();
        kept.Clear();
        kept.KeepHidingDesktop(std::nullopt);
        ws.Sync();
        return done;
    }
    if (!record && !desktop) {
        return done;
    }
    if (wait) {
        // As the dead program last left them.
        const xcb_window_t keeper = record ? record->keeper : desktop->keeper;
        if (record = kept.Read(); record && record->keeper != keeper) {
            record.reset();
        }
        if (!(told && ownKeeper != 0)) {
            if (desktop = kept.ReadHidingDesktop(); desktop && desktop->keeper != keeper) {
                desktop.reset();
            }
        }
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
        const std::vector<RecordedMove> moves = Trusted(ws, record->moves, refusals);
        PutRecordedWindowsBack(ws, moves);
        ws.Sync();
        // The manager hears of the death when we do, and one that focuses another window then
        // may move it into view (fluxbox does, within a few tens of milliseconds, to the window
        // last sent away too): a recorded window is put back once more should it move meanwhile.
        for (int look = 0; look < kLooksAfterPutBack; ++look) {
            std::this_thread::sleep_for(kLookInterval);
            if (PutMovedRecordedWindowsBack(ws, moves) > 0) {
                ws.Sync();
            }
        }
        done.putBack = static_cast<int>(std::count_if(
            moves.begin(), moves.end(), [](const RecordedMove& m) { return !m.stays; }));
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

int RecoverAfterDeath(const std::string& display, xcb_window_t keeper,
                      const std::optional<std::optional<HidingDesktopRecord>>& told) {
    XcbWindowSystem ws(display.c_str());
    if (!ws.Connected()) {
        return 1;
    }
    const Recovery recovery = RecoverSwitchRecord(ws, kWriterGoneWait, keeper, told);
    if (recovery.putBack > 0 || recovery.gathered) {
        std::fprintf(stderr, "tavrinth: the pager ended without closing; %s\n",
                     DescribeRecovery(recovery).c_str());
    }
    return 0;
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
