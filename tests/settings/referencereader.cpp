// The whole-file reference: cut the text, split it all into lines, then find where the reader's
// 4096-byte windows fall to see whether a full window without an LF stops the load.
#include "referencereader.h"

#include <algorithm>
#include <cstring>

#include "engine/errors.h"
#include "engine/lines.h"
#include "settings/linereader.h"

namespace tav::testing {
namespace {

constexpr std::size_t kWindow = 4096;

struct SplitLine {
    std::string text;
    std::size_t endStart;  // offset of the line end's first byte (the text's size if none)
    std::size_t next;      // offset just past the line end
};

std::vector<SplitLine> SplitAll(std::string_view text) {
    std::vector<SplitLine> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        std::size_t next = i + 1;
        if (text[i] == '\r' && next < text.size() && text[next] == '\n') {
            ++next;
        }
        out.push_back({std::string(text.substr(start, i - start)), i, next});
        start = next;
        i = next - 1;
    }
    if (start < text.size()) {
        out.push_back({std::string(text.substr(start)), text.size(), text.size()});
    }
    return out;
}

}  // namespace

ReferenceResult ReferenceLoad(std::string_view bytes, std::size_t capacity) {
    std::string_view text = bytes;
    const std::size_t stop = text.find_first_of(std::string_view("\0\x1a", 2));
    if (stop != std::string_view::npos) {
        text = text.substr(0, stop);
    }
    const std::vector<SplitLine> split = SplitAll(text);

    // Walk the window starts: each window opens where the last line end inside the previous one
    // finished, a CR LF cut by the window's edge counting as finished after its CR.
    std::size_t taken = split.size();
    std::optional<std::string> error;
    std::size_t start = 0;
    std::size_t k = 0;  // first line whose end lies at or after `start`
    while (text.size() - start >= kWindow) {
        const std::string_view window = text.substr(start, kWindow);
        if (window.find('\n', 1) == std::string_view::npos) {
            taken = k;
            error = "Line too long";
            break;
        }
        std::size_t last = k;
        while (last < split.size() && split[last].endStart < start + kWindow) {
            ++last;
        }
        start = std::min(split[last - 1].next, start + kWindow);
        k = last;
    }

    ReferenceResult result;
    for (std::size_t i = 0; i < taken && i < capacity; ++i) {
        result.lines.push_back(split[i].text.substr(0, 255));
    }
    result.error = taken > capacity ? std::optional<std::string>("Unable to insert a line") : error;
    return result;
}

ReferenceResult WindowedLoad(std::string_view bytes, std::size_t capacity, unsigned chunkSeed) {
    std::size_t pos = 0;
    unsigned state = chunkSeed;
    ByteSource source = [&](char* buffer, std::size_t size) -> std::size_t {
        state = state * 1103515245u + 12345u;
        // Mostly small reads, now and then a big one, so every window edge gets hit.
        const std::size_t want =
            (state >> 16) % 4 == 0 ? 1 + (state >> 8) % 5000 : 1 + (state >> 8) % 64;
        const std::size_t n = std::min({want, size, bytes.size() - pos});
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
    };
    TextList list;
    list.SetCapacity(static_cast<int>(std::min<std::size_t>(capacity, TextList::kDefaultCapacity)));
    ReferenceResult result;
    try {
        ReadLines(source, list);
    } catch (const LibraryError& e) {
        result.error = e.what();
    }
    result.lines = list.ToVector();
    return result;
}

}  // namespace tav::testing
