// The X11 window system: its setup and teardown, the display's size, starts and the settings
// folder (the census, events, moves and covered check have files of their own).
#include "engine/winsys/xcb/xcbwindowsystem.h"

#include <filesystem>

#include "engine/posix/settingsfolder.h"
#include "engine/winsys/xcb/workarea.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav {

XcbWindowSystem::XcbWindowSystem(const char* displayName) : x_(displayName) {
    censusWidth_ = x_.InitialWidth();
    censusHeight_ = x_.InitialHeight();
    // Before any census reads: whatever changes after that is heard of.
    x_.WantRootEvents(XcbConnection::RootEventUser::Census, XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                                                XCB_EVENT_MASK_PROPERTY_CHANGE);
    monitors_.Watch();
    hider_.SetLocator([this](xcb_window_t window) -> std::optional<Rect> {
        const WindowInfo wi = FetchOne(window, 4);
        return wi.exists ? std::optional<Rect>(wi.real) : std::nullopt;
    });
    hider_.SetMoveQueue(
        [this](xcb_window_t window, const Rect& target, const Placement& p) {
            queuedMoves_.push_back(QueuedMove{window, target, p});
        },
        [this] { SendMoves(); });
}

XcbWindowSystem::~XcbWindowSystem() {
    SendMoves();
    // The user's desktops back once the close has gathered every window onto the shown one.
    screens_.GiveBack();
    // The desktop added for hiding goes after the close has gathered every window from it.
    // Here rather than in the hider's own destructor: the maximized windows are checked after
    // the removal through this object's reads, whose members are gone by then.
    hider_.RemoveAddedDesktop();
    // Where no desktop was removed (none was added, or the manager took a fixed one), nothing
    // above waited for the manager to bring the windows back.
    hider_.WaitUntilShown(std::chrono::milliseconds(1500));
    x_.Flush();
}

void XcbWindowSystem::Flush() {
    SendMoves();
    x_.Flush();
}

void XcbWindowSystem::Sync() {
    SendMoves();
    x_.RoundTrip();
    ProcessEvents();
}

void XcbWindowSystem::Forget(xcb_window_t window) {
    keeper_.Forget(window);
    watched_.erase(window);
    known_.erase(window);
    knownWmState_.erase(window);
}

bool XcbWindowSystem::IsOwn(xcb_window_t window) const {
    if (own_ == 0) {
        return false;
    }
    if (window == own_ || window == ownTop_) {
        return true;
    }
    // Its frame as the last census found it, before the stacking was first asked about.
    const auto frame = frameOf_.find(own_);
    return frame != frameOf_.end() && frame->second == window;
}

int XcbWindowSystem::DisplayWidth() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return censusWidth_;
}

int XcbWindowSystem::DisplayHeight() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return censusHeight_;
}

Rect XcbWindowSystem::WorkArea() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return ReadWorkArea(x_, censusWidth_, censusHeight_);
}

std::vector<Monitor> XcbWindowSystem::Monitors() {
    if (!enumerating_) {
        ReadRootSize();
    }
    return monitors_.Monitors(censusWidth_, censusHeight_);
}

// ---- starting programs ---------------------------------------------------------------------

unsigned XcbWindowSystem::WinExec(std::string_view commandLine, unsigned showCommand) {
    starts_.ReapChildren();
    return starts_.WinExec(commandLine, showCommand);
}

// ---- the settings folder ---------------------------------------------------------------------

std::string XcbWindowSystem::GetWindowsDirectory() {
    const std::optional<std::string> folder = ThisUsersSettingsFolder();
    if (!folder) {
        // No folder of this user's: the program refuses to start then, so no settings file is
        // ever read from or written to a place others share.
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    return *folder;
}

// ---- the wallpaper ---------------------------------------------------------------------------

int XcbWindowSystem::SystemParametersInfo(unsigned action, unsigned /*param*/,
                                          std::string_view path, unsigned /*winIni*/) {
    if (action != kSetDeskWallpaper || !Connected()) {
        return 0;
    }
    SendMoves();  // the last switch's moves before this switch's wallpaper
    return wallpaper_.Set(path, Monitors());
}

}  // namespace tav
