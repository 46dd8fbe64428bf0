// The pager's clock line on FakeDesktop: hidden and shown with the pager's height, its picture as
// the label paints it, and the face of a window system that shows it.
#include <QAction>
#include <QImage>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/pager/pagerfixture.h"

namespace tav::test {
namespace {

TEST_F(PagerTest, TheClockLineHidesAndShowsWithThePagerHeight) {
    TTavrinthForm1& form = Start();
    form.clocktimerTimer();
    EXPECT_FALSE(form.Panel3->text().isEmpty());
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 132));
    form.Clock1->trigger();
    EXPECT_FALSE(form.Clock1->isChecked());
    EXPECT_EQ(form.geometry(), QRect(523, 320, 112, 102));
    EXPECT_FALSE(form.clocktimer->isActive());
    form.Clock1->trigger();
    EXPECT_TRUE(form.Clock1->isChecked());
    EXPECT_EQ(form.geometry(), QRect(523, 292, 112, 131));
    EXPECT_TRUE(form.clocktimer->isActive());
}

// The picture the clock hands the window system is what the label itself would paint, frame and
// all, for the texts the clock writes. The toolkit places each glyph at its own fraction of a
// pixel, the picture at the nearest quarter, so edges may differ by a shade of grey; a glyph
// a pixel off, a missing one or another colour differ by far more.
TEST_F(PagerTest, TheClockPictureIsTheLabelsOwnPainting) {
    TTavrinthForm1& form = Start();
    for (const char* text : {"12:00:00 am", "9:05:09 pm", "23:59:59", "0:00:00", ""}) {
        form.Panel3->SetClockText(QString::fromLatin1(text));
        const QImage painted = form.Panel3->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), form.Panel3->size());
        const std::vector<std::uint32_t> picture = form.Panel3->Picture();
        int worst = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb own = picture[static_cast<std::size_t>(y * painted.width() + x)];
                worst = std::max(worst, std::abs(qGray(own) - qGray(painted.pixel(x, y))));
            }
        }
        EXPECT_LE(worst, 64) << text;
    }
}

// A window system that shows the clock: every tick hands it the picture at the label's place in
// the pager's native window, and the label leaves that place unpainted; one that cannot show it
// leaves the painting to the label again.
TEST_F(PagerTest, TheClockGoesToAFaceThatShowsItAndBackToTheLabelWhenItCannot) {
    struct RecordingFace : ClockFace {
        bool accept = true;
        int shown = 0;
        std::uint32_t window = 0;
        QRect place;
        std::vector<std::uint32_t> picture;
        bool Show(std::uint32_t w, int x, int y, int width, int height,
                  const std::uint32_t* rgb) override {
            ++shown;
            window = w;
            place = QRect(x, y, width, height);
            picture.assign(rgb, rgb + width * height);
            return accept;
        }
    } face;
    TTavrinthForm1& form = Start();
    form.SetClockFace(&face);
    form.clocktimerTimer();
    ASSERT_GE(face.shown, 1);
    EXPECT_EQ(face.window, static_cast<std::uint32_t>(form.windowHandle()->winId()));
    EXPECT_EQ(face.place, QRect(form.Panel3->mapTo(&form, QPoint(0, 0)), form.Panel3->size()));
    EXPECT_EQ(face.picture, form.Panel3->Picture());
    EXPECT_TRUE(form.Panel3->DrawnByFace());
    EXPECT_FALSE(form.Panel3->updatesEnabled());
    EXPECT_FALSE(form.Panel3->text().isEmpty());

    // A change of the stay-on-top style makes the toolkit's native window anew: the next picture
    // goes to the new one.
    form.AlwaysonTop1->trigger();
    Settle();
    form.clocktimerTimer();
    EXPECT_EQ(face.window, static_cast<std::uint32_t>(form.windowHandle()->winId()));

    face.accept = false;
    form.clocktimerTimer();
    EXPECT_FALSE(form.Panel3->DrawnByFace());
    EXPECT_TRUE(form.Panel3->updatesEnabled());
    form.SetClockFace(nullptr);
}

}  // namespace
}  // namespace tav::test
