// The command line: what each argument list asks for, and the one line a mistake gets.
#include "pager/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tav {
namespace {

using Action = Options::Action;

struct Case {
    std::vector<std::string> args;
    Action action;
    std::string display;
    std::string error;  // part of the error line; the display is not looked at then
};

class ParseOptionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseOptionsTest, ReadsTheArguments) {
    const Case& c = GetParam();
    const Options options = ParseOptions(c.args);
    EXPECT_EQ(options.action, c.action);
    if (c.error.empty()) {
        EXPECT_EQ(options.display, c.display);
        EXPECT_EQ(options.error, "");
    } else {
        EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos) << "one line";
    }
}

const Case kCases[] = {
    {{}, Action::Run, "", ""},
    {{"--help"}, Action::Help, "", ""},
    {{"-h"}, Action::Help, "", ""},
    {{"--version"}, Action::Version, "", ""},
    // Help and version win over whatever follows them, a mistake included.
    {{"--version", "--bogus"}, Action::Version, "", ""},
    {{"--gather"}, Action::Gather, "", ""},
    {{"--display", ":3"}, Action::Run, ":3", ""},
    {{"--display=:3.0"}, Action::Run, ":3.0", ""},
    {{"-display", "host:1"}, Action::Run, "host:1", ""},
    {{"--display", ":2", "--gather"}, Action::Gather, ":2", ""},
    {{"--gather", "--display", ":2"}, Action::Gather, ":2", ""},
    // A session manager's restart command (Qt's form, `-session ID`) and its variants are
    // accepted and change nothing.
    {{"-session", "10d2c3a4b5-1798302814_93312"}, Action::Run, "", ""},
    {{"--session", "abc"}, Action::Run, "", ""},
    {{"-session=abc"}, Action::Run, "", ""},
    {{"--session=abc"}, Action::Run, "", ""},
    {{"-session", "abc", "--display", ":4"}, Action::Run, ":4", ""},
    {{"--gather", "-session", "abc"}, Action::Gather, "", ""},
    {{"-session"}, Action::Error, "", "needs a session identifier"},
    {{"-sessionx"}, Action::Error, "", "'-sessionx'"},
    // Mistakes name the argument.
    {{"--bogus"}, Action::Error, "", "'--bogus'"},
    {{"--gather", "-x"}, Action::Error, "", "'-x'"},
    {{"stray"}, Action::Error, "", "'stray'"},
    {{"-"}, Action::Error, "", "'-'"},
    {{"--display"}, Action::Error, "", "needs a display name"},
    {{"--display="}, Action::Error, "", "needs a display name"},
    {{"--display", "--gather"}, Action::Error, "", "'--gather'"},
    {{"--display", ":1", "--display", ":2"}, Action::Error, "", "twice"},
    {{"--displayx"}, Action::Error, "", "'--displayx'"},
    {{"--display", ":1", "extra"}, Action::Error, "", "'extra'"},
};

INSTANTIATE_TEST_SUITE_P(All, ParseOptionsTest, ::testing::ValuesIn(kCases));

TEST(UsageTest, TheHelpStartsWithTheUsageLineAndNamesEveryOption) {
    const std::string help = HelpText();
    EXPECT_EQ(help.rfind(UsageLine() + "\n", 0), 0u);
    for (const char* option : {"--display NAME", "--gather", "--help", "--version"}) {
        EXPECT_NE(UsageLine().find(option), std::string::npos) << option;
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace tav
