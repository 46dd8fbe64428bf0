// The real program on a desktop of its own: switching, closing, the menu, a drag from the window
// list, close signals, the one-copy rule and --gather, each seen in where the X clients' windows
// end up or in what the program says.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

TEST_F(ProgramTest, Button3ParksTheHomeWindowsAndCloseBringsEveryWindowBack) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const Client seven = Open("Seven", -800, 1150);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    EXPECT_EQ(pager_.x, kWidth - 112 - 5);
    EXPECT_EQ(pager_.y, kHeight - 132 - 56);

    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));
    EXPECT_TRUE(Lands("Seven", seven.x, seven.y));

    // A census runs at least once a second; let one see the switched desktop before closing.
    std::this_thread::sleep_for(1200ms);
    CloseThroughMenu(pid_, pager_);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Seven", seven.x + 1000, seven.y - 1000));
}

TEST_F(ProgramTest, ADragFromTheListOntoButton9SendsTheWindowThere) {
    const Client lone = Open("Lone", 60, 80);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);

    // "&List" from the pager menu widens the pager into the window list.
    ASSERT_TRUE(OpenMenu(pid, pager));
    desk_.Key("l");
    std::optional<Geometry> wide;
    ASSERT_TRUE(desk_.WaitFor([&] {
        for (unsigned long id : desk_.WindowsOf(pid)) {
            auto g = desk_.GeometryOf(id);
            if (g && g->width == 464) {
                wide = g;
                return true;
            }
        }
        return false;
    })) << "the list did not open";
    std::this_thread::sleep_for(1200ms);  // a refresh fills the list

    // The list's first line is the only client window; drop it on button 9.
    desk_.Drag(wide->x + 120 + 40, wide->y + 8 + 9, wide->x + kButton9.x, wide->y + kButton9.y);
    EXPECT_TRUE(Lands("Lone", lone.x + 1000, lone.y + 1000));
    EXPECT_TRUE(desk_.Alive(pid));
}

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

TEST_F(ProgramTest, ACloseSignalWhileTheAboutBoxIsOpenStillGathersAndEnds) {
    const Client home = Open("Home", 50, 60);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));

    // "About" is the item above "&Close"; the box then waits modally for its OK.
    ASSERT_TRUE(OpenMenu(pid_, pager_));
    desk_.Key("Up");
    desk_.Key("Up");
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] { return desk_.WindowsNamed("Tavrinth 2.5 ").size() == 1; }))
        << "the about box did not open";

    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

TEST_F(ProgramTest, ThePagerStaysOutOfTheCensusAfterItsStayOnTopStyleChanges) {
    // A style change makes the pager's native window anew; it must come back without a title,
    // or the next switch parks the pager itself with the home windows.
    const Client home = Open("Home", 50, 60);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);
    const unsigned long before = PagerWindowOf(pid);
    ASSERT_TRUE(desk_.WaitFor([&] { return HasClockFace(before); }, 3s)) << "no clock line";

    // "&Top" is the third item from the bottom: "&Close", "About", "&Top".
    ASSERT_TRUE(OpenMenu(pid, pager));
    desk_.Key("Up");
    desk_.Key("Up");
    desk_.Key("Up");
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] {
        const unsigned long now = PagerWindowOf(pid);
        return now != 0 && now != before;
    })) << "the pager's window was not made anew";
    // The clock line, drawn by the server in a child window, moves into the new window.
    EXPECT_TRUE(desk_.WaitFor([&] { return HasClockFace(PagerWindowOf(pid)); }, 3s))
        << "the clock line did not follow the pager's new window";
    // Let the list refresh take a census of the desktop with the new window on it.
    std::this_thread::sleep_for(1500ms);

    ClickOn(pager, kButton3);
    ASSERT_TRUE(Lands("Home", home.x - 4000, home.y));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(At(PagerOf(pid), pager.x, pager.y)) << "the pager moved with the home windows";

    CloseThroughMenu(pid, pager);
    EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

TEST_F(ProgramTest, ClosingTheLastShownDialogWhileThePagerIsHiddenDoesNotEndTheProgram) {
    const Client home = Open("Home", 50, 60);
    // A screen saver line, so that opening the dialog shows no message about a missing one.
    std::ofstream(settings_ + "/scrsve.dat", std::ios::binary) << "/usr/bin/true\r\n";
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));

    // "Co&nfigure..." opens the modeless dialog; "&Show" then hides the pager.
    ASSERT_TRUE(OpenMenu(pid_, pager_));
    desk_.Key("n");
    ASSERT_TRUE(desk_.WaitFor([&] {
        return desk_.WindowsNamed("Tavrinth Configuration").size() == 1;
    })) << "the configuration dialog did not open";
    ASSERT_TRUE(OpenMenu(pid_, pager_));
    desk_.Key("Down");  // the first item, "&Show" ("&ScreenSaver" shares its mnemonic)
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] { return !PagerOf(pid_).has_value(); }))
        << "the pager stayed shown";

    // The dialog is now the program's only shown window; closing it must not end the program,
    // which would leave the parked window off the display.
    ASSERT_TRUE(desk_.Run({"wmctrl", "-c", "Tavrinth Configuration"}));
    ASSERT_TRUE(
        desk_.WaitFor([&] { return desk_.WindowsNamed("Tavrinth Configuration").empty(); }));
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(desk_.Alive(pid_));

    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

// Every close message from the system closes the pager the way its close command does: the
// three signals a logout, a kill or Ctrl+C send, and the window manager's close request.
struct CloseMessage {
    const char* name;
    std::function<void(Desktop&, pid_t, unsigned long pagerWindow)> send;
};
void PrintTo(const CloseMessage& m, std::ostream* os) {
    *os << m.name;
}

void SendSignal(int sig, pid_t pid) {
    ASSERT_EQ(kill(pid, sig), 0);
}

const CloseMessage kCloseMessages[] = {
    {"SIGTERM", [](Desktop&, pid_t pid, unsigned long) { SendSignal(SIGTERM, pid); }},
    {"SIGINT", [](Desktop&, pid_t pid, unsigned long) { SendSignal(SIGINT, pid); }},
    {"SIGHUP", [](Desktop&, pid_t pid, unsigned long) { SendSignal(SIGHUP, pid); }},
    {"WindowManagerClose",
     [](Desktop& desk, pid_t, unsigned long window) {
         // _NET_CLOSE_WINDOW, which the window manager turns into WM_DELETE_WINDOW.
         ASSERT_TRUE(desk.Run({"wmctrl", "-i", "-c", std::to_string(window)}));
     }},
};

class CloseMessageTest : public ProgramTest, public ::testing::WithParamInterface<CloseMessage> {};

TEST_P(CloseMessageTest, GathersEveryWindowBeforeTheProgramEnds) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const Client seven = Open("Seven", -800, 1150);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    const unsigned long pagerWindow = PagerWindowOf(pid_);
    std::this_thread::sleep_for(1200ms);

    GetParam().send(desk_, pid_, pagerWindow);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
    for (const Client& c : {home, three, seven}) {
        const auto g = desk_.GeometryNamed(c.title);
        ASSERT_TRUE(g) << c.title;
        EXPECT_TRUE(OnDisplay(*g)) << c.title << " left at " << g->x << ", " << g->y;
    }
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

INSTANTIATE_TEST_SUITE_P(All, CloseMessageTest, ::testing::ValuesIn(kCloseMessages),
                         [](const auto& p) { return std::string(p.param.name); });

// A close signal ends the program within 2 seconds whatever box or dialog waits for the user:
// what is open closes, the pager gathers, and the program exits with 0.
class SignalWithABoxTest;
struct OpenBox {
    const char* name;
    int signal;
    bool parkFirst;        // switch to screen 3 first, so the close has a window to bring home
    const char* boxTitle;  // the window that must be up when the signal is sent
    std::function<void(SignalWithABoxTest&)> prepare;  // settings to change before the start
    std::function<void(SignalWithABoxTest&, pid_t, const Geometry&)> open;
};
void PrintTo(const OpenBox& b, std::ostream* os) {
    *os << b.name;
}

class SignalWithABoxTest : public ProgramTest, public ::testing::WithParamInterface<OpenBox> {
  public:
    void RemoveSetting(const char* name) { fs::remove(settings_ + "/" + name); }
    void WriteSetting(const char* name, const std::string& bytes) {
        std::ofstream(settings_ + "/" + name, std::ios::binary) << bytes;
    }
    void OpenMenuItem(pid_t pid, const Geometry& pager, const std::vector<std::string>& keys) {
        ASSERT_TRUE(OpenMenu(pid, pager));
        for (const std::string& key : keys) {
            desk_.Key(key);
        }
    }
    void PressInDialog(const std::string& title, const std::string& keys) {
        const auto ids = desk_.WindowsNamed(title);
        ASSERT_EQ(ids.size(), 1u) << title;
        desk_.Run({"xdotool", "windowactivate", "--sync", std::to_string(ids.front())});
        desk_.Key(keys);
    }
};

const OpenBox kOpenBoxes[] = {
    {"StartUpErrorBox", SIGTERM, false, "Tavrinth 2.5",
     [](SignalWithABoxTest& t) { t.RemoveSetting("progl1.dat"); }, nullptr},
    {"MessageBoxInASwitch", SIGHUP, false, "tavrinth",
     [](SignalWithABoxTest& t) {
         std::string backdrop;
         for (int i = 1; i <= 9; ++i) {
             backdrop += i == 3 ? "/no/such/wallpaper.bmp\r\n" : "(None)\r\n";
         }
         t.WriteSetting("backdrop.dat", backdrop);
     },
     [](SignalWithABoxTest& t, pid_t, const Geometry& pager) { t.ClickOn(pager, kButton3); }},
    {"ConfigurationDialog", SIGINT, true, "Tavrinth Configuration",
     [](SignalWithABoxTest& t) { t.WriteSetting("scrsve.dat", "/usr/bin/true\r\n"); },
     [](SignalWithABoxTest& t, pid_t pid, const Geometry& pager) {
         t.OpenMenuItem(pid, pager, {"n"});
     }},
    {"MessageBoxOverTheConfigurationDialog", SIGTERM, true, "tavrinth", nullptr,
     [](SignalWithABoxTest& t, pid_t pid, const Geometry& pager) {
         // Without scrsve.dat the dialog's showing waits on a message box.
         t.OpenMenuItem(pid, pager, {"n"});
     }},
    {"FilePickerOfTheConfigurationDialog", SIGHUP, true, "Add file to run on startup...",
     [](SignalWithABoxTest& t) { t.WriteSetting("scrsve.dat", "/usr/bin/true\r\n"); },
     [](SignalWithABoxTest& t, pid_t pid, const Geometry& pager) {
         t.OpenMenuItem(pid, pager, {"n"});
         ASSERT_TRUE(t.desk_.WaitFor(
             [&] { return t.desk_.WindowsNamed("Tavrinth Configuration").size() == 1; }));
         t.PressInDialog("Tavrinth Configuration", "alt+a");
     }},
    {"AboutBox", SIGHUP, true, "Tavrinth 2.5 ", nullptr,
     [](SignalWithABoxTest& t, pid_t pid, const Geometry& pager) {
         t.OpenMenuItem(pid, pager, {"Up", "Up", "Return"});
     }},
};

TEST_P(SignalWithABoxTest, EndsWithinTwoSecondsAndGathers) {
    const OpenBox& box = GetParam();
    const Client home = Open("Home", 50, 60);
    if (box.prepare) {
        box.prepare(*this);
    }
    const pid_t pid = StartPager();
    if (box.open) {
        const Geometry pager = WaitForPager(pid);
        if (box.parkFirst) {
            ClickOn(pager, kButton3);
            ASSERT_TRUE(Lands("Home", home.x - 4000, home.y));
        }
        box.open(*this, pid, pager);
    }
    ASSERT_TRUE(desk_.WaitFor([&] { return !desk_.WindowsNamed(box.boxTitle).empty(); }, 15s))
        << "\"" << box.boxTitle << "\" did not open";
    std::this_thread::sleep_for(300ms);  // the box's own event loop runs

    ASSERT_EQ(kill(pid, box.signal), 0);
    EXPECT_EQ(desk_.WaitExit(pid, 2s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
}

INSTANTIATE_TEST_SUITE_P(All, SignalWithABoxTest, ::testing::ValuesIn(kOpenBoxes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProgramTest, AKillOnScreen3PutsEveryWindowBackWithinTwoSeconds) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);
    ASSERT_NE(WatcherOf(pid), 0) << "no watcher runs beside the program";
    ClickOn(pager, kButton3);
    ASSERT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x - 4000, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x - 1000, three.y + 1000);
    }));

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    const auto home_again = [&] {
        return At(desk_.GeometryNamed("Home"), home.x, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x, three.y);
    };
    EXPECT_TRUE(desk_.WaitFor(home_again, 2s)) << "not put back within 2 s of the kill";
    EXPECT_LE(std::chrono::steady_clock::now() - killed, 2s);
    // As going home leaves them: the home window home, screen 3's window on screen 3.
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x, three.y));

    // The record is gone with the recovery: a new start finds nothing to put back and its
    // first switch works from where the windows are.
    const pid_t next = StartPager();
    const Geometry again = WaitForPager(next);
    ClickOn(again, kButton3);
    EXPECT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x - 4000, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x - 1000, three.y + 1000);
    }));
    kill(next, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(next, 10s), std::optional<int>(0));
}

TEST_F(ProgramTest, AfterTheProgramAndItsWatcherAreKilledTheNextStartPutsTheWindowsBack) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    const pid_t pid = StartPager();
    const Geometry pager = WaitForPager(pid);
    ClickOn(pager, kButton3);
    ASSERT_TRUE(Lands("Home", home.x - 4000, home.y));
    const pid_t watcher = WatcherOf(pid);
    ASSERT_NE(watcher, 0);
    ASSERT_EQ(kill(watcher, SIGKILL), 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(Lands("Home", home.x - 4000, home.y)) << "who put it back?";

    // The new start puts them back before it counts a window: its pager comes up with the home
    // window home, and its census sees the display as after going home.
    const pid_t next = StartPager();
    EXPECT_TRUE(desk_.WaitFor([&] {
        return At(desk_.GeometryNamed("Home"), home.x, home.y) &&
               At(desk_.GeometryNamed("Three"), three.x, three.y);
    }));
    const Geometry again = WaitForPager(next);
    ClickOn(again, kButton3);
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    kill(next, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(next, 10s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
}

// Clicks every 0.1 s over the nine buttons, for 20 s, with 100 windows spread over the nine
// screens: each switch must act on where the windows are then, not on a census taken before the
// switches still queued ahead of it. Going home at the end puts every window back exactly where
// it started.
TEST_F(ProgramTest, ClicksEveryTenthOfASecondForTwentySecondsLeaveEveryWindowWhereItBelongs) {
    XServer& x = desk_.X();
    constexpr int kWindows = 100;
    constexpr int kClicks = 200;  // one every 0.1 s: 20 s
    // Window i lies on screen i % 9 + 1; screens lie 1000 pixels apart around home (screen 5).
    // All are kept clear of the pager in the bottom-right corner, so none ever covers a button.
    const auto target = [](int i) {
        const int screen = i % 9 + 1;
        return Geometry{10 + (i * 37) % 380 + ((screen - 1) % 3 - 1) * 1000,
                        10 + (i * 23) % 220 + ((screen - 1) / 3 - 1) * 1000, 100, 80};
    };
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        const xcb_window_t id =
            x.CreateClient({(to.x % 1000 + 1000) % 1000, (to.y % 1000 + 1000) % 1000, 100, 80},
                           "Window " + std::to_string(i));
        ASSERT_NE(id, 0u) << "window " << i;
        // The manager keeps new windows on the display; the client moves itself afterwards.
        const std::uint32_t place[] = {static_cast<std::uint32_t>(to.x),
                                       static_cast<std::uint32_t>(to.y)};
        xcb_configure_window(x.Connection(), id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        windows.push_back(id);
    }
    std::vector<Geometry> start;
    for (int i = 0; i < kWindows; ++i) {
        const Geometry to = target(i);
        std::optional<Geometry> g;
        // The client lands inside its frame, a border and a title bar below the place asked.
        ASSERT_TRUE(desk_.WaitFor([&] {
            g = x.AbsoluteGeometry(windows[i]);
            return g && g->x >= to.x && g->x <= to.x + 10 && g->y >= to.y && g->y <= to.y + 40;
        })) << "window "
            << i << " did not reach " << to.x << ", " << to.y;
    }
    x.Settle();
    for (const xcb_window_t id : windows) {
        start.push_back(x.AbsoluteGeometry(id).value_or(Geometry{}));
    }

    pid_ = StartPager();
    pager_ = WaitForPager(pid_);
    // The buttons' centres, 1 to 9, in the pager's client area.
    constexpr Point kButtons[] = {{21, 19}, {55, 19}, {88, 19}, {21, 50}, {55, 50},
                                  {88, 50}, {21, 80}, {55, 80}, {88, 80}};
    // One xdotool run for all the clicks, so that the pace is the one asked for rather than
    // that of starting a program per click. Every button is hit many times, in an order where
    // no two clicks in a row show the same screen.
    std::vector<std::string> clicks = {"xdotool"};
    for (int n = 0; n < kClicks; ++n) {
        const Point b = kButtons[(n * 4 + n / 9) % 9];
        clicks.insert(clicks.end(),
                      {"mousemove", std::to_string(pager_.x + b.x), std::to_string(pager_.y + b.y),
                       "sleep", "0.05", "click", "1", "sleep", "0.05"});
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(desk_.Run(clicks));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 19s) << "the clicks went too fast";
    ASSERT_TRUE(desk_.Alive(pid_));

    const auto clicked = std::chrono::steady_clock::now();
    ClickOn(pager_, kButton5);
    const auto misplaced = [&] {
        std::ostringstream out;
        for (int i = 0; i < kWindows; ++i) {
            const auto g = x.AbsoluteGeometry(windows[i]);
            if (!g || *g != start[i]) {
                out << " window " << i << " at "
                    << (g ? std::to_string(g->x) + ", " + std::to_string(g->y) : "nowhere")
                    << " instead of " << start[i].x << ", " << start[i].y << ";";
            }
        }
        return out.str();
    };
    EXPECT_TRUE(desk_.WaitFor([&] { return misplaced().empty(); }, 30s)) << misplaced();
    std::printf("home %lld ms after the last click\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - clicked)
                                           .count()));
    SendSignal(SIGTERM, pid_);
    EXPECT_EQ(desk_.WaitExit(pid_, 10s), std::optional<int>(0));
}

TEST_F(ProgramTest, AWindowMinimizedOnAnotherScreenComesBackAtClose) {
    // No census counts a minimized window, yet it lies where the pager sent it.
    const Client three = Open("Three", 1100, -900);
    const auto ids = desk_.WindowsNamed("Three");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(desk_.Run({"xdotool", "windowminimize", "--sync", std::to_string(ids.front())}));
    const pid_t pid = StartPager();
    WaitForPager(pid);
    std::this_thread::sleep_for(1200ms);  // a census or two without the window
    SendSignal(SIGTERM, pid);
    EXPECT_EQ(desk_.WaitExit(pid, 10s), std::optional<int>(0));
    const auto g = desk_.GeometryOf(ids.front());
    ASSERT_TRUE(g);
    EXPECT_TRUE(At(g, three.x - 1000, three.y + 1000));
}

TEST_F(ProgramTest, ASecondCopyBringsTheFirstForwardAndStartsNothing) {
    const Client home = Open("Home", 50, 60);
    Open("Three", 1100, -900);
    // A second copy must not start the user's programs again.
    CountStarts();
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    const pid_t first = pid_;
    ASSERT_TRUE(desk_.WaitFor([&] { return Starts() == 1; }));

    const pid_t second = StartPager();
    EXPECT_EQ(desk_.WaitExit(second, 15s), std::optional<int>(0));
    // Long enough for a start-up program or a second pager to have shown.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Starts(), 1);
    ASSERT_TRUE(desk_.Alive(first));
    EXPECT_NE(PagerWindowOf(first), 0u);
    // The first copy's switch stands: nothing closed its pager, so nothing was gathered.
    EXPECT_TRUE(Lands("Home", home.x - 4000, home.y));

    // Once the first copy has ended, the next start is a first copy again.
    kill(first, SIGTERM);
    ASSERT_EQ(desk_.WaitExit(first, 10s), std::optional<int>(0));
    const pid_t third = StartPager();
    WaitForPager(third);
    EXPECT_TRUE(desk_.WaitFor([&] { return Starts() == 2; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(desk_.Alive(third));
}

TEST_F(ProgramTest, TheFirstStartInAnEmptyFolderLaysDownTheSetupAndShowsNoBox) {
    for (const char* name : {"progl1.dat", "backdrop.dat"}) {
        fs::remove(settings_ + "/" + name);
    }
    const pid_t pid = StartPager();
    WaitForPager(pid);
    const auto bytes = [&](const char* name) {
        std::ifstream in(settings_ + "/" + name, std::ios::binary);
        std::string text;
        for (char c; in.get(c);) {
            text += c;
        }
        return text;
    };
    std::string nineNone;
    for (int i = 0; i < 9; ++i) {
        nineNone += "(None)\r\n";
    }
    EXPECT_TRUE(fs::exists(settings_ + "/progl1.dat"));
    EXPECT_EQ(bytes("progl1.dat"), "");
    EXPECT_TRUE(fs::exists(settings_ + "/scrsve.dat"));
    EXPECT_EQ(bytes("scrsve.dat"), "");
    EXPECT_EQ(bytes("backdrop.dat"), nineNone);
    // The error box of a missing file is captioned with the application's title.
    EXPECT_TRUE(desk_.WindowsNamed("Tavrinth 2.5").empty());
}

TEST_F(ProgramTest, CopiesStartedAtTheSameInstantLeaveOnePagerAndOneStart) {
    CountStarts();
    std::vector<pid_t> copies;
    for (int i = 0; i < 4; ++i) {
        copies.push_back(StartPager());
    }
    // Every copy but one ends with 0; the one left runs the pager.
    const auto alive = [&] {
        std::vector<pid_t> left;
        for (const pid_t pid : copies) {
            if (desk_.Alive(pid)) {
                left.push_back(pid);
            }
        }
        return left;
    };
    desk_.WaitFor([&] { return alive().size() <= 1; }, 15s);
    // A moment more, in case a later copy is still on its way to the pager.
    std::this_thread::sleep_for(1000ms);
    const std::vector<pid_t> running = alive();
    for (const pid_t pid : copies) {
        if (std::find(running.begin(), running.end(), pid) == running.end()) {
            EXPECT_EQ(desk_.WaitExit(pid, 0ms), std::optional<int>(0));
        }
    }
    ASSERT_EQ(running.size(), 1u);
    WaitForPager(running.front());
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(Starts(), 1);
}

TEST_F(ProgramTest, GatherClosesTheRunningPagerWhichBringsEveryWindowHome) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    const pid_t pager = pid_;

    const pid_t gather = StartPager({"--gather"});
    EXPECT_EQ(desk_.WaitExit(gather, 30s), std::optional<int>(0));
    // The pager has ended by the time the command returns.
    EXPECT_EQ(desk_.WaitExit(pager, 1s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
}

TEST_F(ProgramTest, GatherWithoutAPagerBringsTheWindowsHomeAndStartsNothing) {
    const Client three = Open("Three", 1100, -900);
    const Client parked = Open("Parked", 50 - 4000, 60);
    CountStarts();
    const pid_t gather = StartPager({"--gather"});
    EXPECT_EQ(desk_.WaitExit(gather, 15s), std::optional<int>(0));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Parked", parked.x + 4000, parked.y));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Starts(), 0);
}

TEST_F(ProgramTest, GatherAfterTheProgramAndItsWatcherWereKilledUsesAndClearsTheirRecord) {
    const Client home = Open("Home", 50, 60);
    const Client three = Open("Three", 1100, -900);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    ASSERT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    const pid_t watcher = WatcherOf(pid_);
    ASSERT_NE(watcher, 0);
    ASSERT_EQ(kill(watcher, SIGKILL), 0);
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    ASSERT_EQ(desk_.WaitExit(pid_, 5s), std::optional<int>(128 + SIGKILL));
    XServer& x = desk_.X();
    const auto recordLeft = [&] {
        x.Sync();
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(x.Connection(),
                                   xcb_get_property(x.Connection(), 0, x.Root(),
                                                    x.Atom("_TAVRINTH_RECORD"), XCB_ATOM_ANY, 0, 1),
                                   nullptr);
        const bool left = r != nullptr && r->type != XCB_ATOM_NONE;
        std::free(r);
        return left;
    };
    ASSERT_TRUE(recordLeft()) << "the killed program left no record";

    const pid_t gather = StartPager({"--gather"});
    EXPECT_EQ(desk_.WaitExit(gather, 15s), std::optional<int>(0));
    // Everything on the display, as Close leaves it: the parked window home, the window brought
    // in from screen 3 where it was shown.
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    // The record went with the gathering: a new start does not send the gathered window back to
    // screen 3, where the dead program's record says it belongs.
    EXPECT_FALSE(recordLeft());
    const pid_t next = StartPager();
    WaitForPager(next);
    EXPECT_TRUE(Lands("Three", three.x - 1000, three.y + 1000));
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    kill(next, SIGTERM);
    EXPECT_EQ(desk_.WaitExit(next, 10s), std::optional<int>(0));
}

}  // namespace
}  // namespace tav::test
