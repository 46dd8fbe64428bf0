// Writing and reading window entries.
#include "engine/entry.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "engine/errors.h"

namespace tav {
namespace {

// The characters from `from` up to, not including, the next `stop` (or the end of the line).
// Returns the position of the stop character (the line's length when there is none), so a line
// that lacks it never makes the reader look past its end.
std::size_t Collect(const std::string& entry, int from, char stop, std::string& out) {
    out.clear();
    if (from < 0 || static_cast<std::size_t>(from) >= entry.size()) {
        return entry.size();
    }
    const auto pos = entry.find(stop, static_cast<std::size_t>(from));
    const auto end = pos == std::string::npos ? entry.size() : pos;
    out = entry.substr(static_cast<std::size_t>(from), end - static_cast<std::size_t>(from));
    return end;
}

}  // namespace

std::string FormatEntry(std::string_view classText, WindowHandle handle, const Rect& rect) {
    std::string out(classText);
    out += ',';
    out += std::to_string(handle);
    out += '@';
    for (int v : {rect.left, rect.top, rect.right, rect.bottom}) {
        out += std::to_string(v);
        out += ',';
    }
    return out;
}

int EntryReader::ReadEntryField() {
    ++cursor_;
    std::string text;
    cursor_ = static_cast<int>(Collect(entry_, cursor_, ',', text));
    if (text.size() > 7) {
        text.resize(7);
    }
    if (text == "m") {
        text = "-1";
    } else if (text == "x") {
        text = "0";
    }
    return static_cast<int>(StrToInt(text));
}

WindowHandle EntryReader::ReadEntryHandle() {
    cursor_ = 2;
    std::string text;
    cursor_ = static_cast<int>(Collect(entry_, cursor_, '@', text));
    if (text.size() > 10) {
        text.resize(10);
    }
    // The whole number: window ids of today's window systems use all 32 bits.
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        throw ConvertError::NotAnInteger(text);
    }
    return value;
}

int WindowEntry::Width() const {
    return std::abs(rect.right - rect.left);
}
int WindowEntry::Height() const {
    return std::abs(rect.bottom - rect.top);
}

void MoveEntryBy(WindowSystem& ws, const WindowEntry& e, int dx, int dy) {
    // A position beyond the 16-bit range would wrap to the other side of the display.
    const auto clamp = [](int v) { return std::clamp(v, -32768, 32767); };
    ws.MoveWindow(e.handle, clamp(e.rect.left + dx), clamp(e.rect.top + dy), e.Width(), e.Height(),
                  true);
}

int ReadEntryClass(std::string_view entry) {
    EntryReader reader(entry);
    reader.SetEntryCursor(-1);
    return reader.ReadEntryField();
}

WindowEntry ReadEntry(std::string_view entry) {
    EntryReader reader(entry);
    reader.SetEntryCursor(-1);
    WindowEntry e;
    e.screenClass = reader.ReadEntryField();
    e.handle = reader.ReadEntryHandle();
    e.rect.left = reader.ReadEntryField();
    e.rect.top = reader.ReadEntryField();
    e.rect.right = reader.ReadEntryField();
    e.rect.bottom = reader.ReadEntryField();
    return e;
}

}  // namespace tav
