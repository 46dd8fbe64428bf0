// The INI reader of tavrinth.conf and the key bindings it holds.
#include "settings/tavrinthconf.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace tav {

namespace {

// Turns the text of tavrinth.conf into a map of sections and answers typed questions from it.
// ReadIniFile loads the bytes and hands them to ParseIni; KeyBindings, HideSetting and
// PagerMonitorSetting then look up their own section in the map and fall back to a default where
// the section or line is absent. Those lookups use lower-case names, so they depend on ParseIni
// having lower-cased what it stores. No state is kept between calls.
std::string Trim(const std::string& s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(s.begin(), s.end(), blank);
    auto end = std::find_if_not(s.rbegin(), std::string::const_reverse_iterator(begin), blank);
    return std::string(begin, end.base());
}

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, hence the unsigned char parameter for bytes
    // above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

IniSections ParseIni(const std::string& text) {
    IniSections sections;
    std::string section;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = Trim(raw);  // a CR of a CR LF file goes with the blanks
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            // Indexing alone creates the entry, so a header with no lines under it still appears
            // in the map; a repeated header goes on filling the same entry.
            sections[section];
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Only the first "=" splits the line: "a = b=c" gives the key "a" and the value "b=c".
        sections[section][Lower(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
    }
    return sections;
}

std::optional<IniSections> ReadIniFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file inserts nothing and ends as an empty map, which differs from the nullopt of a
    // file that cannot be opened.
    text << file.rdbuf();
    return ParseIni(text.str());
}

std::vector<KeyBinding> KeyBindings(const IniSections& conf) {
    const auto keys = conf.find("keys");
    std::vector<KeyBinding> bindings;
    for (const auto action : {KeyBinding::Action::ShowScreen, KeyBinding::Action::SendWindow}) {
        const bool show = action == KeyBinding::Action::ShowScreen;
        for (int screen = 1; screen <= 9; ++screen) {
            const std::string digit = std::to_string(screen);
            KeyBinding binding{action, screen, (show ? "Ctrl+Alt+" : "Ctrl+Alt+Shift+") + digit,
                               (show ? "show-screen-" : "send-to-screen-") + digit};
            if (keys != conf.end()) {
                if (auto line = keys->second.find(binding.name); line != keys->second.end()) {
                    binding.keys = line->second;
                }
            }
            // A value of blanks was already trimmed to nothing, so "show-screen-3 =" drops just
            // that binding and the other defaults stay.
            if (!binding.keys.empty()) {
                bindings.push_back(binding);
            }
        }
    }
    return bindings;
}

std::optional<HideMethod> HideMethodFromWord(std::string_view word) {
    const std::string w = Lower(Trim(std::string(word)));
    if (w == "auto") {
        return HideMethod::Auto;
    }
    if (w == "move") {
        return HideMethod::Move;
    }
    if (w == "desktop") {
        return HideMethod::Desktop;
    }
    if (w == "desktops") {
        return HideMethod::Desktops;
    }
    return std::nullopt;
}

HideMethod HideSetting(const IniSections& conf, std::string* problem) {
    const auto section = conf.find("window-manager");
    if (section == conf.end()) {
        return HideMethod::Auto;
    }
    const auto line = section->second.find("hide");
    if (line == section->second.end()) {
        return HideMethod::Auto;
    }
    if (const auto method = HideMethodFromWord(line->second)) {
        return *method;
    }
    // Reached only for a line with an unknown word; in the other cases `problem` keeps what the
    // caller put there.
    if (problem != nullptr) {
        *problem = line->second;
    }
    return HideMethod::Auto;
}

std::string PagerMonitorSetting(const IniSections& conf) {
    const auto section = conf.find("pager");
    if (section == conf.end()) {
        return {};
    }
    const auto line = section->second.find("monitor");
    return line != section->second.end() ? line->second : std::string();
}

}  // namespace tav
