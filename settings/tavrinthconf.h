// tavrinth.conf, the program's own INI file beside the three settings files: sections of
// "name = value" lines. The reader keeps every section, so parts of the program that read other
// sections share it; the key bindings of the [keys] section are read here too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/winsys/hidemethod.h"

namespace tav {

inline constexpr const char* kTavrinthConfName = "tavrinth.conf";

// Section name -> (key -> value). Names of sections and keys are lower-cased; values are kept
// as written, without the blanks around them.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;

// Reads INI text: "[section]" lines, "key = value" lines, blank lines and comments starting with
// ";" or "#". Lines before the first section belong to the section "". Anything else (a line
// without "=") is skipped. A later key of the same name in a section wins.
IniSections ParseIni(const std::string& text);
// The file at path; nothing when it cannot be read (a missing file is normal).
std::optional<IniSections> ReadIniFile(const std::string& path);

// One keyboard shortcut: show a screen, or send the focused window to one.
struct KeyBinding {
    enum class Action { ShowScreen, SendWindow };
    Action action = Action::ShowScreen;
    int screen = 0;    // 1..9
    std::string keys;  // "Ctrl+Alt+1"; never empty
    std::string name;  // the line's key in [keys], for messages: "show-screen-1"
    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// The bindings: Ctrl+Alt+N shows screen N, Ctrl+Alt+Shift+N sends the focused window to screen
// N, unless the [keys] section has a line for that action ("show-screen-N", "send-to-screen-N"):
// its value replaces the keys, and an empty value leaves the action without keys.
std::vector<KeyBinding> KeyBindings(const IniSections& conf);

// "auto", "move", "desktop" or "desktops" in any case, blanks around it ignored; nothing for
// another word.
std::optional<HideMethod> HideMethodFromWord(std::string_view word);

// The hiding method of the [window-manager] section's `hide` line; Auto without one. A value
// that is not understood gives Auto too, and `problem` (when given) receives that value.
HideMethod HideSetting(const IniSections& conf, std::string* problem = nullptr);

// The monitor the pager lives on: the [pager] section's `monitor` line, an output name or an
// index as written; empty without one (the primary monitor).
std::string PagerMonitorSetting(const IniSections& conf);

}  // namespace tav
