// The windowed line reader behind LoadFromFile, over any byte source, so that the fuzz target and
// the tests can feed it short reads from memory as well as real files.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/lines.h"

namespace tav {

// The reader's window: lines (with their line end) longer than this fail the load.
inline constexpr std::size_t kReadWindow = 4096;

// Reads up to `size` bytes into `buffer`; returns how many were read, 0 at the end of the source.
// Read failures are the source's to raise.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Appends the lines of the source to `list` (it does not clear it). Line ends: CR LF, LF or CR;
// a Ctrl-Z or NUL byte ends the text; every other byte is kept; a line is cut at 255 bytes and
// the rest of it dropped. FileError "Line too long" when a full window holds no LF after its
// first byte; ListError "Unable to insert a line" from the list. Lines taken before either
// error stay in the list.
void ReadLines(const ByteSource& source, Lines& list);

}  // namespace tav
