// The windowed line reader of the settings files.
#include "settings/linereader.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/errors.h"
#include "engine/shortstring.h"

namespace tav {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

void ReadLines(const ByteSource& source, Lines& list) {
    std::array<char, kReadWindow> window{};
    std::size_t length = 0;  // bytes held in the window
    bool atEnd = false;      // the source is exhausted, or the text ended at Ctrl-Z or NUL
    // The previous window ended in a CR: an LF that opens this window belongs to that line end.
    bool skipLf = false;

    for (;;) {
        // Fill the window; short reads are normal, so keep reading until full or at the end.
        while (!atEnd && length < window.size()) {
            const std::size_t got = source(window.data() + length, window.size() - length);
            if (got == 0) {
                atEnd = true;
                break;
            }
            std::size_t kept = got;
            for (std::size_t i = 0; i < got; ++i) {
                const char c = window[length + i];
                if (c == '\0' || c == kCtrlZ) {
                    kept = i;
                    atEnd = true;
                    break;
                }
            }
            length += kept;
        }
        if (length == 0) {
            return;
        }
        // A full window without any LF (the first byte may be the tail of a split CR LF and does
        // not count) cannot be split by the only line end a hand-edited file reliably has.
        if (length == window.size() &&
            std::memchr(window.data() + 1, '\n', window.size() - 1) == nullptr) {
            throw FileError::LineTooLong();
        }

        std::size_t lineStart = 0;
        if (skipLf) {
            skipLf = false;
            if (window[0] == '\n') {
                lineStart = 1;
            }
        }
        for (std::size_t i = lineStart; i < length; ++i) {
            const char c = window[i];
            if (c != '\n' && c != '\r') {
                continue;
            }
            // Of an overlong line only the first 255 bytes are kept; the rest is dropped.
            list.Add(ShortString(std::string_view(window.data() + lineStart, i - lineStart)));
            if (c == '\r') {
                if (i + 1 < length) {
                    if (window[i + 1] == '\n') {
                        ++i;
                    }
                } else if (!atEnd) {
                    skipLf = true;
                }
            }
            lineStart = i + 1;
        }
        if (atEnd) {
            if (lineStart < length) {
                list.Add(
                    ShortString(std::string_view(window.data() + lineStart, length - lineStart)));
            }
            return;
        }
        // Move the unfinished line to the front and fill behind it.
        std::memmove(window.data(), window.data() + lineStart, length - lineStart);
        length -= lineStart;
    }
}

}  // namespace tav
