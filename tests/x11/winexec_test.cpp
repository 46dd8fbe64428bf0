// Program starts through the xcb backend: result codes with real files, words reaching the
// program, own session, no zombies, the "start FILE" form and the minimized start of xlogo
// (never for what "start FILE" opens).
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/lines.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "settings/launcher.h"
#include "settings/wallpaper.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

using namespace std::chrono_literals;

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        text += line;
        if (!in.eof()) {
            text += '\n';
        }
    }
    return text;
}

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        if (std::filesystem::exists(path) && !ReadFile(path).empty() &&
            ReadFile(path).back() == '\n') {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Zombie children of this process.
int Zombies() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
        count += state == "Z" && ppid == self ? 1 : 0;
    }
    return count;
}

class WinExecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.Ready()) << x_.Problem();
        ws_ = std::make_unique<XcbWindowSystem>(x_.Display().c_str());
        ws_->SetStrictErrors(true);
        dir_ = x_.Folder() + "/bin";
        std::filesystem::create_directories(dir_);
        // Writes its process id, its session and its words, one a line.
        WriteFile(dir_ + "/args.sh",
                  "#!/bin/sh\nout=\"$1\"; shift\n"
                  "{ echo \"pid=$$\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$out.tmp\"\n"
                  "mv \"$out.tmp\" \"$out\"\n",
                  0755);
    }

    XServer x_{320, 240};
    std::unique_ptr<XcbWindowSystem> ws_;
    std::string dir_;
};

TEST_F(WinExecTest, ErrorCodesOfRealFiles) {
    WriteFile(dir_ + "/plain.txt", "not a program\n", 0644);
    WriteFile(dir_ + "/garbage", "\x01\x02\x03 no interpreter line\n", 0755);
    struct Case {
        std::string line;
        unsigned code;
    };
    const Case cases[] = {
        {"", 2},
        {"   ", 2},
        {"tavrinth-no-such-program-anywhere", 2},
        {dir_ + "/missing", 2},
        {dir_ + "/no-such-folder/prog", 3},
        {dir_ + "/plain.txt/prog", 3},
        {dir_ + "/plain.txt", 5},
        {dir_, 5},
        {dir_ + "/garbage", 11},
        {"start " + dir_ + "/missing.scr", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ws_->WinExec(c.line, 1), c.code) << "\"" << c.line << "\"";
    }
}

TEST_F(WinExecTest, WordsReachTheProgramUnchangedInItsOwnSession) {
    const std::string out = dir_ + "/out";
    const std::string line =
        dir_ + "/args.sh " + out + " \"two words\" plain a;echo $HOME \"\" 'single'";
    ASSERT_EQ(ws_->WinExec(line, 1), 33u);
    ASSERT_TRUE(WaitForFile(out));
    std::istringstream lines(ReadFile(out));
    std::string pidLine;
    std::getline(lines, pidLine);
    std::string rest;
    for (std::string l; std::getline(lines, l);) {
        rest += l + "\n";
    }
    EXPECT_EQ(rest, "[two words]\n[plain]\n[a;echo]\n[$HOME]\n[]\n['single']\n");
    const pid_t pid = std::stoi(pidLine.substr(4));
    // Its own session: a hang-up of the pager's terminal does not reach it.
    EXPECT_EQ(getsid(pid), pid);

    // Ended children are reaped by the backend, without waiting for them.
    EXPECT_TRUE(x_.WaitFor([&] {
        ws_->ProcessEvents();
        return Zombies() == 0;
    })) << Zombies()
        << " zombie(s)";
}

TEST_F(WinExecTest, PathSearchAndStartOfAnExecutableFile) {
    const std::string out = dir_ + "/viaPath";
    setenv("PATH", (dir_ + ":" + std::getenv("PATH")).c_str(), 1);
    ASSERT_EQ(ws_->WinExec("args.sh " + out + " x", 1), 33u);
    EXPECT_TRUE(WaitForFile(out));
    // "start FILE" runs FILE itself when it is executable, blanks in its path and all.
    std::filesystem::create_directories(dir_ + "/with blank");
    WriteFile(dir_ + "/with blank/saver.scr",
              "#!/bin/sh\necho started > \"" + dir_ + "/saver.out\"\n", 0755);
    ASSERT_EQ(ws_->WinExec("start " + dir_ + "/with blank/saver.scr", 6), 33u);
    EXPECT_TRUE(WaitForFile(dir_ + "/saver.out"));
}

// Records the boxes the settings code would show.
class NoteBoxes : public MessageBoxes {
  public:
    void ShowMessage(std::string_view text) override { shown.emplace_back(text); }
    void ShowError(std::string_view message) override { shown.emplace_back(message); }
    std::vector<std::string> shown;
};

TEST_F(WinExecTest, ProgramAndScreenSaverPathsAreTheFilesBytes) {
    // Latin-1 bytes that are no UTF-8: legal file names, to be used exactly as stored.
    const std::string folder = x_.Folder() + "/settings-\xe9/";
    std::filesystem::create_directories(folder);
    const std::string program = dir_ + "/caf\xe9 start.sh";
    const std::string saver = dir_ + "/s\xfc\xdf.scr";
    const std::string marker = x_.Folder() + "/started-\xe9";
    for (const std::string& path : {program, saver}) {
        WriteFile(path, "#!/bin/sh\necho \"$0\" >> \"" + marker + "\"\n", 0755);
    }
    // The same name in UTF-8 is another file; starting it would mean the bytes were recoded.
    const std::string recoded = dir_ + "/caf\xc3\xa9 start.sh";
    WriteFile(recoded, "#!/bin/sh\necho recoded >> \"" + marker + "\"\n", 0755);

    std::ofstream(folder + "progl1.dat", std::ios::binary) << "\"" << program << "\"\r\n";
    std::ofstream(folder + "backdrop.dat", std::ios::binary);
    std::ofstream(folder + "scrsve.dat", std::ios::binary) << saver << "\r\n";

    NoteBoxes boxes;
    auto startlist = std::make_unique<TextList>();
    TextList backdrop;
    RunStartup(*ws_, folder, startlist, backdrop, boxes);
    TextList ssrun;
    RunScreenSaver(*ws_, folder, ssrun, boxes);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();

    ASSERT_TRUE(
        x_.WaitFor([&] { return ReadFile(marker).size() >= program.size() + saver.size(); }));
    std::this_thread::sleep_for(100ms);  // a recoded start would have written by now as well
    EXPECT_EQ(ReadFile(marker), program + "\n" + saver + "\n");
}

// Runs the backend's events as the program's socket notifier would, until pred holds.
bool DriveUntil(XServer& x, XcbWindowSystem& ws, const std::function<bool()>& pred,
                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{ws.Fd(), POLLIN, 0};
        poll(&p, 1, 20);
        ws.ProcessEvents();
        x.Sync();
        if (pred()) {
            return true;
        }
    }
    return false;
}

class MinimizedStartTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(MinimizedStartTest, XlogoOpensIconifiedAndANormalStartDoesNot) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    XcbWindowSystem ws(x.Display().c_str());
    ws.SetStrictErrors(true);
    // The backend learns about the manager from a census, as the program's first one does.
    ws.EnumWindows([](WindowHandle) { return true; });

    ASSERT_EQ(ws.WinExec("xlogo -geometry 100x100+10+10", kShowMinimized), 33u);
    std::vector<xcb_window_t> windows;
    auto iconic = [&] {
        windows.clear();
        for (xcb_window_t w : x.ClientList()) {
            if (x.WmState(w) == 3) {
                windows.push_back(w);
            }
        }
        return !windows.empty();
    };
    EXPECT_TRUE(DriveUntil(x, ws, iconic, 5s)) << WindowManagerName(GetParam());
    if (!windows.empty()) {
        EXPECT_FALSE(x.Viewable(windows.front()));
    }

    // Starts that must open normally: a plain one, and "start FILE" even with the minimized
    // show command (the screen-saver command's form), whose window the user wants to see.
    const std::vector<std::pair<std::string, unsigned>> normalStarts = {
        {"xlogo -geometry 100x100+200+10", 1},
        {"start /usr/bin/xlogo", kShowMinimized},
    };
    std::vector<xcb_window_t> normal;
    auto shown = [&] {
        normal.clear();
        for (xcb_window_t w : x.ClientList()) {
            if (x.WmState(w) == 1 && x.Viewable(w)) {
                normal.push_back(w);
            }
        }
    };
    for (std::size_t i = 0; i < normalStarts.size(); ++i) {
        const auto& [command, show] = normalStarts[i];
        ASSERT_EQ(ws.WinExec(command, show), 33u) << command;
        EXPECT_TRUE(DriveUntil(
            x, ws,
            [&] {
                shown();
                return normal.size() == i + 1;
            },
            5s))
            << command << " under " << WindowManagerName(GetParam());
    }
    // Give a wrongly iconifying watch the time to act.
    DriveUntil(
        x, ws, [] { return false; }, 300ms);
    shown();
    EXPECT_EQ(normal.size(), normalStarts.size()) << WindowManagerName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Managers, MinimizedStartTest,
                         ::testing::Values(WindowManager::Fluxbox, WindowManager::Jwm,
                                           WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

}  // namespace
}  // namespace tav::test
