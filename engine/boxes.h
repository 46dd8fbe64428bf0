// The two boxes the core reports through. The program shows them with Qt; tests record them.
#pragma once

#include <string_view>

#include "engine/errors.h"

namespace tav {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // The simple message box: the text, an OK button, no icon, captioned with the program file's
    // name; returns when the user has closed it.
    virtual void ShowMessage(std::string_view text) = 0;
    // The standard error box for an error that left a handler: the message followed by a full
    // stop, captioned "Tavrinth 2.5", stop icon, OK. Pass the message without the full stop.
    virtual void ShowError(std::string_view message) = 0;
};

// Runs a handler's body: a LibraryError that leaves it ends the body and goes to the standard
// error box. True when the body ran to its end.
template <typename Fn>
bool RunHandler(MessageBoxes& boxes, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const LibraryError& error) {
        boxes.ShowError(error.what());
        return false;
    }
}

}  // namespace tav
