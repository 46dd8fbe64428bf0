// The one word about windows that the system does not let the pager move: on Windows a program
// that is not elevated may not move the windows of one that is (User Interface Privilege
// Isolation). Such windows stay listed and where they are; the user is told once per run which
// they are and how to page them too.
#pragma once

#include <string>
#include <vector>

#include "engine/boxes.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// The message for the windows of these titles (an untitled one is shown by its handle).
std::string RefusedWindowsMessage(const std::vector<std::string>& titles);

class RefusedNotice {
  public:
    explicit RefusedNotice(MessageBoxes& boxes) : boxes_(boxes) {}

    // Windows whose moves were refused since the last call: the first time there are any, one
    // message box names them; later ones are left unsaid, so that the pager never nags.
    // Returns whether it showed the box.
    bool Tell(WindowSystem& ws, const std::vector<WindowHandle>& refused);
    bool Told() const { return told_; }

  private:
    MessageBoxes& boxes_;
    bool told_ = false;
};

}  // namespace tav
