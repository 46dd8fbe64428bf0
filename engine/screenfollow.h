// Following the desktop where the window system shows screens itself: when the user changes the
// desktop by other means (a panel's switcher, the manager's keys, a taskbar click), the pager
// switches to that screen as if its own button had been clicked; no window moves, since the
// desktop is already shown.
#pragma once

#include <functional>

#include "engine/winsys/windowsystem.h"

namespace tav {

class ScreenFollower {
  public:
    // shownByPager: the screen the pager shows or is going to (its buttons, a switch under way);
    // requestSwitch: the pager's switch, through its queue.
    ScreenFollower(WindowSystem& ws, std::function<int()> shownByPager,
                   std::function<void(int screen)> requestSwitch)
        : ws_(ws),
          shownByPager_(std::move(shownByPager)),
          requestSwitch_(std::move(requestSwitch)) {}

    // Called whenever the event loop is about to wait. Asks for a switch once per change of the
    // desktop shown: a switch that fails (a missing wallpaper line) is not asked again until the
    // desktop changes once more.
    void Poll();

  private:
    WindowSystem& ws_;
    std::function<int()> shownByPager_;
    std::function<void(int)> requestSwitch_;
    int seen_ = 0;
};

}  // namespace tav
