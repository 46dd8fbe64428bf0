/*
 * Keeps the lines as bytes in a vector and mirrors each change into a Win32 list box by index. The
 * vector is the authority: reads come from it alone, and the control is written only once one is
 * attached. Edits change the vector first, then the same row of the control, then call Touch. Both
 * sides must hold the same lines in the same order, or a later index would hit the wrong row.
 */
#include "pager/win32/win32listbox.h"

#include "engine/errors.h"
#include "engine/shortstring.h"
#include "engine/winsys/win32/utf16.h"

namespace tav {

// Lines added before the control existed appear now. The reset comes first so that rows already in
// the control are not doubled.
void ListBoxControlLines::Attach(HWND listBox) {
    list_ = listBox;
    ::SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < Count(); ++i) {
        Show(i, lines_[static_cast<std::size_t>(i)], false);
    }
}

// A list box has no message that rewrites an item's text, so replacing means deleting the row and
// inserting a new one, which comes back unselected.
void ListBoxControlLines::Show(int index, const std::string& line, bool replace) {
    if (list_ == nullptr) {
        return;
    }
    if (replace) {
        ::SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    }
    const std::wstring text = win32::WidenShown(line);
    ::SendMessageW(list_, LB_INSERTSTRING, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.c_str()));
}

int ListBoxControlLines::Count() const {
    return static_cast<int>(lines_.size());
}

void ListBoxControlLines::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        throw ListError::IndexOutOfBounds();
    }
}

std::string ListBoxControlLines::Get(int index) const {
    CheckIndex(index);
    return lines_[static_cast<std::size_t>(index)];
}

void ListBoxControlLines::Put(int index, std::string_view text) {
    CheckIndex(index);
    std::string& line = lines_[static_cast<std::size_t>(index)];
    line = ShortString(text);
    Show(index, line, true);
    Touch();
}

void ListBoxControlLines::Delete(int index) {
    CheckIndex(index);
    lines_.erase(lines_.begin() + index);
    if (list_ != nullptr) {
        ::SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    }
    Touch();
}

int ListBoxControlLines::Add(std::string_view text) {
    Insert(Count(), text);
    return Count() - 1;
}

void ListBoxControlLines::Insert(int index, std::string_view text) {
    // An index equal to Count() is accepted and appends, which Add relies on: with 3 lines, 0 to 3
    // pass and 4 throws.
    if (index < 0 || index > Count()) {
        throw ListError::IndexOutOfBounds();
    }
    // Checked before anything is changed, so a full list throws with both sides intact.
    if (Count() >= TextList::kDefaultCapacity) {
        throw ListError::CannotInsert();
    }
    lines_.insert(lines_.begin() + index, ShortString(text));
    Show(index, lines_[static_cast<std::size_t>(index)], false);
    Touch();
}

void ListBoxControlLines::Clear() {
    lines_.clear();
    if (list_ != nullptr) {
        ::SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    }
    Touch();
}

}  // namespace tav
