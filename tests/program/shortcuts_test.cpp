// The real program's keyboard shortcuts and wheel on a desktop of its own: the default
// combinations with and without the locks, sending the focused window, a key another program
// holds, and the keys the settings file changes.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

// The keys of the keyboard shortcuts and the wheel. One window on each screen, all at the same
// place within their screen; window n comes onto the display at (kX, kY) when screen n shows.
class ShortcutTest : public ProgramTest {
  protected:
    static constexpr int kX = 50;
    static constexpr int kY = 60;

    void OpenOnePerScreen() {
        for (int screen = 1; screen <= 9; ++screen) {
            const int dx = ((screen - 1) % 3 - 1) * 1000;
            const int dy = ((screen - 1) / 3 - 1) * 1000;
            clients_.push_back(Open("On " + std::to_string(screen), kX + dx, kY + dy));
        }
    }
    // Screen `shown` is on the display: its window at (kX, kY), home's parked, the rest at home.
    ::testing::AssertionResult Shows(int shown) {
        for (int screen = 1; screen <= 9; ++screen) {
            const Client& c = clients_[static_cast<std::size_t>(screen - 1)];
            int x = c.x;
            int y = c.y;
            if (screen == shown) {
                x = clients_[4].x;
                y = clients_[4].y;
            } else if (screen == 5) {
                x -= 4000;
            }
            auto result = At(desk_.GeometryNamed(c.title), x, y);
            if (!result) {
                return result << " (" << c.title << ", screen " << shown << " shown)";
            }
        }
        return ::testing::AssertionSuccess();
    }
    // Waits until screen `shown` is on the display. Back home, it waits a census more: a switch
    // from home parks the windows that the last census saw at home, as a click does.
    bool WaitShows(int shown) {
        const bool done = desk_.WaitFor([&] { return static_cast<bool>(Shows(shown)); }, 5s);
        if (shown == 5) {
            std::this_thread::sleep_for(1200ms);
        }
        return done;
    }
    std::string ProgramLog() {
        std::ifstream log(ErrorLog());
        std::ostringstream text;
        text << log.rdbuf();
        return text.str();
    }

    std::string ErrorLog() const { return desk_.Folder() + "/tavrinth-stderr.log"; }

    std::vector<Client> clients_;
};

TEST_F(ShortcutTest, EachDefaultCombinationShowsItsScreenAlsoWithTheLocksOn) {
    OpenOnePerScreen();
    const pid_t pid = StartPager();
    WaitForPager(pid);
    for (int screen : {1, 2, 3, 4, 6, 7, 8, 9, 5}) {
        desk_.Key("ctrl+alt+" + std::to_string(screen));
        EXPECT_TRUE(WaitShows(screen)) << Shows(screen).message();
    }
    // The same with Caps Lock and with Num Lock on.
    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        SCOPED_TRACE(lock);
        desk_.Key(lock);
        desk_.Key("ctrl+alt+3");
        EXPECT_TRUE(WaitShows(3)) << Shows(3).message();
        desk_.Key("ctrl+alt+5");
        EXPECT_TRUE(WaitShows(5)) << Shows(5).message();
        desk_.Key(lock);
    }
}

TEST_F(ShortcutTest, ShiftSendsTheFocusedWindowToTheScreen) {
    const Client home = Open("Home", kX, kY);
    const Client other = Open("Other", 300, 60);
    const pid_t pid = StartPager();
    WaitForPager(pid);
    const auto ids = desk_.WindowsNamed("Home");
    ASSERT_EQ(ids.size(), 1u);
    desk_.Run({"xdotool", "windowactivate", "--sync", std::to_string(ids.front())});
    desk_.Key("ctrl+alt+shift+6");
    EXPECT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x + 1000, home.y);
    })) << "the focused window was not sent to screen 6";
    EXPECT_TRUE(Lands("Other", other.x, other.y));
    // Screen 6 shows it once a census has seen it there; home's other window is parked.
    std::this_thread::sleep_for(1200ms);
    desk_.Key("ctrl+alt+6");
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Other", other.x - 4000, other.y));
    EXPECT_TRUE(desk_.Alive(pid));
}

TEST_F(ShortcutTest, AKeyAnotherProgramHoldsIsReportedOnceAndTheOthersWork) {
    OpenOnePerScreen();
    // The keycode of "4" on this server's keyboard.
    const std::string map = desk_.Run({"xmodmap", "-pke"}).value_or("");
    const auto at = map.find(" = 4 ");
    ASSERT_NE(at, std::string::npos) << "no key 4 in the keymap";
    const auto line = map.rfind("keycode", at);
    const unsigned keycode = static_cast<unsigned>(std::stoul(map.substr(line + 7, at - line - 7)));
    ASSERT_TRUE(desk_.HoldCtrlAltKey(keycode));

    const pid_t pid = StartPager({}, ErrorLog());
    WaitForPager(pid);
    const std::string log = ProgramLog();
    const std::string message = "tavrinth: Ctrl+Alt+4 is held by another program; skipped";
    const auto first = log.find(message);
    EXPECT_NE(first, std::string::npos) << log;
    // Once, and no other key: Ctrl+Alt+Shift+4 is a combination of its own.
    EXPECT_EQ(log.find("is held", first + message.size()), std::string::npos) << log;

    desk_.Key("ctrl+alt+3");
    EXPECT_TRUE(WaitShows(3)) << Shows(3).message();
    desk_.Key("ctrl+alt+shift+4");  // the pager has no focused window of its own to send
    desk_.Key("ctrl+alt+5");
    EXPECT_TRUE(WaitShows(5)) << Shows(5).message();
}

TEST_F(ShortcutTest, TheFileLinesChangeAndRemoveKeysAndTheWheelStepsThroughScreens) {
    OpenOnePerScreen();
    std::ofstream(settings_ + "/tavrinth.conf", std::ios::binary)
        << "[window-manager]\nmethod = moves\n"
           "[keys]\nshow-screen-3 = Ctrl+Shift+F3\nshow-screen-7 =\n";
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);

    desk_.Key("ctrl+alt+3");
    desk_.Key("ctrl+alt+7");
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(Shows(5)) << "a key the file changed or removed still switched";
    desk_.Key("ctrl+shift+F3");
    EXPECT_TRUE(WaitShows(3)) << Shows(3).message();
    desk_.Key("ctrl+alt+5");
    EXPECT_TRUE(WaitShows(5)) << Shows(5).message();

    // The wheel over the buttons: towards the user is the next screen, away the previous one.
    ClickOn(pager, kButton5, 5);
    EXPECT_TRUE(WaitShows(6)) << Shows(6).message();
    ClickOn(pager, kButton5, 4);
    EXPECT_TRUE(WaitShows(5)) << Shows(5).message();
    ClickOn(pager, kButton5, 4);
    EXPECT_TRUE(WaitShows(4)) << Shows(4).message();

    // Closing lets go of the keys: the fixture can take one of them now.
    CloseThroughMenu(pid, pager);
    EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
    const std::string map = desk_.Run({"xmodmap", "-pke"}).value_or("");
    const auto at = map.find(" = 2 ");
    ASSERT_NE(at, std::string::npos);
    const auto line = map.rfind("keycode", at);
    EXPECT_TRUE(desk_.HoldCtrlAltKey(
        static_cast<unsigned>(std::stoul(map.substr(line + 7, at - line - 7)))));
}

}  // namespace
}  // namespace tav::test
