// A list box widget behind the Lines interface.
#include "pager/listboxlines.h"

#include <QByteArray>
#include <QSignalBlocker>

#include "engine/errors.h"
#include "engine/shortstring.h"

namespace tav {

namespace {
constexpr int kBytesRole = Qt::UserRole;

// Both roles are filled from the same shortened line. Decoding replaces invalid UTF-8, so the
// shown text cannot give the bytes back.
void SetLine(QListWidgetItem& item, std::string_view text) {
    const std::string line = ShortString(text);
    item.setData(kBytesRole, QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    item.setText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}
}  // namespace

void ListBoxLines::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        throw ListError::IndexOutOfBounds();
    }
}

std::string ListBoxLines::Get(int index) const {
    CheckIndex(index);
    // Reads the stored bytes, not the item's text, which may have lost some in decoding.
    return widget_.item(index)->data(kBytesRole).toByteArray().toStdString();
}

void ListBoxLines::Put(int index, std::string_view text) {
    CheckIndex(index);
    // Silences the widget until the method returns; its model still signals, so the view repaints.
    const QSignalBlocker blocker(&widget_);
    SetLine(*widget_.item(index), text);
    Touch();
}

void ListBoxLines::Delete(int index) {
    CheckIndex(index);
    const QSignalBlocker blocker(&widget_);
    // takeItem only detaches the item and leaves it to the caller, so it must be deleted here.
    delete widget_.takeItem(index);
    Touch();
}

int ListBoxLines::Add(std::string_view text) {
    // Checked before the item is made, so a full list throws with nothing changed or leaked.
    if (Count() >= capacity_) {
        throw ListError::CannotInsert();
    }
    const QSignalBlocker blocker(&widget_);
    auto* item = new QListWidgetItem;
    SetLine(*item, text);
    widget_.addItem(item);
    Touch();
    return Count() - 1;
}

void ListBoxLines::Insert(int index, std::string_view text) {
    // An index equal to Count() is allowed and appends: with 3 lines, 3 is valid and 4 throws.
    if (index < 0 || index > Count()) {
        throw ListError::IndexOutOfBounds();
    }
    if (Count() >= capacity_) {
        throw ListError::CannotInsert();
    }
    const QSignalBlocker blocker(&widget_);
    auto* item = new QListWidgetItem;
    SetLine(*item, text);
    widget_.insertItem(index, item);
    Touch();
}

void ListBoxLines::Clear() {
    const QSignalBlocker blocker(&widget_);
    widget_.clear();
    Touch();
}

}  // namespace tav
