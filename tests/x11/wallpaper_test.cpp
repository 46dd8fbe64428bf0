// The desktop wallpaper through the xcb backend with the program's image decoder: root pixels
// after a BMP and after "(None)", the published root pixmap that outlives the program, a file
// name that is no UTF-8, and files that are not images.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/posix/settingsfolder.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/x11/bmpfile.h"
#include "tests/xfixture/xserver.h"
#ifdef TAVRINTH_QT_IMAGE_READERS
#include "pager/x11loop.h"
#endif

namespace tav::test {
namespace {

// Sets the root picture through the backend on a private X server, then reads pixels, root
// properties and pixmaps back over the fixture's own connection, so the checks rest on what the
// server holds. Tests that write a real BMP need Qt's image readers and are skipped without them;
// others install a small decoder of their own. The last test needs no server and checks the
// settings folder on disk.
uint32_t RootPixmap(XServer& x, const char* name) {
    auto* c = x.Connection();
    // xcb hands out replies from malloc, so the pointer is released with free. The request asks
    // for one 32-bit unit, at most 4 bytes.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.Root(), x.Atom(name), XCB_ATOM_PIXMAP, 0, 1), nullptr),
        &free);
    // A property that is absent or of another type comes back with no value, so 0 means that no
    // pixmap is published.
    if (!r || xcb_get_property_value_length(r.get()) != 4) {
        return 0;
    }
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
}

// The window system as the program sets it up: strict errors, Qt's image readers.
std::unique_ptr<XcbWindowSystem> ProgramWindowSystem(XServer& x) {
    auto ws = std::make_unique<XcbWindowSystem>(x.Display().c_str());
    ws->SetStrictErrors(true);
#ifdef TAVRINTH_QT_IMAGE_READERS
    ws->SetImageDecoder(&ReadImageFile);
#endif
    return ws;
}

// Asks for the geometry of the id: the server answers a freed pixmap with an error. Taking the
// error here keeps an expected failure with this call, and both reply and error are the caller's
// to free.
bool PixmapExists(XServer& x, uint32_t pixmap) {
    auto* c = x.Connection();
    xcb_generic_error_t* error = nullptr;
    free(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), &error));
    const bool exists = error == nullptr;
    free(error);
    return exists;
}

TEST(Wallpaper, BmpCentredOnTealThenNone) {
#ifndef TAVRINTH_QT_IMAGE_READERS
    GTEST_SKIP() << "built without Qt's image readers";
#endif
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const std::string bmp = x.Folder() + "/picture.bmp";
    WriteBmp(bmp, 64, 32);
    uint32_t first = 0;
    {
        // The inner scope ends the backend's connection before the pixels are read. An X server by
        // default frees a client's pixmaps at that moment, so the later checks show that this one
        // was kept.
        auto ws = ProgramWindowSystem(x);
        ASSERT_EQ(ws->SystemParametersInfo(20, 0, bmp, 0), 1);
        first = RootPixmap(x, "_XROOTPMAP_ID");
        EXPECT_NE(first, 0u);
        EXPECT_EQ(RootPixmap(x, "ESETROOT_PMAP_ID"), first);
    }
    // The program has ended its connection; the picture stays.
    x.Sync();
    struct Probe {
        int x, y;
        unsigned rgb;
    };
    // The 64 by 32 picture starts at (640 - 64) / 2 = 288 and (480 - 32) / 2 = 224, covering 288
    // to 351 and 224 to 255. The probes sit on both sides of those edges and of the change from
    // red to blue at 320.
    const Probe probes[] = {
        {0, 0, kTeal},          {639, 479, kTeal},      {320 - 32, 240 - 16, kRed},
        {320 - 1, 240, kRed},   {320, 240, kBlue},      {320 + 31, 240 + 15, kBlue},
        {320 + 32, 240, kTeal}, {320 - 33, 240, kTeal}, {320, 240 - 17, kTeal},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(x.RootPixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
    EXPECT_TRUE(PixmapExists(x, first));

    auto program = ProgramWindowSystem(x);
    XcbWindowSystem& ws = *program;
    // A second picture releases the first one's pixmap.
    ASSERT_EQ(ws.SystemParametersInfo(20, 0, bmp, 0), 1);
    x.Sync();
    const uint32_t second = RootPixmap(x, "_XROOTPMAP_ID");
    EXPECT_NE(second, first);
    // This backend object did not make the first pixmap, yet replacing the picture has to free it;
    // otherwise each run of the program would leave one behind in the server.
    EXPECT_FALSE(PixmapExists(x, first));

    ASSERT_EQ(ws.SystemParametersInfo(20, 0, "(None)", 0), 1);
    x.Sync();
    for (const Probe& p : probes) {
        EXPECT_EQ(x.RootPixel(p.x, p.y), kTeal) << p.x << "," << p.y;
    }
    EXPECT_EQ(RootPixmap(x, "_XROOTPMAP_ID"), 0u);
    EXPECT_EQ(RootPixmap(x, "ESETROOT_PMAP_ID"), 0u);
    EXPECT_FALSE(PixmapExists(x, second));
}

// Switching back and forth reads each picture once and shows the same pixmap again; "(None)"
// frees the picture shown, and the last picture outlives the program while the other goes.
TEST(Wallpaper, EachPictureIsMadeOnceAndOnlyTheShownOneOutlivesTheProgram) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    constexpr unsigned kGreen = 0x00ff00;
    constexpr unsigned kWhite = 0xffffff;
    // Declared outside the backend's scope because the decoder counts into it by reference and the
    // totals are compared after the backend is gone.
    std::map<std::string, int> reads;
    auto decoder = [&](const std::string& path, DecodedImage& image) {
        ++reads[path];
        image.width = 16;
        image.height = 16;
        // The path is only a key here, no file is opened. The 256 pixels must match the 16 by 16
        // size set above.
        image.pixels.assign(256, path == "green" ? kGreen : path == "white" ? kWhite : kRed);
        return true;
    };
    struct Step {
        const char* path;
        unsigned middle;
    };
    // Green returns while still kept, "(None)" then drops green alone, and white returns after
    // red, still from its first reading.
    const Step steps[] = {{"green", kGreen}, {"white", kWhite}, {"green", kGreen},
                          {"(None)", kTeal}, {"red", kRed},     {"white", kWhite}};
    std::map<std::string, uint32_t> pixmaps;
    {
        XcbWindowSystem ws(x.Display().c_str());
        ws.SetStrictErrors(true);
        ws.SetImageDecoder(decoder);
        for (const Step& step : steps) {
            ASSERT_EQ(ws.SystemParametersInfo(20, 0, step.path, 0), 1) << step.path;
            x.Sync();
            // The 16 by 16 picture covers 312 to 327 across, so the middle shows it and the corner
            // keeps the background.
            EXPECT_EQ(x.RootPixel(320, 240), step.middle) << step.path;
            EXPECT_EQ(x.RootPixel(0, 0), kTeal) << step.path;
            const uint32_t shown = RootPixmap(x, "_XROOTPMAP_ID");
            EXPECT_EQ(RootPixmap(x, "ESETROOT_PMAP_ID"), shown);
            if (std::string(step.path) == "(None)") {
                // Names green outright because the step before "(None)" shows it; a change to the
                // order of steps must change this too.
                EXPECT_FALSE(PixmapExists(x, pixmaps["green"])) << "the picture shown is freed";
                pixmaps.erase("green");
            } else if (pixmaps.count(step.path) != 0) {
                EXPECT_EQ(shown, pixmaps[step.path]) << step.path << " is not made again";
            } else {
                pixmaps[step.path] = shown;
            }
        }
    }
    EXPECT_EQ(reads, (std::map<std::string, int>{{"green", 1}, {"white", 1}, {"red", 1}}));
    x.Sync();
    EXPECT_TRUE(PixmapExists(x, pixmaps["white"]));
    // Red was kept for reuse but not on show at the end, so it goes with the connection, while
    // white stays.
    EXPECT_FALSE(PixmapExists(x, pixmaps["red"]));
    EXPECT_EQ(x.RootPixel(320, 240), kWhite);
}

// Screens of 16 and 24 bits: the picture's pixels in the root's own format.
TEST(Wallpaper, PixelsInTheRootsFormatAtEachDepth) {
    struct Depth {
        int depth;
        unsigned red, blue, teal;  // the pixel values of the root's format
    };
    // At 16 bits teal has green 0x80 >> 2 = 32, shifted to 0x400, and blue 0x80 >> 3 = 16,
    // together 0x0410.
    const Depth depths[] = {
        {16, 0xf800, 0x001f, (0x80 >> 2) << 5 | (0x80 >> 3)},
        {24, kRed, kBlue, kTeal},
    };
    for (const Depth& d : depths) {
        XServer x(320, 240, WindowManager::None, d.depth);
        ASSERT_TRUE(x.Ready()) << x.Problem();
        XcbWindowSystem ws(x.Display().c_str());
        ws.SetStrictErrors(true);
        ws.SetImageDecoder([](const std::string&, DecodedImage& image) {
            image.width = 20;
            image.height = 10;
            image.pixels.resize(200);
            for (int i = 0; i < 200; ++i) {
                // The remainder is the column, so columns 0 to 9 are red and 10 to 19 blue.
                image.pixels[static_cast<std::size_t>(i)] = i % 20 < 10 ? kRed : kBlue;
            }
            return true;
        });
        ASSERT_EQ(ws.SystemParametersInfo(20, 0, "picture", 0), 1) << d.depth;
        x.Sync();
        auto pixel = [&](int px, int py) { return x.StoredPixel(x.Root(), px, py); };
        // The picture starts at (320 - 20) / 2 = 150, so 150 is its first red column and 165 its
        // column 15, which is blue.
        EXPECT_EQ(pixel(150, 120), d.red) << d.depth;
        EXPECT_EQ(pixel(165, 120), d.blue) << d.depth;
        EXPECT_EQ(pixel(0, 0), d.teal) << d.depth;
    }
}

TEST(Wallpaper, LargerThanTheDisplayLosesItsEdgesEvenly) {
#ifndef TAVRINTH_QT_IMAGE_READERS
    GTEST_SKIP() << "built without Qt's image readers";
#endif
    XServer x(320, 240);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const std::string bmp = x.Folder() + "/big.bmp";
    // Of 400 by 300 pixels, 40 columns and 30 rows fall off at each side. The colour change at
    // picture column 200 therefore lands on display column 160.
    WriteBmp(bmp, 400, 300);
    auto ws = ProgramWindowSystem(x);
    ASSERT_EQ(ws->SystemParametersInfo(20, 0, bmp, 0), 1);
    x.Sync();
    EXPECT_EQ(x.RootPixel(0, 0), kRed);
    EXPECT_EQ(x.RootPixel(159, 120), kRed);
    EXPECT_EQ(x.RootPixel(160, 120), kBlue);
    EXPECT_EQ(x.RootPixel(319, 239), kBlue);
}

TEST(Wallpaper, FileNameThatIsNoUtf8) {
#ifndef TAVRINTH_QT_IMAGE_READERS
    GTEST_SKIP() << "built without Qt's image readers";
#endif
    XServer x(320, 240);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    // A Latin-1 name, as older systems and copied disks leave them: "b\xe4r.bmp" is no UTF-8.
    const std::string bmp = x.Folder() + "/b\xe4r.bmp";
    WriteBmp(bmp, 320, 240);
    // Makes sure that the file lies under these raw bytes, so a later failure comes from how the
    // name is passed on for reading.
    ASSERT_TRUE(std::filesystem::exists(bmp));
    auto ws = ProgramWindowSystem(x);
    ASSERT_EQ(ws->SystemParametersInfo(20, 0, bmp, 0), 1);
    x.Sync();
    EXPECT_EQ(x.RootPixel(10, 10), kRed);
    EXPECT_EQ(x.RootPixel(310, 230), kBlue);
    EXPECT_NE(RootPixmap(x, "_XROOTPMAP_ID"), 0u);
}

TEST(Wallpaper, NotAnImageLeavesTheDesktopAlone) {
    XServer x(320, 240);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto program = ProgramWindowSystem(x);
    XcbWindowSystem& ws = *program;
    // Gives a known start, a teal root without a published pixmap, against which the refused calls
    // are judged.
    ASSERT_EQ(ws.SystemParametersInfo(20, 0, "(None)", 0), 1);
    const std::string text = x.Folder() + "/notes.bmp";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read. It begins with a BMP's two signature letters, so neither name nor start gives it away.
    std::ofstream(text) << "BM but not really a bitmap\n";
    for (const std::string& path : {text, x.Folder() + "/missing.bmp", x.Folder()}) {
        EXPECT_EQ(ws.SystemParametersInfo(20, 0, path, 0), 0) << path;
    }
    // Other actions are not supported.
    EXPECT_EQ(ws.SystemParametersInfo(21, 0, "(None)", 0), 0);
    x.Sync();
    EXPECT_EQ(x.RootPixel(10, 10), kTeal);
    EXPECT_EQ(RootPixmap(x, "_XROOTPMAP_ID"), 0u);
}

TEST(WindowsDirectory, ConfigFolderCreatedWhenMissing) {
    // A writable array, since mkdtemp replaces the X letters in place.
    char tmpl[] = "/tmp/tavrinth-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string base = tmpl;
    XcbWindowSystem ws("no such display");  // needs no display

    setenv("XDG_CONFIG_HOME", (base + "/xdg").c_str(), 1);
    // The xdg folder does not exist yet either, so the missing parent has to be created along with
    // the last part.
    EXPECT_EQ(ws.GetWindowsDirectory(), base + "/xdg/tavrinth");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/xdg/tavrinth"));
    EXPECT_TRUE(std::filesystem::is_empty(base + "/xdg/tavrinth"));

    // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // The trailing slash must not show up doubled in the result. The same object now answers
    // differently, so the environment is read at each call.
    setenv("HOME", (base + "/home/").c_str(), 1);
    EXPECT_EQ(ws.GetWindowsDirectory(), base + "/home/.config/tavrinth");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ws.GetWindowsDirectory(), base + "/home/.config/tavrinth");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/home/.config/tavrinth"));
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace tav::test
