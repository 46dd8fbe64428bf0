// Splitting of command lines for program starts.
#include "engine/posix/commandline.h"

#include <cctype>

namespace tav {

namespace {

// Splits a command line into words in one pass without a shell, and recognises and unpacks the
// start form. IsStartCommand has to hold before StartTarget is called, because StartTarget cuts
// off the first five characters without looking at them.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            // A quote switches the state without ending the word, so a"b c"d becomes the single
            // word ab cd.
            quoted = !quoted;
            inWord = true;  // "" is an empty word of its own
        } else if (IsBlank(c) && !quoted) {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no specified value, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

bool IsStartCommand(std::string_view commandLine) {
    const std::string_view s = Trim(commandLine);
    if (s.size() < 5) {
        return false;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != "start"[i]) {
            return false;
        }
    }
    // The word must end here: startx does not match, while start alone does and has an empty
    // target.
    return s.size() == 5 || IsBlank(s[5]);
}

std::string StartTarget(std::string_view commandLine) {
    std::string_view s = Trim(Trim(commandLine).substr(5));
    // The size test keeps a lone quote from counting as both ends.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s = s.substr(1, s.size() - 2);
    }
    return std::string(s);
}

}  // namespace tav
