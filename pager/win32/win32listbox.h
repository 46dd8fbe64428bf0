// The lines of a Win32 list box (LISTBOX control) as the engine's Lines: the pager's visible
// window list keeps its title lines in the control itself, as the X11 form keeps them in its
// list widget. The control shows the lines in UTF-16; their bytes are kept beside it, so a line
// cut inside a character reads back as it was written.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/lines.h"

namespace tav {

class ListBoxControlLines : public Lines {
  public:
    ListBoxControlLines() = default;
    // The control that shows the lines; before there is one, they are only kept.
    void Attach(HWND listBox);

    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, std::string_view text) override;
    void Delete(int index) override;
    int Add(std::string_view text) override;
    void Insert(int index, std::string_view text) override;
    void Clear() override;

  private:
    void CheckIndex(int index) const;
    void Show(int index, const std::string& line, bool replace);
    HWND list_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace tav
