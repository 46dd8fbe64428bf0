// The words of a comma list on the benchmark's command line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tav::bench {

// The non-empty pieces of `text` between the `by` characters.
inline std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string word;
    while (std::getline(in, word, by)) {
        if (!word.empty()) {
            out.push_back(word);
        }
    }
    return out;
}

}  // namespace tav::bench
