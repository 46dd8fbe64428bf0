// The pager on a desktop of several monitors (FakeDesktop's): its places count from the part
// of the work area on its monitor, the list widens towards the inside of that monitor, dialogs
// open there, and a change of the monitors moves it to its monitor again.
#include <QApplication>

#include "qtboxes/dialogarea.h"
#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

// A wide monitor on the left and a narrow, short one on its right; a panel takes the bottom
// 40 pixels of the whole root (the work area is one rectangle for all monitors).
const Monitor kWide{"DP-1", {0, 0, 1920, 1080}, false};
const Monitor kNarrow{"HDMI-1", {1920, 0, 2440, 600}, false};

class PagerMonitorsTest : public PagerTest {
  protected:
    void SetUp() override {
        PagerTest::SetUp();
        desk_.SetDisplaySize(2440, 1080);
        desk_.SetMonitors(std::vector<Monitor>{kWide, kNarrow});
        desk_.SetWorkArea(Rect{0, 0, 2440, 1040});
    }

    // Created on the monitor `wanted` names, then shown and activated as Start() does.
    TTavrinthForm1& StartOn(const char* wanted) {
        Create().SetPagerMonitor(wanted);
        form_->show();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        return *form_;
    }
};

TEST_F(PagerMonitorsTest, ItsPlacesCountFromItsMonitorsPartOfTheWorkArea) {
    const struct {
        const char* wanted;
        QRect narrow;  // the pager with its buttons
        QRect wide;    // widened into the list
        QRect monitor;
    } cases[] = {
        // The primary (the first, none marked): the panel's strip counts.
        {"", {1920 - 117, 1040 - 188, 112, 132}, {100, 1040 - 188, 464, 132}, {0, 0, 1920, 1080}},
        // The narrow one: the panel misses it, and the list, 464 wide, cannot stand 100 pixels
        // into a monitor 520 wide; it widens to the monitor's left edge instead of onto the
        // monitor beside it.
        {"HDMI-1",
         {2440 - 117, 600 - 188, 112, 132},
         {1920 + 520 - 464, 600 - 188, 464, 132},
         {1920, 0, 520, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        TTavrinthForm1& form = StartOn(c.wanted);
        EXPECT_EQ(form.geometry(), c.narrow);
        EXPECT_EQ(DialogMonitor(), c.monitor) << "dialogs open on another monitor";
        form.CloseList1->trigger();
        EXPECT_EQ(form.geometry(), c.wide);
        form.CloseList1->trigger();
        EXPECT_EQ(form.geometry(), c.narrow);
    }
}

TEST_F(PagerMonitorsTest, AChangeOfTheMonitorsMovesItToItsMonitorAgain) {
    TTavrinthForm1& form = StartOn("HDMI-1");
    ASSERT_EQ(form.pos(), QPoint(2440 - 117, 600 - 188));
    // Its monitor unplugged: to the primary.
    desk_.SetMonitors(std::vector<Monitor>{kWide});
    form.MonitorsChanged();
    EXPECT_EQ(form.pos(), QPoint(1920 - 117, 1040 - 188));
    // Back, taller, while the list is open: the widened pager goes there.
    form.CloseList1->trigger();
    desk_.SetMonitors(std::vector<Monitor>{kWide, {"HDMI-1", {1920, 0, 2440, 900}, false}});
    form.MonitorsChanged();
    EXPECT_EQ(form.geometry(), QRect(1920 + 520 - 464, 900 - 188, 464, 132));
    form.CloseList1->trigger();
    EXPECT_EQ(form.geometry(), QRect(2440 - 117, 900 - 188, 112, 132));
}

}  // namespace
}  // namespace tav::test
