// The note of the window managers the user has been told about, in tavrinth.conf.
#include "settings/toldmanagers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/errors.h"
#include "settings/settingsfile.h"

namespace tav {

namespace {

// Keeps a list of names on one INI line and edits that line inside the file's text, without
// rebuilding the rest from the parsed map. ConfToldManagers loads the names once into told_, and
// Told answers from that set alone. NoteTold updates the set, reads the file again, passes its
// text through WithWarnedManager and saves the result. ListName is applied both when a name is
// stored and when it is looked up, so the two forms match.
constexpr const char* kSection = "window-manager";
constexpr const char* kKey = "warned";

std::string Trim(const std::string& s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(s.begin(), s.end(), blank);
    const auto end =
        std::find_if_not(s.rbegin(), std::string::const_reverse_iterator(begin), blank);
    return std::string(begin, end.base());
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A manager's name as the list holds it.
std::string ListName(const std::string& manager) {
    std::string name = manager;
    std::replace(name.begin(), name.end(), ',', ' ');
    return Trim(name);
}

// Empty parts are dropped, so "compiz, , dwm" gives two names; order and repeats are kept.
std::vector<std::string> SplitNames(const std::string& value) {
    std::vector<std::string> names;
    std::istringstream in(value);
    for (std::string part; std::getline(in, part, ',');) {
        if (std::string name = Trim(part); !name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string value;
    for (const std::string& name : names) {
        value += (value.empty() ? "" : ", ") + name;
    }
    return value;
}

// What a line of INI text is, as ParseIni reads it.
struct LineKind {
    std::string section;  // set for a "[section]" line (lower case)
    bool isSection = false;
    std::string key;  // lower case, for a "key = value" line
    std::string value;
};

// Must sort lines by the same rules as ParseIni, or the edit would land on a line the reader
// ignores. Blank lines, comments and lines without "=" come back with an empty key, which never
// equals kKey.
LineKind Classify(const std::string& raw) {
    const std::string line = Trim(raw);
    LineKind kind;
    if (line.empty() || line[0] == ';' || line[0] == '#') {
        return kind;
    }
    if (line.front() == '[' && line.back() == ']') {
        kind.isSection = true;
        kind.section = Lower(Trim(line.substr(1, line.size() - 2)));
        return kind;
    }
    if (const auto equals = line.find('='); equals != std::string::npos) {
        kind.key = Lower(Trim(line.substr(0, equals)));
        kind.value = Trim(line.substr(equals + 1));
    }
    return kind;
}

}  // namespace

std::vector<std::string> WarnedManagers(const IniSections& conf) {
    const auto section = conf.find(kSection);
    if (section == conf.end()) {
        return {};
    }
    const auto line = section->second.find(kKey);
    return line != section->second.end() ? SplitNames(line->second) : std::vector<std::string>{};
}

std::string WithWarnedManager(const std::string& text, const std::string& manager) {
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // The lines without their ends; a last line without one is still a line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            // The CR comes off here because `eol` puts it back; left on, a CR LF line would end in
            // CR CR LF.
            line.pop_back();
        }
        lines.push_back(line);
    }
    // The section's header, and its last `warned` line (the one ParseIni keeps).
    std::optional<std::size_t> header;
    std::optional<std::size_t> warned;
    std::string current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineKind kind = Classify(lines[i]);
        if (kind.isSection) {
            current = kind.section;
            // The first header is kept, while `current` follows every header, so a `warned` line
            // under a repeated [window-manager] is found too.
            if (current == kSection && !header) {
                header = i;
            }
        } else if (current == kSection && kind.key == kKey) {
            warned = i;
        }
    }
    std::vector<std::string> names =
        warned ? SplitNames(Classify(lines[*warned]).value) : std::vector<std::string>{};
    const std::string name = ListName(manager);
    // A name already listed is not added twice, though the line is still rewritten: "a,b" becomes
    // "a, b".
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
    const std::string line = std::string(kKey) + " = " + JoinNames(names);
    if (warned) {
        lines[*warned] = line;
    } else if (header) {
        // Directly below its header the line is certain to fall inside the section, whatever
        // follows.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*header) + 1, line);
    } else {
        // A blank line sets the new section apart, unless the text is empty or already ends with
        // one.
        if (!lines.empty() && !Trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + std::string(kSection) + "]");
        lines.push_back(line);
    }
    std::string out;
    for (const std::string& l : lines) {
        out += l + eol;
    }
    return out;
}

ConfToldManagers::ConfToldManagers(std::string path) : path_(std::move(path)) {
    // `path` has been moved from, so the member is used. A file that cannot be opened leaves told_
    // empty.
    if (const auto conf = ReadIniFile(path_)) {
        for (const std::string& name : WarnedManagers(*conf)) {
            told_.insert(name);
        }
    }
}

bool ConfToldManagers::Told(const std::string& manager) {
    return told_.count(ListName(manager)) != 0;
}

void ConfToldManagers::NoteTold(const std::string& manager) {
    // The set is updated before the save, so Told answers true even when the save below fails.
    told_.insert(ListName(manager));
    std::string text;
    // The text is read afresh rather than rebuilt from told_, which knows nothing of the other
    // sections or of later edits by hand.
    if (std::ifstream file(path_, std::ios::binary); file) {
        std::ostringstream read;
        read << file.rdbuf();
        text = read.str();
    }
    try {
        SaveTextToFile(WithWarnedManager(text, manager), path_);
        saved_ = true;
    } catch (const LibraryError&) {
        saved_ = false;
    }
}

}  // namespace tav
