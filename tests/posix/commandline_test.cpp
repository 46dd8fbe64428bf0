// Splitting of start command lines: words, quotes, and the "start FILE" form.
#include <gtest/gtest.h>

#include "engine/posix/commandline.h"

namespace tav {
namespace {

TEST(CommandLine, Splits) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"xlogo", {"xlogo"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {"prog \"two words\" x", {"prog", "two words", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"unclosed rest", {"prog", "unclosed rest"}},
        // No shell: these stay literal characters of the words.
        {"prog a;rm $HOME `x` |y", {"prog", "a;rm", "$HOME", "`x`", "|y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

TEST(CommandLine, StartCommand) {
    EXPECT_TRUE(IsStartCommand("start /a b/c.scr"));
    EXPECT_TRUE(IsStartCommand("  START x"));
    EXPECT_FALSE(IsStartCommand("startx"));
    EXPECT_FALSE(IsStartCommand("xstart y"));
    EXPECT_EQ(StartTarget("start /a b/c.scr "), "/a b/c.scr");
    EXPECT_EQ(StartTarget("start \"/a b/c\""), "/a b/c");
    EXPECT_EQ(StartTarget("start"), "");
}

}  // namespace
}  // namespace tav
