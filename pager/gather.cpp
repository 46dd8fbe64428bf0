// --gather on X11: close the running pager, or gather without one.
#include "pager/gather.h"

#include <cstdio>

#include "engine/errors.h"
#include "engine/switching.h"
#include "engine/winsys/xcb/recovery.h"
#include "engine/winsys/xcb/singleinstance.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"

namespace tav {

namespace {

// A closing pager gathers once its census and wallpaper are done, which can take a while on a
// busy display.
constexpr auto kCloseTimeout = std::chrono::seconds(20);

}  // namespace

int RunGather(SingleInstance& instance, XcbWindowSystem& ws) {
    if (instance.PreviousInstance()) {
        if (!instance.Ask(SingleInstance::Request::Close)) {
            std::fprintf(stderr, "tavrinth: the running pager could not be asked to close\n");
            return 1;
        }
        if (!instance.WaitUntilReleased(kCloseTimeout)) {
            std::fprintf(stderr, "tavrinth: the running pager has not closed\n");
            return 1;
        }
        return 0;
    }
    // This process holds the display's claim while it gathers, so a pager started meanwhile
    // finds the display taken and ends rather than take a census of half-moved windows.
    try {
        // A pager that died in a switch left its record: those windows go back first, so the
        // census below finds every window where its screen puts it.
        RecoverSwitchRecord(ws, std::nullopt);
        GatherCensusedWindows(ws);
    } catch (const LibraryError& error) {
        std::fprintf(stderr, "tavrinth: %s\n", error.what());
        return 1;
    }
    ws.Sync();
    return ws.Connected() ? 0 : 1;
}

}  // namespace tav
