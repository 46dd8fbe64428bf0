// The program under measurement: start, clicks, timed switches, idle cost, end.
#include "bench/pagerrun.h"

#include <signal.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/procstat.h"

namespace tav::bench {

namespace {

using namespace std::chrono_literals;

// Starts the pager on the bench display, drives it with synthetic clicks and measures its
// switches, idle cost and memory. The PagerRun constructor prepares the settings, spawns the
// program and finds its window; Click depends on the origin stored there. The switch measurements
// set targets on the watch, click, and wait for the windows to land, counting from the time that
// Click returns. The idle and churn measurements instead compare process figures read before and
// after a span. WriteBmp stands apart and writes a patterned picture.
constexpr auto kLandTimeout = 60s;
// The pager's client area is this wide while the window list is closed.
constexpr int kPagerWidth = 112;

// Centres of the screen buttons in the pager's client area (Panel1 lies at 1, 1).
constexpr int kColumnX[3] = {1 + 4 + 16, 1 + 36 + 18, 1 + 72 + 15};
constexpr int kRowY[3] = {1 + 3 + 15, 1 + 33 + 16, 1 + 64 + 15};

// The server handles one connection's requests in order, so the reply shows that all earlier ones
// have been processed. The reply belongs to the caller and is freed; a null one does no harm.
void Sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

// A failed step sets problem_ and returns early, while pager_ is set last, after every check has
// passed. pid_ may already be set on a late failure, and the destructor then ends that process
// through Stop.
PagerRun::PagerRun(BenchDesktop& desk, const std::string& program,
                   const std::vector<std::string>& wrapper,
                   const std::vector<std::string>& backdrop, std::chrono::milliseconds settle)
    : desk_(desk) {
    test::XServer& x = desk.X();
    const std::string config = x.Folder() + "/config";
    const std::string settings = config + "/tavrinth";
    std::filesystem::create_directories(settings);
    // Opening and closing the stream is enough to leave an empty file, and it truncates one that
    // is already there.
    for (const char* empty : {"/progl1.dat", "/scrsve.dat"}) {
        const std::ofstream create(settings + empty, std::ios::binary);
    }
    {
        // Binary mode keeps the CR LF line ends exactly as written.
        std::ofstream out(settings + "/backdrop.dat", std::ios::binary);
        for (const std::string& line : backdrop) {
            out << line << "\r\n";
        }
    }
    input_ = xcb_connect(x.Display().c_str(), nullptr);
    // xcb_connect reports failure through this call, not by a null pointer. Checking before the
    // spawn means that no program is left running on this path.
    if (xcb_connection_has_error(input_)) {
        problem_ = "no connection for the clicks";
        return;
    }
    // The wrapper comes first and the program is its last argument: nice, -n, 5 becomes nice -n 5
    // program.
    std::vector<std::string> argv = wrapper;
    argv.push_back(program);
    pid_ = desk.Spawn(argv, {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=xcb"});
    if (pid_ < 0) {
        problem_ = "the program did not start";
        return;
    }
    // A wrapper may slow the start a great deal, so the window then gets nine times as long to
    // appear.
    const auto appear = wrapper.empty() ? 20s : 180s;
    xcb_window_t found = 0;
    if (!x.WaitFor([&] { return (found = desk.FindWindowOf(pid_, kPagerWidth)) != 0; },
                   std::chrono::duration_cast<std::chrono::milliseconds>(appear))) {
        problem_ = "no pager window";
        return;
    }
    // The first activation's census and the refresh after it; the pager has moved to its
    // corner by then.
    std::this_thread::sleep_for(settle);
    // Read after the settling time because Click adds this origin to the button centres; a
    // position taken before the move to the corner would send clicks to the wrong place.
    const auto g = x.AbsoluteGeometry(found);
    if (!g) {
        problem_ = "the pager window vanished";
        return;
    }
    originX_ = g->x;
    originY_ = g->y;
    pager_ = found;
}

PagerRun::~PagerRun() {
    Stop();
    if (input_ != nullptr) {
        xcb_disconnect(input_);
    }
}

// screen runs from 1 to 9, row by row. Screen 5 gives column (5 - 1) % 3 = 1 and row (5 - 1) / 3 =
// 1, so 55, 50 from the pager's origin. Other numbers would index outside the tables.
Clock::time_point PagerRun::Click(int screen) {
    const int x = originX_ + kColumnX[(screen - 1) % 3];
    const int y = originY_ + kRowY[(screen - 1) / 3];
    const xcb_window_t root = desk_.X().Root();
    xcb_test_fake_input(input_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                        static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    // The pointer must have arrived before the clock starts, so that its travel is not timed and
    // the press falls on the button.
    Sync(input_);
    const auto start = Clock::now();
    // XTEST ignores the coordinates of button events; the click happens where the pointer is.
    xcb_test_fake_input(input_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(input_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(input_);
    return start;
}

// Returns true if nothing was running or the program ended within 20 s of SIGTERM, and false if it
// had to be killed. Resetting pid_ makes a second call, such as the destructor's, do nothing.
bool PagerRun::Stop() {
    if (pid_ < 0) {
        return true;
    }
    kill(pid_, SIGTERM);
    const bool ended =
        desk_.X().WaitFor([&] { return !desk_.X().Alive(pid_); }, std::chrono::seconds(20));
    if (!ended) {
        kill(pid_, SIGKILL);
        desk_.X().WaitFor([&] { return !desk_.X().Alive(pid_); });
    }
    pid_ = -1;
    pager_ = 0;
    return ended;
}

RoundTrips MeasurePagerSwitch(BenchDesktop& desk, LandingWatch& watch, PagerRun& pager, int repeat,
                              std::chrono::milliseconds gap) {
    RoundTrips r;
    auto one = [&](int screen, const std::vector<Target>& targets, std::vector<double>& into) {
        // The gap comes before the clock starts and lets the previous switch settle.
        std::this_thread::sleep_for(gap);
        watch.CatchUp();
        watch.Expect(targets);
        const auto start = pager.Click(screen);
        if (const auto ms = watch.WaitLanded(start, kLandTimeout)) {
            into.push_back(*ms);
            // The address of the vector tells the direction. Server time is kept just for landed
            // switches away, so awayServer stays as long as away.
            if (&into == &r.away) {
                r.awayServer.push_back(watch.ServerMs());
            }
        } else {
            std::fprintf(stderr, "bench: switch to %d: %d windows did not land\n", screen,
                         watch.Missing());
            r.ok = false;
        }
    };
    for (int i = 0; i < repeat; ++i) {
        one(3, ParkedTargets(desk), r.away);
        one(5, HomeTargets(desk), r.home);
    }
    return r;
}

// Clicks through four screens without waiting and ends at home. ms runs from the first click to
// the last window's return.
bool FastClicks(BenchDesktop& desk, LandingWatch& watch, PagerRun& pager, double& ms) {
    std::this_thread::sleep_for(1500ms);
    watch.CatchUp();
    watch.Expect(ParkedTargets(desk));
    const auto start = pager.Click(3);
    pager.Click(6);
    pager.Click(9);
    pager.Click(5);
    if (!watch.WaitLanded(start, kLandTimeout)) {
        std::fprintf(stderr, "bench: fast clicks: %d windows were never parked\n", watch.Missing());
        return false;
    }
    // Home becomes the target only after every window was seen parked; set earlier, windows that
    // had not yet left would count as landed.
    watch.Expect(HomeTargets(desk));
    const auto home = watch.WaitLanded(start, kLandTimeout);
    if (!home) {
        std::fprintf(stderr, "bench: fast clicks: %d windows did not come home\n", watch.Missing());
        return false;
    }
    ms = *home;
    // Nothing moves them away again afterwards.
    std::this_thread::sleep_for(1500ms);
    // The home targets still stand, so Missing now counts windows that have moved away since.
    watch.CatchUp();
    if (watch.Missing() != 0) {
        std::fprintf(stderr, "bench: fast clicks: %d windows left home afterwards\n",
                     watch.Missing());
        return false;
    }
    return true;
}

IdleFigures MeasureIdle(BenchDesktop& desk, PagerRun& pager, std::chrono::milliseconds span) {
    const pid_t program = pager.Pid();
    const pid_t server = desk.ServerPid();
    const auto t0 = Clock::now();
    const std::int64_t p0 = CpuNs(program);
    const std::int64_t s0 = CpuNs(server);
    std::this_thread::sleep_for(span);
    const std::int64_t p1 = CpuNs(program);
    const std::int64_t s1 = CpuNs(server);
    // The elapsed time is measured because a sleep can overrun span. 50 ms of processor time over
    // 10 s gives 0.5 percent.
    const double wallNs = Ms(t0, Clock::now()) * 1e6;
    IdleFigures f;
    f.programPercent = 100.0 * static_cast<double>(p1 - p0) / wallNs;
    f.serverPercent = 100.0 * static_cast<double>(s1 - s0) / wallNs;
    f.rssMb = static_cast<double>(RssKb(program)) / 1024.0;
    f.peakRssMb = static_cast<double>(PeakRssKb(program)) / 1024.0;
    return f;
}

ChurnFigures MeasureChurn(BenchDesktop& desk, PagerRun& pager, std::chrono::milliseconds span) {
    test::XServer& x = desk.X();
    xcb_connection_t* c = x.Connection();
    const xcb_atom_t netName = x.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.Atom("UTF8_STRING");
    ChurnFigures f;
    f.startMb = static_cast<double>(RssKb(pager.Pid())) / 1024.0;
    f.peakMb = f.startMb;
    std::vector<xcb_window_t> open;
    const auto start = Clock::now();
    auto nextSample = start + 1s;
    while (Clock::now() - start < span) {
        // Trims to 49 before ten more are opened. Five passes reach 50, the sixth destroys one and
        // ends at 59, and from then on each pass replaces the ten oldest.
        while (open.size() >= 50) {
            xcb_destroy_window(c, open.front());
            open.erase(open.begin());
        }
        for (int i = 0; i < 10; ++i, ++f.made) {
            const xcb_window_t w = xcb_generate_id(c);
            // The running number spreads the windows and keeps them in range: number 40 lands at
            // 1640 % 1500 = 140 and 1160 % 800 = 360.
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x.Root(),
                              static_cast<int16_t>((f.made * 41) % 1500),
                              static_cast<int16_t>((f.made * 29) % 800), 90, 60, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            const std::string title = "Churn window " + std::to_string(f.made);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8,
                                static_cast<uint32_t>(title.size()), title.data());
            xcb_map_window(c, w);
            open.push_back(w);
        }
        xcb_flush(c);
        std::this_thread::sleep_for(100ms);
        if (Clock::now() >= nextSample) {
            // Stepping from the planned time, not from now, keeps late passes from shifting the
            // later samples.
            nextSample += 1s;
            f.peakMb = std::max(f.peakMb, static_cast<double>(RssKb(pager.Pid())) / 1024.0);
        }
    }
    for (const xcb_window_t w : open) {
        xcb_destroy_window(c, w);
    }
    x.Sync();
    std::this_thread::sleep_for(1500ms);  // a refresh after the last change
    // Taken with the churn windows gone, so the difference from startMb is what the program still
    // holds.
    f.endMb = static_cast<double>(RssKb(pager.Pid())) / 1024.0;
    f.peakMb = std::max(f.peakMb, f.endMb);
    return f;
}

bool WriteBmp(const std::string& path, int width, int height, unsigned colour) {
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16. The padding
    // stays zero because row starts zeroed and only pixels are written.
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::ofstream out(path, std::ios::binary);
    // BMP numbers are stored low byte first, whatever the host's byte order.
    auto u16 = [&](unsigned v) {
        out.put(static_cast<char>(v & 0xff)).put(static_cast<char>((v >> 8) & 0xff));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    out << "BM";
    // The pixels start after a 14-byte file header and a 40-byte info header, hence 54.
    u32(54 + dataBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    // A positive height means the rows are stored bottom up, so y = 0 is the lowest row.
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(dataBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::vector<char> row(static_cast<std::size_t>(rowBytes), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A diagonal ramp from 0 to at most 254. In a 100 by 100 picture the pixel 50, 50 has
            // shade 127, and colour 0x204060 becomes red 0x5f, green 0x7f, blue 0xe0.
            const unsigned shade = static_cast<unsigned>((x + y) * 255 / (width + height));
            const unsigned r = ((colour >> 16) & 0xff) ^ shade;
            const unsigned g = ((colour >> 8) & 0xff) ^ (shade / 2);
            const unsigned b = (colour & 0xff) ^ (255 - shade);
            const std::size_t at = static_cast<std::size_t>(x) * 3;
            row[at] = static_cast<char>(b);
            row[at + 1] = static_cast<char>(g);
            row[at + 2] = static_cast<char>(r);
        }
        out.write(row.data(), rowBytes);
    }
    // If the file could not be opened, the writes above did nothing and this gives false.
    return static_cast<bool>(out);
}

}  // namespace tav::bench
