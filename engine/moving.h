// Moving the windows of selected list lines to another screen, by menu or by drag and drop.
#pragma once

#include <functional>

#include "engine/switching.h"

namespace tav {

// Whether line i of the window list (ListBox1) is selected.
using IsSelectedFn = std::function<bool(int index)>;

class WindowMover {
  public:
    WindowMover(WindowSystem& ws, PagerLists lists, StepHooks& hooks)
        : ws_(ws), lists_(lists), hooks_(hooks) {}

    // Moves every selected line's window to screen `target`'s area from where a census taken
    // now finds it; parked and out-of-layout windows stay, and so do windows that census no
    // longer counts. The window list is left as it is. Ends with StepHooks::StepEnd.
    void MoveTo(int target, const IsSelectedFn& isSelected);

    // A drop on the button of `target`: Move To, clear ListBox1 then ListBox2, process
    // messages, take a census, process messages.
    void DropOnScreen(int target, const IsSelectedFn& isSelected);

    // Sends one window that lies on the display, where screen `shown` is shown, to screen
    // `target`, as Move To would once that screen is put away again: its brought-in record is
    // dropped (the next switch would carry it back), and sent home while another screen shows,
    // it is parked and recorded like the other home windows. A window off the display, or sent
    // to the screen shown, stays. Ends with StepHooks::StepEnd either way.
    void SendWindow(WindowHandle window, int shown, int target);

  private:
    WindowSystem& ws_;
    PagerLists lists_;
    StepHooks& hooks_;
};

// The screen buttons accept a drag only from a list box, and only when the window list has lines.
bool AcceptsDrag(bool sourceIsListBox, int windowListCount);

}  // namespace tav
