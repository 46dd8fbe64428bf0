// How the X11 backend keeps windows of other screens out of sight, as the user may force it in
// tavrinth.conf ([window-manager] hide = auto | move | desktop | desktops) or TAVRINTH_HIDE.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace tav {

enum class HideMethod {
    Auto,     // measured: moves where the manager keeps windows where they are put, else desktops
    Move,     // always move windows off the display
    Desktop,  // always send them to a desktop of the manager that is not shown
    // The nine screens are nine desktops of the manager, where it has desktops and takes nine;
    // elsewhere as Auto.
    Desktops,
};

// Whether `auto` makes the nine screens the desktops of the manager that calls itself
// `managerName` (its _NET_WM_NAME): managers that hold moves off the display back, where windows
// of other screens would otherwise go to one hiding desktop, and under which nine desktops were
// measured to keep every window, its place, its maximized state and its stacking
// (docs/window-managers.md). There the panels' desktop switchers and taskbars show the nine
// screens and a switch is the manager's own. Elsewhere auto measures as before: moves where they
// land, else one hiding desktop or icons.
inline bool AutoTakesDesktops(std::string_view managerName) {
    static constexpr std::array<std::string_view, 5> kNames = {"Openbox", "Xfwm4", "Metacity",
                                                               "Metacity (Marco)", "Mutter"};
    // IceWM adds its version and system to its name.
    return std::find(kNames.begin(), kNames.end(), managerName) != kNames.end() ||
           managerName.starts_with("IceWM ");
}

}  // namespace tav
