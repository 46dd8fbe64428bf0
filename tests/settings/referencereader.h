// A whole-file statement of the settings-file reading rules, for checking the windowed reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::testing {

struct ReferenceResult {
    std::vector<std::string> lines;
    std::optional<std::string> error;  // the error's message, none when the load succeeds
    friend bool operator==(const ReferenceResult&, const ReferenceResult&) = default;
};

// What loading a file of these bytes into a list that holds at most `capacity` lines gives.
ReferenceResult ReferenceLoad(std::string_view bytes, std::size_t capacity);

// The same bytes through the windowed reader, served from memory in reads of 1 to 5000 bytes
// whose sizes follow `chunkSeed` (a real file may return short reads too).
ReferenceResult WindowedLoad(std::string_view bytes, std::size_t capacity, unsigned chunkSeed);

}  // namespace tav::testing
