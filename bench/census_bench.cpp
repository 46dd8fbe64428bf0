// Benchmark of the census on a private Xvfb under fvwm: the backend's census, a minimal
// pipelined xcb census and `wmctrl -lG` over the same N titled windows, for several N.
//
//     tavrinth_bench [--counts 10,100,1000] [--repeat 15]
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/lines.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/xfixture/xserver.h"

namespace {

using Clock = std::chrono::steady_clock;
using tav::test::WindowManager;
using tav::test::XServer;

// Sorts its own copy. With an even number of samples it takes the upper middle one, so {1, 2, 3,
// 4} gives 3; an empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Measures wall time on the steady clock, so waiting for the server or for a child process is
// included.
double TimeMs(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Opens n titled windows without waiting for each; returns false when the manager did not take
// them all within the time allowed.
bool OpenWindows(XServer& x, int n) {
    xcb_connection_t* c = x.Connection();
    const xcb_atom_t netName = x.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.Atom("UTF8_STRING");
    for (int i = 0; i < n; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        // The two steps wrap separately and scatter the windows: number 46 goes to 1702 % 1700 = 2
        // and 2438 % 900 = 638.
        const int px = (i * 37) % 1700;
        const int py = (i * 53) % 900;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x.Root(), static_cast<int16_t>(px),
                          static_cast<int16_t>(py), 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string title = "Benchmark window " + std::to_string(i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_size_hints_t hints{};
        // The 1 flags the position as the user's own choice, a stronger hint to the manager than a
        // program's default.
        xcb_icccm_size_hints_set_position(&hints, 1, px, py);
        xcb_icccm_set_wm_normal_hints(c, w, &hints);
        xcb_map_window(c, w);
    }
    xcb_flush(c);
    // Compares the total number of managed windows, which works because main gives each count a
    // new display; windows from an earlier batch would satisfy it too soon.
    return x.WaitFor([&] { return static_cast<int>(x.ClientList().size()) >= n; },
                     std::chrono::seconds(120));
}

// The least a census must ask: the client list, then name, frame extents, geometry, origin
// and attributes of every window, all requested before the first answer is read.
int MinimalCensus(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list, xcb_atom_t netName,
                  xcb_atom_t utf8, xcb_atom_t extents) {
    // A length of 1 << 20 units of 4 bytes lets a single request return the complete list.
    auto* lr = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 1u << 20), nullptr);
    if (lr == nullptr) {
        return 0;
    }
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(lr));
    const std::vector<xcb_window_t> windows(v, v + xcb_get_property_value_length(lr) / 4);
    free(lr);
    struct Cookies {
        xcb_get_property_cookie_t name, extents;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies(windows.size());
    // Five requests per window are queued here without waiting, so the loop below mostly reads
    // answers already on their way instead of paying five round trips per window.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        cookies[i] = {xcb_get_property(c, 0, windows[i], netName, utf8, 0, 133),
                      xcb_get_property(c, 0, windows[i], extents, XCB_ATOM_CARDINAL, 0, 4),
                      xcb_get_geometry(c, windows[i]),
                      xcb_translate_coordinates(c, windows[i], root, 0, 0),
                      xcb_get_window_attributes(c, windows[i])};
    }
    int counted = 0;
    for (const Cookies& k : cookies) {
        auto* a = xcb_get_property_reply(c, k.name, nullptr);
        auto* b = xcb_get_property_reply(c, k.extents, nullptr);
        auto* g = xcb_get_geometry_reply(c, k.geometry, nullptr);
        auto* t = xcb_translate_coordinates_reply(c, k.origin, nullptr);
        auto* w = xcb_get_window_attributes_reply(c, k.attributes, nullptr);
        // A reply to the name request is enough, even if the name is empty. The frame extents in
        // `b` are read to pay for their transfer but do not affect the count.
        counted += (a && g && t && w && w->map_state == XCB_MAP_STATE_VIEWABLE) ? 1 : 0;
        free(a);
        free(b);
        free(g);
        free(t);
        free(w);
    }
    return counted;
}

// Runs wmctrl -lG on the display, its output discarded; false when it failed.
bool RunWmctrl(const std::string& display) {
    // The child sets DISPLAY for itself alone, so the benchmark's own environment stays unchanged.
    // The time measured around this call includes the fork and the start of the program.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        if (freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(126);
        }
        execlp("wmctrl", "wmctrl", "-lG", static_cast<char*>(nullptr));
        // Reached when wmctrl could not be started; _exit leaves without flushing stdio buffers
        // copied from the parent. The code 127 makes the function return false.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// atoi stops at the comma, so "10,100" gives 10 and 100. A trailing comma adds nothing, because
// the loop ends at the terminator, while a part that is not a number becomes 0.
std::vector<int> ParseCounts(const char* text) {
    std::vector<int> counts;
    for (const char* p = text; *p != '\0';) {
        counts.push_back(std::atoi(p));
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {10, 100, 1000};
    int repeat = 15;
    // Options are read in pairs of name and value. A last argument without a partner is ignored,
    // and an unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--counts") == 0) {
            counts = ParseCounts(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--repeat") == 0) {
            // At least one round keeps the medians from being taken over empty lists.
            repeat = std::max(1, std::atoi(argv[i + 1]));
        }
    }

    std::printf("%6s %12s %12s %12s %10s %12s\n", "N", "census ms", "minimal ms", "wmctrl ms",
                "vs minimal", "wmctrl/ours");
    std::fflush(stdout);  // the fixture forks; an unflushed buffer would be written twice
    int failures = 0;
    for (const int n : counts) {
        // A new server and manager for each count, both gone at the end of the round, so windows
        // do not pile up from one size to the next.
        XServer x(1920, 1080, WindowManager::Fvwm);
        // A display or window batch that fails ends the program at once; a wrong count or a failed
        // wmctrl is added to `failures` and the other sizes still run.
        if (!x.Ready()) {
            std::fprintf(stderr, "bench: %s\n", x.Problem().c_str());
            return 1;
        }
        if (!OpenWindows(x, n)) {
            std::fprintf(stderr, "bench: fvwm did not manage %d windows\n", n);
            return 1;
        }
        x.Settle();

        // Connecting and looking up the atoms happen before the timed loops and are not part of
        // the results.
        tav::XcbWindowSystem ws(x.Display().c_str());
        xcb_connection_t* c = xcb_connect(x.Display().c_str(), nullptr);
        const xcb_atom_t list = x.Atom("_NET_CLIENT_LIST_STACKING");
        const xcb_atom_t netName = x.Atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = x.Atom("UTF8_STRING");
        const xcb_atom_t extents = x.Atom("_NET_FRAME_EXTENTS");

        std::vector<double> ours, minimal, wmctrl;
        int entries = 0;
        int minimalCount = 0;
        for (int r = 0; r < repeat; ++r) {
            // New lists for each round, made outside the timed call, so `lines` counts the entries
            // of one census rather than a running sum.
            tav::TextList titles, lines;
            ours.push_back(TimeMs([&] { tav::TakeCensus(ws, titles, lines); }));
            entries = lines.Count();
            minimal.push_back(TimeMs(
                [&] { minimalCount = MinimalCensus(c, x.Root(), list, netName, utf8, extents); }));
        }
        // wmctrl gets a third of the rounds but at least one: 15 gives 5, and 2 gives 1.
        for (int r = 0; r < std::max(1, repeat / 3); ++r) {
            bool ok = true;
            wmctrl.push_back(TimeMs([&] { ok = RunWmctrl(x.Display()); }));
            failures += ok ? 0 : 1;
        }
        xcb_disconnect(c);
        // Checks the counts of the last round; a mismatch means the timings did not cover the same
        // windows. The row is printed all the same, and the exit code reports the failure.
        if (entries != n || minimalCount != n) {
            std::fprintf(stderr, "bench: counted %d (minimal %d) of %d windows\n", entries,
                         minimalCount, n);
            ++failures;
        }
        const double o = Median(ours);
        const double m = Median(minimal);
        const double w = Median(wmctrl);
        // The ratios point in opposite directions: medians of 2 ms for the census, 1 ms for the
        // minimal one and 10 ms for wmctrl print 2.00 (twice the minimum) and 5.0 (five times
        // faster than wmctrl).
        std::printf("%6d %12.2f %12.2f %12.2f %10.2f %12.1f\n", n, o, m, w, o / m, w / o);
        // Empties the buffer before the next round forks again, for the same reason as after the
        // heading.
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
