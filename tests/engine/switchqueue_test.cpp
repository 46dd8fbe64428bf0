// The switch queue around a real switcher on the in-memory desktop: the step hooks' message
// processing brings in clicks and closes in the middle of a step, as the event loop does.
#include "engine/switchqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/switching.h"
#include "engine/winsys/fakedesktop.h"
#include "tests/support/recordingboxes.h"

namespace tav {
namespace {

using Strings = std::vector<std::string>;

// What arrives during the n-th message processing (counted from 1 over the whole case).
struct Arrival {
    // A switch in these cases processes messages twice, so 1 and 2 fall in the first switch and 3
    // in the first half of the one after it.
    int atMessages;
    enum { Click, Close } kind;
    int screen = 0;  // of a click
};

// The expected log holds arrivals, steps and errors in one sequence, so it checks their order as
// well as their presence.
struct QueueCase {
    const char* name;
    int firstClick;  // 0: the case starts with a move of windows instead
    std::vector<Arrival> arrivals;
    // Numbered from 1 like the screens, while the wallpaper callback gets an index from 0.
    std::set<int> missingWallpapers;  // screens whose wallpaper line is missing
    Strings expected;
    // Tells only of the last switch: a failure followed by a switch that works leaves it false.
    bool lastSwitchFailed = false;
};

// Home, screen 3 and screen 7 each hold one window; the census was taken at home.
class Rig : public StepHooks {
  public:
    explicit Rig(const QueueCase& c) : case_(c) {
        desk_.AddWindow(1, "Home", {100, 50, 500, 400});
        desk_.AddWindow(3, "Three", {1100, -950, 1500, -600});
        desk_.AddWindow(7, "Seven", {-900, 1050, -500, 1400});
        TakeCensus(desk_, l1_, l2_);
        // Logs the error while its box is up, which places it in the log between the steps around
        // it.
        boxes_.whileErrorShown = [this] { log.push_back("error " + boxes_.errors.back()); };
    }

    void Run() {
        if (case_.firstClick != 0) {
            // Nothing is under way yet, so the switch starts inside this call. Queued clicks and a
            // held close are also worked off before it returns, and the log is then complete.
            queue_.RequestSwitch(case_.firstClick);
        } else {
            // The move stands for any work that is not a switch. Its StepEnd processes messages
            // once, which lets the arrivals in between "move" and "moved".
            queue_.RunMove([this] {
                log.push_back("move");
                StepEnd();
                log.push_back("moved");
            });
        }
    }

    // The window's close request: held while a step is under way, else the pager gathers.
    void Close() {
        log.push_back("close");
        // False means that the queue keeps the request and calls Close again once the work is
        // done. A held close is therefore logged twice: "close", "held", and later "close",
        // "gather".
        if (!queue_.RequestClose()) {
            log.push_back("held");
            return;
        }
        log.push_back("gather");
        switcher_.Close();
    }

    void TimerOn() override {}
    void ProcessMessages() override {
        log.push_back("messages");
        // Counted before the arrivals are looked at, so the first processing is number 1.
        ++messages_;
        for (const Arrival& a : case_.arrivals) {
            if (a.atMessages != messages_) {
                continue;
            }
            if (a.kind == Arrival::Click) {
                log.push_back("click " + std::to_string(a.screen));
                // During a switch the click is only queued, and dropped if it names the screen on
                // which the running and queued switches will end. With 3 running and 7 queued,
                // another 7 is dropped but a 3 is queued. During a move the switch runs right
                // here, so ProcessMessages is entered again from within this loop.
                queue_.RequestSwitch(a.screen);
            } else {
                Close();
            }
        }
    }
    int PagerWidth() override { return 112; }

    bool LastSwitchFailed() const { return queue_.LastSwitchFailed(); }
    Rect At(WindowHandle h) const { return *desk_.RectOf(h); }

    Strings log;

  private:
    // The queue calls this for each switch it starts. An exception skips the "shown" line and
    // leaves the report to the queue.
    void RunSwitch(int screen) {
        const SetWallpaperFn wallpaper = [this](int index) {
            if (case_.missingWallpapers.count(index + 1) != 0) {
                // The wallpaper is set before any window moves, so a failed switch logs the error
                // alone, with no "messages".
                throw ListError::IndexOutOfBounds();
            }
            log.push_back("wall " + std::to_string(index + 1));
        };
        // Screen 5 is home, which is reached by putting the brought-in and parked windows back.
        if (screen == 5) {
            switcher_.ReturnHome(wallpaper);
        } else {
            switcher_.SwitchToScreen(screen, wallpaper);
        }
        log.push_back("shown " + std::to_string(screen));
    }

    // Held by reference, so the case must outlive the rig; the cases in kCases do.
    const QueueCase& case_;
    FakeDesktop desk_{640, 480};
    TextList l1_, l2_, l3_, l4_;
    test::RecordingBoxes boxes_;
    // The rig is the switcher's step hooks, so each step end comes back into ProcessMessages
    // above.
    ScreenSwitcher switcher_{desk_, PagerLists{l1_, l2_, l3_, l4_}, *this};
    // The last callback runs a held close. It goes through Close and not straight to the switcher,
    // so the queue is asked again and the log shows it.
    SwitchQueue queue_{boxes_, [this](int screen) { RunSwitch(screen); }, [this] { Close(); }};
    int messages_ = 0;
};

// The text of the ListError thrown by the wallpaper callback, after the "error " that the rig puts
// before it.
const char* const kMissing = "error List index out of bounds";

// An undisturbed switch to screen 3 reads "wall 3", "messages", "messages", "shown 3". Arrivals
// appear right after the "messages" that brought them in, and a queued switch starts only after
// the "shown" or the error of the one before it.
const QueueCase kCases[] = {
    {"a lone click switches at once", 3, {}, {}, {"wall 3", "messages", "messages", "shown 3"}},
    {"a click during a switch waits until it has finished",
     3,
     {{1, Arrival::Click, 7}},
     {},
     {"wall 3", "messages", "click 7", "messages", "shown 3", "wall 7", "messages", "messages",
      "shown 7"}},
    {"clicks during a switch run in the order they came",
     3,
     {{1, Arrival::Click, 7}, {2, Arrival::Click, 5}},
     {},
     {"wall 3", "messages", "click 7", "messages", "click 5", "shown 3", "wall 7", "messages",
      "messages", "shown 7", "wall 5", "messages", "messages", "shown 5"}},
    {"a click during a queued switch joins the queue",
     3,
     {{1, Arrival::Click, 7}, {3, Arrival::Click, 5}},
     {},
     {"wall 3", "messages", "click 7", "messages", "shown 3", "wall 7", "messages", "click 5",
      "messages", "shown 7", "wall 5", "messages", "messages", "shown 5"}},
    {"a close during a switch is held until the switch has finished",
     3,
     {{1, Arrival::Close}},
     {},
     {"wall 3", "messages", "close", "held", "messages", "shown 3", "close", "gather", "messages",
      "messages", "messages"}},
    {"a held close also waits for the queued clicks",
     3,
     {{1, Arrival::Click, 7}, {2, Arrival::Close}},
     {},
     {"wall 3", "messages", "click 7", "messages", "close", "held", "shown 3", "wall 7", "messages",
      "messages", "shown 7", "close", "gather", "messages", "messages", "messages"}},
    {"two closes during a switch close once",
     3,
     {{1, Arrival::Close}, {2, Arrival::Close}},
     {},
     {"wall 3", "messages", "close", "held", "messages", "close", "held", "shown 3", "close",
      "gather", "messages", "messages", "messages"}},
    {"the second click of a double click does nothing",
     3,
     {{1, Arrival::Click, 3}},
     {},
     {"wall 3", "messages", "click 3", "messages", "messages", "shown 3"}},
    {"a click for the screen that the queued clicks end on does nothing",
     3,
     {{1, Arrival::Click, 7}, {2, Arrival::Click, 7}},
     {},
     {"wall 3", "messages", "click 7", "messages", "click 7", "shown 3", "wall 7", "messages",
      "messages", "shown 7"}},
    {"a click back to the first screen after another one is queued",
     3,
     {{1, Arrival::Click, 7}, {2, Arrival::Click, 3}},
     {},
     {"wall 3", "messages", "click 7", "messages", "click 3", "shown 3", "wall 7", "messages",
      "messages", "shown 7", "wall 3", "messages", "messages", "shown 3"}},
    {"a click whose switch fails reports it", 6, {}, {6}, {kMissing}, true},
    {"a queued switch that fails reports it and the queue goes on",
     3,
     {{1, Arrival::Click, 6}, {2, Arrival::Click, 7}},
     {6},
     {"wall 3", "messages", "click 6", "messages", "click 7", "shown 3", kMissing, "wall 7",
      "messages", "messages", "shown 7"},
     false},
    {"a close during a move is held until the move has finished",
     0,
     {{1, Arrival::Close}},
     {},
     {"move", "messages", "close", "held", "moved", "close", "gather", "messages", "messages"}},
    {"a click during a move switches at once",
     0,
     {{1, Arrival::Click, 3}},
     {},
     {"move", "messages", "click 3", "wall 3", "messages", "messages", "shown 3", "moved"}},
};

TEST(SwitchQueue, ClicksAndClosesThatArriveDuringAStep) {
    for (const QueueCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case starts the message count at 0 and puts the windows back at their
        // first places.
        Rig rig(c);
        rig.Run();
        EXPECT_EQ(rig.log, c.expected);
        EXPECT_EQ(rig.LastSwitchFailed(), c.lastSwitchFailed);
        // The window of the screen shown last lies on the display (each screen holds one).
        const auto shown = std::find_if(rig.log.rbegin(), rig.log.rend(),
                                        [](const auto& l) { return l.rfind("shown ", 0) == 0; });
        // No screen is shown when the only switch fails or when a move is followed just by a
        // close, and then there is no window to check.
        if (shown != rig.log.rend()) {
            // "shown " is six characters long, so "shown 7" gives 7.
            const int screen = std::stoi(shown->substr(6));
            // The home window has handle 1; the others have the number of their screen. All of
            // them land on the same rectangle: window 7 goes from -900,1050 by 1000,-1000 to
            // 100,50.
            EXPECT_EQ(rig.At(screen == 5 ? 1 : screen), (Rect{100, 50, 500, 400}))
                << "after " << *shown;
        }
        if (std::find(rig.log.begin(), rig.log.end(), "gather") != rig.log.end()) {
            // Gathered after the last step: every window lies on the display at its place.
            EXPECT_EQ(rig.At(1), (Rect{100, 50, 500, 400}));
            // Closing does not send windows 3 and 7 back to their own screens but leaves them on
            // the display, even if their screen was never shown.
            EXPECT_EQ(rig.At(3), (Rect{100, 50, 500, 400}));
            EXPECT_EQ(rig.At(7), (Rect{100, 50, 500, 400}));
        }
    }
}

TEST(SwitchQueue, ACloseWithNothingUnderWayGoesAheadAtOnce) {
    test::RecordingBoxes boxes;
    int reclosed = 0;
    // The close callback only counts here and does not ask the queue again, so the count shows how
    // often the queue itself repeats a held close.
    SwitchQueue queue(
        boxes, [](int) {}, [&] { ++reclosed; });
    // True tells the caller to close by itself. The queue must not call back as well, or the count
    // below would be 2.
    EXPECT_TRUE(queue.RequestClose());
    // A move that lets a close in: held, then asked for again once; after that nothing is held.
    queue.RunMove([&] { EXPECT_FALSE(queue.RequestClose()); });
    EXPECT_EQ(reclosed, 1);
    // A second move with no close in it shows that the held request was used up by the first.
    queue.RunMove([] {});
    EXPECT_EQ(reclosed, 1);
    EXPECT_TRUE(queue.RequestClose());
}

}  // namespace
}  // namespace tav
