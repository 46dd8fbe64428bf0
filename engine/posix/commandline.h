// Command lines of started programs split into words without a shell, and the "start FILE" form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

// Splits at blanks and tabs; double quotes group blanks into a word and are removed (an
// unclosed quote runs to the end). No other character is special: nothing of a settings line
// can become shell code.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Whether the line is the system's "start FILE" command (the word start in any case).
bool IsStartCommand(std::string_view commandLine);

// The FILE of "start FILE": everything after the word, blanks at both ends removed, and one
// pair of enclosing double quotes removed; the path may hold blanks without quotes.
std::string StartTarget(std::string_view commandLine);

}  // namespace tav
