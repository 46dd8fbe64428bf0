// Starting the real program on a desktop of its own: the first start in an empty folder, a
// second copy and copies started at the same instant (one pager, one run of the start-up list),
// and --gather with and without a running pager.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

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

}  // namespace
}  // namespace tav::test
