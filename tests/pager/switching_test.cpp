// Switching through the pager window on FakeDesktop: real clicks on the screen buttons, a click
// during a switch, the wheel over the buttons, Close during and after a switch, and a missing
// wallpaper line.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

// The switching sequences through real clicks on the buttons.
TEST_F(PagerTest, ScreenButtonsSwitchAndTheListBringsTheHomeScreenBack) {
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    EXPECT_EQ(desk_.Wallpaper(), "wall3.bmp");
    EXPECT_EQ(Moves(), (std::vector<std::string>{"MoveWindow(1001,-3900,50,400,350,1)",
                                                 "MoveWindow(1003,100,50,400,350,1)"}));
    EXPECT_EQ(form.ListBox3Lines().ToVector(), std::vector<std::string>{"0,1001@100,50,500,400,"});
    EXPECT_EQ(form.ListBox4Lines().ToVector(),
              std::vector<std::string>{"3,1003@1100,-950,1500,-600,"});
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "X off", "4", "5", "6", "7", "8", "9"}));
    EXPECT_TRUE(form.Timer1->isActive());

    // A click into the window list returns home before anything else.
    form.CloseList1->trigger();
    desk_.ClearCalls();
    QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(desk_.Wallpaper(), "wall5.bmp");
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kMail), (Rect{1100, -950, 1500, -600}));
    EXPECT_EQ(form.ListBox3Lines().Count(), 0);
    EXPECT_EQ(form.ListBox4Lines().Count(), 0);
    EXPECT_EQ(Captions(), kHomeCaptions);
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(PagerTest, AClickDuringASwitchWaitsUntilTheSwitchHasFinished) {
    TTavrinthForm1& form = Start();
    // Arrives inside the first switch's message processing.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.blsb, Qt::LeftButton); });
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    Settle();
    const auto calls = desk_.Calls();
    std::vector<std::string> steps;
    for (const std::string& call : calls) {
        if (call.rfind("MoveWindow", 0) == 0 || call.rfind("SystemParametersInfo", 0) == 0) {
            steps.push_back(call);
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "SystemParametersInfo(20,0,wall3.bmp,0)",
                         "MoveWindow(1001,-3900,50,400,350,1)",
                         "MoveWindow(1003,100,50,400,350,1)",
                         "SystemParametersInfo(20,0,wall7.bmp,0)",
                         "MoveWindow(1003,1100,-950,400,350,1)",
                     }));
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "X off", "8", "9"}));
}

// Turns the wheel over a widget by delta (120 a notch, positive away from the user).
void Wheel(QWidget* over, int delta) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

TEST_F(PagerTest, TheWheelOverTheButtonsStepsThroughTheScreensWithoutWrapping) {
    TTavrinthForm1& form = Start();
    auto shown = [&] {
        const auto captions = Captions();
        for (std::size_t i = 0; i < captions.size(); ++i) {
            if (captions[i].rfind('X', 0) == 0) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    };
    // Towards the user from home: screen 6, as its button would; home windows are parked.
    Wheel(form.tlsb, -120);
    EXPECT_EQ(shown(), 6);
    EXPECT_EQ(desk_.Wallpaper(), "wall6.bmp");
    EXPECT_EQ(RectOf(kEditor).left, 100 - 4000);

    struct Case {
        const char* what;
        QPushButton* over;
        std::vector<int> deltas;
        int expected;
    };
    const Case cases[] = {
        // Over the shown screen's disabled button, two notches in one event.
        {"two notches back", form.rsb, {240}, 4},
        {"half notches add up", form.bsb, {-60, -60}, 5},
        {"a half notch alone does nothing", form.bsb, {-60}, 5},
        {"and its rest counts with the next", form.bsb, {-60}, 6},
        {"onward to the last screen", form.msb, {-120, -120, -120}, 9},
        {"no wrap past 9", form.brsb, {-120}, 9},
        {"back to the first screen", form.trsb, {120 * 8}, 1},
        {"no wrap before 1", form.tlsb, {120}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = shown();
        desk_.ClearCalls();
        for (int delta : c.deltas) {
            Wheel(c.over, delta);
        }
        Settle();
        EXPECT_EQ(shown(), c.expected);
        if (c.expected == before) {
            EXPECT_TRUE(Moves().empty());
        }
    }
    // Screen 3's window was brought in on the way and is back at its place now.
    EXPECT_EQ(RectOf(kMail), (Rect{1100, -950, 1500, -600}));
}

TEST_F(PagerTest, WheelNotchesDuringASwitchQueueFromWhereItGoes) {
    TTavrinthForm1& form = Start();
    // Arrives inside the first switch's message processing: 3, then 4, not 3 twice.
    QTimer::singleShot(0, &form, [&] { Wheel(form.msb, -120); });
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "3", "X off", "5", "6", "7", "8", "9"}));
}

TEST_F(PagerTest, CloseGathersTheWindowsAlsoWhenItArrivesDuringASwitch) {
    TTavrinthForm1& form = Start();
    QSignalSpy closed(&form, &TTavrinthForm1::Closed);
    QTimer::singleShot(0, &form, [&] { form.close(); });
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    Settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kMail), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kFar), (Rect{3000, 3000, 3100, 3100}));
}

TEST_F(PagerTest, CloseCommandPutsTheHomeWallpaperUpUnlessItsLineIsMissing) {
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    form.Close1->trigger();
    EXPECT_EQ(desk_.Wallpaper(), "wall5.bmp");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
    EXPECT_EQ(RectOf(kMail), (Rect{100, 50, 500, 400}));

    // Four wallpaper lines: the home screen has none, so Close stops before closing.
    form_.reset();
    desk_ = FakeDesktop(640, 480);
    SetUp();
    WriteSettings("backdrop.dat", "a\r\nb\r\nc\r\nd\r\n");
    boxes_ = {};
    TTavrinthForm1& second = Start();
    QTest::mouseClick(second.trsb, Qt::LeftButton);
    desk_.ClearCalls();
    second.Close1->trigger();
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(Moves().empty());
}

TEST_F(PagerTest, AMissingWallpaperLineStopsTheSwitchBeforeAnythingMoves) {
    WriteSettings("backdrop.dat", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    TTavrinthForm1& form = Start();
    QTest::mouseClick(form.trsb, Qt::LeftButton);
    desk_.ClearCalls();
    QTest::mouseClick(form.rsb, Qt::LeftButton);
    EXPECT_EQ(boxes_.errors, std::vector<std::string>{"List index out of bounds"});
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"1", "2", "X off", "4", "5", "6", "7", "8", "9"}));
    // The pager goes on working: the next switch runs.
    QTest::mouseClick(form.msb, Qt::LeftButton);
    EXPECT_EQ(Captions(), kHomeCaptions);
    EXPECT_EQ(RectOf(kEditor), (Rect{100, 50, 500, 400}));
}

}  // namespace
}  // namespace tav::test
