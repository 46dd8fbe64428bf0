// Keyboard shortcuts on Windows: key texts as virtual keys, a registered key's action run on a
// real key press (SendInput), and keys that name nothing or that another holder has.
#include "engine/winsys/win32/hotkeys.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tav {
namespace {

using Combination = Win32Hotkeys::Combination;

// Parse returns an optional, so a text it can't turn into a key must give nullopt, not a partial
// combination. Digits and capital letters are their own virtual key codes: "super+q" must give
// MOD_WIN with 'Q', whatever case the text is in.
TEST(Win32HotkeysParse, KeyTextsAsModifiersAndVirtualKeys) {
    const struct {
        const char* keys;
        std::optional<Combination> expected;
    } cases[] = {
        {"Ctrl+Alt+Shift+3", Combination{MOD_CONTROL | MOD_ALT | MOD_SHIFT, '3'}},
        {"super+q", Combination{MOD_WIN, 'Q'}},
        {"Control+F12", Combination{MOD_CONTROL, VK_F12}},
        {"Alt+KP_7", Combination{MOD_ALT, VK_NUMPAD7}},
        {"Shift+Page_Down", Combination{MOD_SHIFT, VK_NEXT}},
        {"Left", Combination{0, VK_LEFT}},
        {"Ctrl+F25", std::nullopt},
        {"Ctrl+F1x", std::nullopt},
        {"Hyper+3", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl+NoSuchKey", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Win32Hotkeys::Parse(c.keys), c.expected) << c.keys;
    }
}

// Sends the whole chord in one SendInput call, so no other input comes between its events. For
// Ctrl, Alt, 3 that is Ctrl down, Alt down, 3 down, 3 up, Alt up, Ctrl up.
void Press(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    // Releasing in reverse keeps the modifiers held until the main key is up, and leaves no key
    // down for later tests.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(Win32HotkeysTest, ARegisteredKeyRunsItsActionAndTakenOrUnknownKeysAreSaid) {
    std::vector<std::string> reports;
    Win32Hotkeys hotkeys([&reports](const std::string& line) { reports.push_back(line); });
    int threes = 0;
    int nines = 0;
    // Grab returns how many keys it got: 2 of these 3, so the unknown name in the middle doesn't
    // stop the one after it.
    EXPECT_EQ(hotkeys.Grab({{"Ctrl+Alt+3", [&threes] { ++threes; }},
                            {"Ctrl+Alt+Nothing", [] {}},
                            {"Ctrl+Alt+9", [&nines] { ++nines; }}}),
              2);
    // Fatal on failure, because reports[0] is read next.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"Ctrl+Alt+Nothing\" names no key"), std::string::npos);

    // Another holder of the same combination is told, and the first keeps it.
    std::vector<std::string> secondReports;
    Win32Hotkeys second(
        [&secondReports](const std::string& line) { secondReports.push_back(line); });
    // The first holder is still alive here, so the only key asked for is refused and the count is
    // 0.
    EXPECT_EQ(second.Grab({{"Ctrl+Alt+3", [] {}}}), 0);
    ASSERT_EQ(secondReports.size(), 1u);
    EXPECT_NE(secondReports[0].find("Ctrl+Alt+3 is taken"), std::string::npos);

    Press({VK_CONTROL, VK_MENU, '3'});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The press arrives asynchronously, so events are polled until the action has run or 3 seconds
    // have passed.
    while (threes == 0 && std::chrono::steady_clock::now() < until) {
        hotkeys.ProcessEvents();
        ::Sleep(10);
    }
    EXPECT_EQ(threes, 1);
    // The action belongs to the key pressed, not to every grabbed one.
    EXPECT_EQ(nines, 0);

    // Released, the key no longer runs anything.
    hotkeys.Release();
    Press({VK_CONTROL, VK_MENU, '3'});
    ::Sleep(300);
    // Handles whatever the second press may have queued during the wait; without this call the
    // count would stay at 1 even if the key were still held.
    hotkeys.ProcessEvents();
    EXPECT_EQ(threes, 1);
}

}  // namespace
}  // namespace tav
