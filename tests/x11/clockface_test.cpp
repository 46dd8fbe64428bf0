// The clock line drawn by the X server: the picture shows where it was put in the given window,
// in the screen's own pixel format, follows a new place, and moves to a window that the toolkit
// made anew without an X error (the old one went with its parent).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/winsys/xcb/clockface.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kBlue = 0x0000ff;

TEST(ClockFace, ShowsThePictureWhereItWasPutAtEachDepth) {
    struct Depth {
        int depth;
        unsigned red, blue;  // the pixel values of the screen's format
    };
    const Depth depths[] = {{16, 0xf800, 0x001f}, {24, kRed, kBlue}};
    for (const Depth& d : depths) {
        XServer x(320, 240, WindowManager::None, d.depth);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        XcbWindowSystem ws(x.Display().c_str());
        ws.SetStrictErrors(true);
        XcbClockFace face(ws.Connection());
        xcb_window_t pager = x.CreateClient({20, 30, 112, 132}, "pager");
        ASSERT_NE(pager, 0u);

        // Left half red, right half blue, 40 x 10 at (8, 100) of the window.
        std::vector<std::uint32_t> picture(400);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            picture[i] = i % 40 < 20 ? kRed : kBlue;
        }
        ASSERT_TRUE(face.Show(pager, 8, 100, 40, 10, picture.data())) << d.depth;
        x.Sync();
        EXPECT_EQ(x.StoredPixel(pager, 8, 100), d.red) << d.depth;
        EXPECT_EQ(x.StoredPixel(pager, 27, 109), d.red) << d.depth;
        EXPECT_EQ(x.StoredPixel(pager, 28, 100), d.blue) << d.depth;
        EXPECT_EQ(x.StoredPixel(pager, 47, 109), d.blue) << d.depth;
        EXPECT_NE(x.StoredPixel(pager, 48, 100), d.blue) << d.depth;
        EXPECT_NE(x.StoredPixel(pager, 8, 110), d.red) << d.depth;

        // A new picture at a new place: the face's window follows, the new pixels show.
        std::fill(picture.begin(), picture.end(), kBlue);
        ASSERT_TRUE(face.Show(pager, 60, 4, 40, 10, picture.data()));
        x.Sync();
        const auto place = x.AbsoluteGeometry(face.Window());
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->x, 20 + 60) << d.depth;
        EXPECT_EQ(place->y, 30 + 4) << d.depth;
        // Only the changed half was sent; the unchanged one still shows.
        EXPECT_EQ(x.StoredPixel(pager, 60, 4), d.blue) << d.depth;
        EXPECT_EQ(x.StoredPixel(pager, 90, 13), d.blue) << d.depth;

        // The toolkit destroys its window and makes another: the face moves there, and the
        // strict error handling (which aborts) hears of no error.
        x.Destroy(pager);
        x.Sync();
        const xcb_window_t again = x.CreateClient({20, 30, 112, 132}, "pager");
        ASSERT_NE(again, 0u);
        ASSERT_TRUE(face.Show(again, 8, 100, 40, 10, picture.data()));
        x.Sync();
        EXPECT_EQ(x.StoredPixel(again, 10, 102), d.blue) << d.depth;
        ws.ProcessEvents();
    }
}

}  // namespace
}  // namespace tav::test
