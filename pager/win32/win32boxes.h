// The core's two boxes on Windows, as MessageBoxW: the simple message captioned with the
// program file's name, the standard error box captioned "Tavrinth 2.5" with the stop icon.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

#include "engine/boxes.h"

namespace tav {

class Win32MessageBoxes : public MessageBoxes {
  public:
    // The boxes belong to `owner` (the pager) once it is set, so they stay above it.
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowMessage(std::string_view text) override;
    void ShowError(std::string_view message) override;
    // Whether an error box is up now: focus coming back from it is no activation.
    bool ErrorShown() const { return errorsShown_ > 0; }

  private:
    HWND owner_ = nullptr;
    int errorsShown_ = 0;
};

}  // namespace tav
