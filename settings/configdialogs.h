// The modal pieces of the configuration dialog (file pickers, input query, message and error
// boxes) behind one interface: the program uses the Qt versions, tests answer them directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/boxes.h"

class QFileInfo;

namespace tav {

// One open-file picker and what it remembers between openings.
struct FilePicker {
    std::string name;    // the picker's own name, e.g. "BackDialog"
    std::string title;   // window title
    std::string filter;  // "Text|pattern|Text|pattern..."; the first pair is selected at opening
    std::string defaultExt;  // appended to a typed name without extension; empty for none
    std::string initialDir;  // folder it opens in; empty for the current folder
    std::string fileName;    // the file it returned last; it opens with that file selected
};

// One filter entry of a picker: the text the user sees and the pattern it stands for.
struct PickerFilter {
    std::string text;
    std::string pattern;
};
// Splits "Text|pattern|Text|pattern" into its pairs; a trailing text without pattern is dropped.
std::vector<PickerFilter> ParsePickerFilter(std::string_view filter);

class ConfigDialogs : public MessageBoxes {
  public:
    // Lets the user choose one existing file; its full path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const FilePicker& picker) = 0;
    // Asks for one line of text of at most maxLength characters, starting from text; the line
    // entered, or nothing when cancelled.
    virtual std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                                  std::string_view text, int maxLength) = 0;
};

// Whether a picker filter's pattern lets a file through. Patterns are ";"-separated; "*.*" and
// "*" take every file, and "*.exe" takes every executable file (programs on this platform carry
// no extension); any other "*.ext" matches the extension, ignoring case. Folders always pass so
// the user can walk into them.
bool PickerPatternAccepts(std::string_view pattern, const QFileInfo& file);

// The Qt versions: file dialogs, an input dialog and the Qt message boxes. Each is modal and
// transient for the window that is active when it opens.
class QtConfigDialogs : public ConfigDialogs {
  public:
    void ShowMessage(std::string_view text) override;
    void ShowError(std::string_view message) override;
    std::optional<std::string> OpenFile(const FilePicker& picker) override;
    std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                          std::string_view text, int maxLength) override;
};

}  // namespace tav
