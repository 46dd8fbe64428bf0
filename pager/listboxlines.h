// The pager's list boxes as lists of text lines: the engine and the settings code work on them
// through the Lines interface while the widget shows them.
#pragma once

#include <QListWidget>
#include <string>
#include <string_view>

#include "engine/lines.h"

namespace tav {

// Keeps each line's exact bytes next to its shown text, so a settings line that is not valid
// UTF-8 (a path from an older file) comes back unchanged. Changes made through this interface
// are the program's, not the user's: they raise no selection signal of the widget.
class ListBoxLines : public Lines {
  public:
    explicit ListBoxLines(QListWidget& widget) : widget_(widget) {}

    int Count() const override { return widget_.count(); }
    std::string Get(int index) const override;
    void Put(int index, std::string_view text) override;
    void Delete(int index) override;
    int Add(std::string_view text) override;
    void Insert(int index, std::string_view text) override;
    void Clear() override;

    // The same limit as the plain lists; tests lower it.
    void SetCapacity(int capacity) { capacity_ = capacity; }

  private:
    void CheckIndex(int index) const;

    QListWidget& widget_;
    int capacity_ = TextList::kDefaultCapacity;
};

}  // namespace tav
