// Nothing lost: a switch acts on where the windows are now, however fast the clicks come, and
// the switch record lets windows be put back home whenever the program dies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "engine/census.h"
#include "engine/layout.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "recordinghooks.h"

namespace tav {
namespace {

constexpr Rect kHomeRect{100, 50, 500, 400};
constexpr int kUnit = 1000;
// The clicks of a user faster than the refresh: screens, 5 being the home button.
const std::vector<int> kClicks = {3, 6, 5, 9, 1, 5, 3, 2, 5, 7, 8, 4, 5};

Rect Shifted(const Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// Where a window of `screen` lies while the home screen is shown.
Rect PlaceOn(int screen) {
    const auto [dx, dy] = BringInOffset(screen, kUnit);
    return Shifted(kHomeRect, -dx, -dy);
}
// Where it lies while `shown` is shown.
Rect PlaceWhileShown(int screen, int shown) {
    if (screen == shown) {
        return kHomeRect;
    }
    if (screen == 5 && shown != 5) {
        return Shifted(kHomeRect, -ParkingDistance(kUnit), 0);
    }
    return PlaceOn(screen);
}

// The pager's steps; optionally a refresh census inside every step, as the list's timer may
// tick while a step processes messages.
struct Hooks : test::RecordingHooks {
    std::function<void()> duringMessages;
    void ProcessMessages() override {
        if (duringMessages) {
            duringMessages();
        }
    }
};

class NothingLost : public ::testing::Test {
  protected:
    NothingLost() {
        // Two windows on every screen; handle 10 * screen + n.
        for (int screen = 1; screen <= 9; ++screen) {
            for (int n = 0; n < 2; ++n) {
                desk.AddWindow(static_cast<WindowHandle>(10 * screen + n),
                               "S" + std::to_string(screen), PlaceOn(screen));
            }
        }
        Census();
    }
    void Census() {
        l1.Clear();
        l2.Clear();
        TakeCensus(desk, l1, l2);
    }
    void Click(int screen) {
        const auto noWallpaper = [](int) {};
        if (screen == 5) {
            switcher->ReturnHome(noWallpaper);
        } else {
            switcher->SwitchToScreen(screen, noWallpaper);
        }
    }
    // Every window where the shown screen puts it; the first one that is not, named.
    ::testing::AssertionResult EveryWindowWhile(int shown) {
        for (const FakeDesktop::Window& w : desk.Windows()) {
            const int screen = static_cast<int>(w.handle / 10);
            const Rect want = PlaceWhileShown(screen, shown);
            if (!(w.rect == want)) {
                return ::testing::AssertionFailure()
                       << "window " << w.handle << " of screen " << screen << " at " << w.rect.left
                       << "," << w.rect.top << " instead of " << want.left << "," << want.top
                       << " while screen " << shown << " is shown";
            }
        }
        return ::testing::AssertionSuccess();
    }

    FakeDesktop desk;
    TextList l1, l2, l3, l4;
    Hooks hooks;
    // A new program each time one has died: the switcher remembers the screen it showed.
    void Restart() { switcher.emplace(desk, PagerLists{l1, l2, l3, l4}, hooks); }
    std::optional<ScreenSwitcher> switcher{std::in_place, desk, PagerLists{l1, l2, l3, l4}, hooks};
};

TEST_F(NothingLost, ClicksFasterThanTheRefreshPutEveryWindowOnItsScreen) {
    // When the list's refresh last counted the windows, relative to the clicks.
    enum class Refresh { Never, WhileAway, InsideEverySwitchStep };
    const struct {
        const char* name;
        Refresh refresh;
    } cases[] = {
        {"no refresh between the clicks", Refresh::Never},
        // The refresh ticked while another screen was shown; home and the next screen were
        // then clicked within the same second.
        {"a refresh while another screen was shown", Refresh::WhileAway},
        {"a refresh inside every step", Refresh::InsideEverySwitchStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refresh == Refresh::InsideEverySwitchStep) {
            hooks.duringMessages = [this] { Census(); };
        }
        for (int screen : kClicks) {
            Click(screen);
            ASSERT_TRUE(EveryWindowWhile(screen));
            if (c.refresh == Refresh::WhileAway && screen != 5) {
                Census();
            }
        }
        // Home again, nothing is on its way: the record holds windows only where they lie now,
        // for a watcher to put back one that a manager moves after a death.
        for (const RecordedMove& m : desk.SwitchRecord()) {
            Rect now;
            EXPECT_TRUE(m.stays) << m.window;
            EXPECT_TRUE(desk.GetWindowRect(m.window, now) && now == m.home) << m.window;
        }
        hooks.duringMessages = nullptr;
    }
}

TEST_F(NothingLost, ADeathAtAnyMovePutsEveryWindowBackByTheRecord) {
    // How many moves the whole run makes, to die once before each of them.
    FakeDesktop counting = desk;
    {
        TextList c1, c2, c3, c4;
        TakeCensus(counting, c1, c2);
        Hooks quiet;
        ScreenSwitcher s(counting, PagerLists{c1, c2, c3, c4}, quiet);
        for (int screen : kClicks) {
            screen == 5 ? (void)s.ReturnHome([](int) {})
                        : (void)s.SwitchToScreen(screen, [](int) {});
        }
    }
    const int moves = static_cast<int>(counting.CallsOf("MoveWindow").size());
    ASSERT_GT(moves, 50);

    const FakeDesktop start = desk;
    for (int death = 0; death < moves; ++death) {
        SCOPED_TRACE("killed before move " + std::to_string(death));
        desk = start;
        for (TextList* list : {&l1, &l2, &l3, &l4}) {
            list->Clear();
        }
        Census();
        Restart();
        desk.DieAfterMoves(death);
        bool died = false;
        try {
            for (int screen : kClicks) {
                Click(screen);
            }
        } catch (const FakeDesktop::Died&) {
            died = true;
        }
        ASSERT_TRUE(died);
        // A manager that focuses another window when the pager dies may move it into view.
        const auto& record = desk.SwitchRecord();
        const auto staying = std::find_if(record.begin(), record.end(),
                                          [](const RecordedMove& m) { return m.stays; });
        if (staying != record.end()) {
            desk.MoveWindow(staying->window, 0, 0, 400, 350, true);
        }
        // What the watcher does with the record the dead program left.
        PutRecordedWindowsBack(desk, desk.SwitchRecord());
        ASSERT_TRUE(EveryWindowWhile(5));
    }
}

TEST_F(NothingLost, TheRecordHoldsTheSwitchInProgressAndCloseClearsIt) {
    // The record's places of the windows a switch moved; every other window of the census is
    // recorded at its place.
    const auto moved = [&] {
        std::map<WindowHandle, Rect> recorded;
        for (const RecordedMove& m : desk.SwitchRecord()) {
            if (!m.stays) {
                recorded[m.window] = m.home;
            } else {
                EXPECT_EQ(m.home, PlaceOn(static_cast<int>(m.window / 10))) << m.window;
            }
        }
        return recorded;
    };
    Click(3);
    // The parked home windows go back home, the brought-in ones back to screen 3's place.
    EXPECT_EQ(moved(), (std::map<WindowHandle, Rect>{
                           {50, kHomeRect}, {51, kHomeRect}, {30, PlaceOn(3)}, {31, PlaceOn(3)}}));
    Click(6);
    EXPECT_EQ(moved(), (std::map<WindowHandle, Rect>{
                           {50, kHomeRect}, {51, kHomeRect}, {60, PlaceOn(6)}, {61, PlaceOn(6)}}));
    // Closing gathers every window onto the display; nothing recorded may send one back.
    Census();
    switcher->Close();
    EXPECT_TRUE(desk.SwitchRecord().empty());
}

}  // namespace
}  // namespace tav
