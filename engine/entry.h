// Window entries: "class,handle@left,top,right,bottom," - the one text form in which the engine
// records a window - and the reader that takes an entry apart again.
#pragma once

#include <string>
#include <string_view>

#include "engine/layout.h"
#include "engine/winsys/windowsystem.h"

namespace tav {

// class text, ",", handle, "@", then left, top, right, bottom each followed by ",".
std::string FormatEntry(std::string_view classText, WindowHandle handle, const Rect& rect);

// Reads one entry. The fields must be read in the entry's own order: class, handle, then left,
// top, right, bottom; the cursor is shared by the two read operations, so another order reads
// the wrong characters (as it always has).
class EntryReader {
  public:
    explicit EntryReader(std::string_view entry) : entry_(entry) {}

    // Advances past the cursor, collects up to the next "," (or the end of the line), keeps the
    // first 7 characters, maps "m" to -1 and "x" to 0, converts. ConvertError on bad text.
    int ReadEntryField();
    // Collects from the third character up to the "@" (or the end of the line), keeps the first
    // 10 characters and converts the whole number. ConvertError on bad text.
    WindowHandle ReadEntryHandle();

    int EntryCursor() const { return cursor_; }
    void SetEntryCursor(int cursor) { cursor_ = cursor; }

  private:
    std::string entry_;
    int cursor_ = -1;
};

struct WindowEntry {
    int screenClass = 0;
    WindowHandle handle = 0;
    Rect rect;
    int Width() const;   // |right - left|
    int Height() const;  // |bottom - top|
};

// Moves the entry's window to its recorded rectangle shifted by dx, dy, size kept; positions are
// held inside the signed 16-bit range of X11 coordinates. The result is ignored: a window that
// closed since it was recorded just does not move.
void MoveEntryBy(WindowSystem& ws, const WindowEntry& entry, int dx, int dy);

// Only the class: steps 1 and 2 of a whole read.
int ReadEntryClass(std::string_view entry);
// A whole entry in the reader's order.
WindowEntry ReadEntry(std::string_view entry);

}  // namespace tav
