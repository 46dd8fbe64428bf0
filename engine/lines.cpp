// The in-memory list of lines.
#include "engine/lines.h"

#include "engine/errors.h"
#include "engine/shortstring.h"

namespace tav {

// Builds the shared list operations out of the virtual primitives Count, Get, Put, Add and Clear,
// and implements those primitives for TextList over a vector of strings. Text passes through
// ShortString on its way into a TextList, and each write ends in Touch, so Revision moves with it.
// Put, Delete, Add and Insert of TextList check index and capacity before they change anything, so
// a ListError from them leaves the list as it was.
void Lines::Assign(const Lines& other) {
    if (&other == this) {
        return;
    }
    // A list assigned to itself would lose its lines here before they were read.
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        Add(other.Get(i));
    }
}

void Lines::Insert(int index, std::string_view text) {
    if (index < 0 || index > Count()) {
        throw ListError::IndexOutOfBounds();
    }
    // Adding first makes room and lets a full list throw before any line has moved. Inserting X at
    // 1 into A, B gives A, B, X, then A, B, B, then A, X, B.
    Add(text);
    for (int i = Count() - 1; i > index; --i) {
        Put(i, Get(i - 1));
    }
    Put(index, text);
}

std::vector<std::string> Lines::ToVector() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        out.push_back(Get(i));
    }
    return out;
}

TextList::TextList(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        Add(line);
    }
}

void TextList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        throw ListError::IndexOutOfBounds();
    }
}

std::string TextList::Get(int index) const {
    CheckIndex(index);
    return lines_[static_cast<std::size_t>(index)];
}

void TextList::Put(int index, std::string_view text) {
    CheckIndex(index);
    lines_[static_cast<std::size_t>(index)] = ShortString(text);
    Touch();
}

void TextList::Delete(int index) {
    CheckIndex(index);
    lines_.erase(lines_.begin() + index);
    Touch();
}

int TextList::Add(std::string_view text) {
    if (Count() >= capacity_) {
        throw ListError::CannotInsert();
    }
    lines_.push_back(ShortString(text));
    Touch();
    return Count() - 1;
}

void TextList::Insert(int index, std::string_view text) {
    if (index < 0 || index > Count()) {
        throw ListError::IndexOutOfBounds();
    }
    if (Count() >= capacity_) {
        throw ListError::CannotInsert();
    }
    lines_.insert(lines_.begin() + index, ShortString(text));
    Touch();
}

}  // namespace tav
