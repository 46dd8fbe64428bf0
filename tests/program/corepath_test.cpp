// What a user meets in the first minutes, on the real program: a double click on a screen
// button, a window opened while another screen is shown, and a kill with windows on three
// screens.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

// Two clicks on button 3, `gap` apart, as a double click sends them.
void DoubleClick(Desktop& desk, const Geometry& pager, Point p, std::chrono::milliseconds gap) {
    const std::string delay = std::to_string(gap.count());
    desk.Run({"xdotool", "mousemove", std::to_string(pager.x + p.x), std::to_string(pager.y + p.y),
              "sleep", "0.1", "click", "--repeat", "2", "--delay", delay, "1"});
}

// A home window and a screen-3 window; a double click on button 3, `gap` between its clicks, must
// show screen 3, and it stays so once every queued click has run.
template <WindowManager kManager>
class DoubleClickTest : public ProgramTestOn<kManager> {
  protected:
    void ExpectDoubleClickShowsScreen3(std::chrono::milliseconds gap) {
        const auto home = this->Open("Home", 100, 50);
        const auto three = this->Open("Three", 1100, -950);
        this->pid_ = this->StartPager();
        this->pager_ = this->WaitForPager(this->pid_);
        DoubleClick(this->desk_, this->pager_, kButton3, gap);
        EXPECT_TRUE(this->Lands("Three", three.x - 1000, three.y + 1000));
        EXPECT_TRUE(this->Lands("Home", home.x - 4000, home.y));
        std::this_thread::sleep_for(1200ms);
        EXPECT_TRUE(At(this->desk_.GeometryNamed("Three"), three.x - 1000, three.y + 1000));
        EXPECT_TRUE(At(this->desk_.GeometryNamed("Home"), home.x - 4000, home.y));
    }
};

using DoubleClickUnderFluxbox = DoubleClickTest<WindowManager::Fluxbox>;
TEST_F(DoubleClickUnderFluxbox, ShowsThatScreen) {
    ExpectDoubleClickShowsScreen3(150ms);
}

// Without a manager, with 500 more windows at home, so that the first switch still runs when the
// second click comes.
using DoubleClickWithoutAManager = DoubleClickTest<WindowManager::None>;
TEST_F(DoubleClickWithoutAManager, TwoClicksAMillisecondApartWithManyWindowsShowTheScreen) {
    for (int i = 0; i < 500; ++i) {
        ASSERT_NE(desk_.X().CreateClient({10 + i % 300, 10 + i % 200, 60, 40}, "Many"), 0u);
    }
    ExpectDoubleClickShowsScreen3(1ms);
}

TEST_F(ProgramTest, AWindowOpenedOnAnotherScreenStaysOnItWhenTheUserGoesHome) {
    const Client home = Open("Home", 100, 50);
    ASSERT_NO_FATAL_FAILURE(StartAndSwitchToThree(home));
    const Client opened = Open("Opened", 200, 100);
    std::this_thread::sleep_for(1500ms);

    ClickOn(pager_, kButton5);
    EXPECT_TRUE(Lands("Home", home.x, home.y));
    EXPECT_TRUE(Lands("Opened", opened.x + 1000, opened.y - 1000)) << "not sent to screen 3";
    ClickOn(pager_, kButton3);
    EXPECT_TRUE(Lands("Opened", opened.x, opened.y)) << "screen 3 did not bring it back";
}

// Windows on three screens and one more: a kill -9 on screen 3 puts back the home and screen-3
// windows and leaves the others exactly where they lay, whatever the manager does at the death.
template <WindowManager kManager>
class KillTest : public ProgramTestOn<kManager> {
  protected:
    void ExpectKillMovesOnlyTheRecordedWindows() {
        const auto home = this->Open("Home", 100, 50);
        const auto three = this->Open("Three", 1100, -950);
        const auto six = this->Open("Six", 1100, 50);
        const auto seven = this->Open("Seven", -900, 1050);
        ASSERT_NO_FATAL_FAILURE(this->StartAndSwitchToThree(home));
        ASSERT_TRUE(this->Lands("Three", three.x - 1000, three.y + 1000));
        ASSERT_EQ(kill(this->pid_, SIGKILL), 0);
        EXPECT_TRUE(this->Lands("Home", home.x, home.y));
        EXPECT_TRUE(this->Lands("Three", three.x, three.y));
        // The watcher has had its time; the windows it never parked are where they were.
        std::this_thread::sleep_for(3s);
        for (const auto& c : {home, three, six, seven}) {
            EXPECT_TRUE(At(this->desk_.GeometryNamed(c.title), c.x, c.y)) << c.title;
        }
    }
    // Killed just after the click home from screen 3, while that switch's moves are under way:
    // the watcher puts every window where going home puts it, and keeps it there while the
    // manager reacts to the death (fluxbox drags the last window sent away onto the display).
    void ExpectKillOnTheWayHomeLeavesEveryWindowWhereHomePutsIt() {
        const auto home = this->Open("Home", 100, 50);
        const auto three = this->Open("Three", 1100, -950);
        const auto seven = this->Open("Seven", -900, 1050);
        const auto seven2 = this->Open("Seven2", -800, 1150);
        ASSERT_NO_FATAL_FAILURE(this->StartAndSwitchToThree(home));
        ASSERT_TRUE(this->Lands("Three", three.x - 1000, three.y + 1000));
        std::this_thread::sleep_for(1500ms);
        this->ClickOn(this->pager_, kButton5);
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(kill(this->pid_, SIGKILL), 0);
        std::this_thread::sleep_for(3s);
        for (const auto& c : {home, three, seven, seven2}) {
            EXPECT_TRUE(this->Lands(c.title, c.x, c.y)) << c.title;
        }
    }
};

// fluxbox moves the window it focuses when the pager dies into view.
using KillUnderFluxbox = KillTest<WindowManager::Fluxbox>;
TEST_F(KillUnderFluxbox, MovesOnlyTheWindowsOfItsRecord) {
    ExpectKillMovesOnlyTheRecordedWindows();
}

TEST_F(KillUnderFluxbox, OnTheWayHomeLeavesEveryWindowWhereHomePutsIt) {
    ExpectKillOnTheWayHomeLeavesEveryWindowWhereHomePutsIt();
}

using KillWithoutAManager = KillTest<WindowManager::None>;
TEST_F(KillWithoutAManager, MovesOnlyTheWindowsOfItsRecord) {
    ExpectKillMovesOnlyTheRecordedWindows();
}

}  // namespace
}  // namespace tav::test
