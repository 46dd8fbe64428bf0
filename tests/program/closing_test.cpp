// The real program closed by the system on a desktop of its own: close signals and the window
// manager's close request, also while a box or dialog waits for the user, and the last dialog
// closed while the pager is hidden; the windows are gathered before the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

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
        // Looked for until found: a search of the window tree just after the end can miss a
        // window that is shown (the tree changes under xdotool's walk while the manager takes
        // the program's own windows away).
        std::optional<Geometry> g;
        desk_.WaitFor([&] { return (g = desk_.GeometryNamed(c.title)).has_value(); });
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

}  // namespace
}  // namespace tav::test
