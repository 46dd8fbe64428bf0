// tavrinth.conf: the INI reader keeps every section, and the [keys] lines change or remove the
// default key bindings.
#include <gtest/gtest.h>

#include "settings/tavrinthconf.h"

namespace tav {
namespace {

TEST(TavrinthConf, ReaderKeepsEverySectionAndSkipsWhatIsNoSetting) {
    // Section names and keys come back in lower case and blanks around a value go, but the value
    // keeps its case. A line without "=" is dropped, while a key with nothing after "=" is kept
    // with an empty value, which the key bindings need to tell removal from absence.
    const IniSections conf = ParseIni(
        "top = level\r\n"
        "; a comment\r\n"
        "# another\r\n"
        "[Keys]\r\n"
        "  Show-Screen-3 =  Ctrl+Alt+F3  \r\n"
        "not a setting\r\n"
        "send-to-screen-2 =\r\n"
        "[window-manager]\n"
        "method = desktops\n"
        "method = moves\n"
        "[empty]\n");
    // Lines before the first header belong to the section with the empty name. Of the two "method"
    // lines the later one wins, and a section without lines is still listed.
    EXPECT_EQ(conf, (IniSections{
                        {"", {{"top", "level"}}},
                        {"keys", {{"show-screen-3", "Ctrl+Alt+F3"}, {"send-to-screen-2", ""}}},
                        {"window-manager", {{"method", "moves"}}},
                        {"empty", {}},
                    }));
    // A file that is not there gives no value at all, which differs from an empty set of sections.
    EXPECT_FALSE(ReadIniFile("/nonexistent/tavrinth.conf").has_value());
}

TEST(TavrinthConf, KeyLinesReplaceOrRemoveTheDefaults) {
    const auto show = KeyBinding::Action::ShowScreen;
    const auto send = KeyBinding::Action::SendWindow;
    const std::vector<KeyBinding> defaults = KeyBindings({});
    // Nine screens times two actions. The show bindings come first, so screen n is at index n - 1,
    // and its send binding at n + 8: screen 6 is at 14.
    ASSERT_EQ(defaults.size(), 18u);
    EXPECT_EQ(defaults[0], (KeyBinding{show, 1, "Ctrl+Alt+1", "show-screen-1"}));
    EXPECT_EQ(defaults[4], (KeyBinding{show, 5, "Ctrl+Alt+5", "show-screen-5"}));
    EXPECT_EQ(defaults[14], (KeyBinding{send, 6, "Ctrl+Alt+Shift+6", "send-to-screen-6"}));

    // Another section's lines of the same names change nothing.
    const auto changed =
        KeyBindings(ParseIni("[other]\nshow-screen-1 = F1\n"
                             "[keys]\nshow-screen-3 = Super+3\n"
                             "send-to-screen-9 =\nunknown = Ctrl+Q\n"));
    // Only the empty send-to-screen-9 line takes a binding away, 18 - 1 = 17; the unknown name
    // adds none. A replaced binding keeps its place, so screen 3 is still at index 2, and the last
    // one is now the send binding of screen 8.
    ASSERT_EQ(changed.size(), 17u);
    EXPECT_EQ(changed[0].keys, "Ctrl+Alt+1");
    EXPECT_EQ(changed[2], (KeyBinding{show, 3, "Super+3", "show-screen-3"}));
    EXPECT_EQ(changed.back(), (KeyBinding{send, 8, "Ctrl+Alt+Shift+8", "send-to-screen-8"}));
}

// The [window-manager] hide line: the three words in any case, and anything else falls back to
// the measured choice while naming what was not understood.
TEST(TavrinthConf, HideLineChoosesTheMethodAndNamesAValueItDoesNotKnow) {
    struct Case {
        const char* text;
        HideMethod method;
        const char* problem;
    };
    // An empty value counts as not set and names no problem, unlike "moves", which is close to a
    // known word but not one.
    const Case cases[] = {
        {"", HideMethod::Auto, ""},
        {"[window-manager]\nhide = move\n", HideMethod::Move, ""},
        {"[Window-Manager]\nHide =  DESKTOP \n", HideMethod::Desktop, ""},
        {"[window-manager]\nhide = auto\n", HideMethod::Auto, ""},
        {"[window-manager]\nhide = Desktops\n", HideMethod::Desktops, ""},
        {"[window-manager]\nhide = moves\n", HideMethod::Auto, "moves"},
        {"[window-manager]\nhide =\n", HideMethod::Auto, ""},
        {"[keys]\nhide = move\n", HideMethod::Auto, ""},  // another section's line
        {"[window-manager]\nhide = desktop\nhide = move\n", HideMethod::Move, ""},
    };
    for (const Case& c : cases) {
        // A new string for each row, so a word named by one row cannot show up in the next.
        std::string problem;
        EXPECT_EQ(HideSetting(ParseIni(c.text), &problem), c.method) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
    EXPECT_EQ(HideMethodFromWord(" Move "), HideMethod::Move);
    // The word alone has no fallback: an unknown one gives no value, and turning that into Auto is
    // left to the setting.
    EXPECT_FALSE(HideMethodFromWord("off").has_value());
}

}  // namespace
}  // namespace tav
