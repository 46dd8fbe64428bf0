// How the X11 backend keeps windows of other screens out of sight, as the user may force it in
// tavrinth.conf ([window-manager] hide = auto | move | desktop | desktops) or TAVRINTH_HIDE.
#pragma once

namespace tav {

enum class HideMethod {
    Auto,     // measured: moves where the manager keeps windows where they are put, else desktops
    Move,     // always move windows off the display
    Desktop,  // always send them to a desktop of the manager that is not shown
    // The nine screens are nine desktops of the manager, where it has desktops and takes nine;
    // elsewhere as Auto.
    Desktops,
};

}  // namespace tav
