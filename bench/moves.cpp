// Raw moves and the manager's own switches, timed until the last window has landed.
#include "bench/moves.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "engine/layout.h"

namespace tav::bench {

namespace {

using namespace std::chrono_literals;

// Times how long the windows take to reach expected places or map states after a burst of moves or
// a manager command. Each measurement builds targets for the way out and the way back and passes
// them to Timed with a closure that sends the requests. Timed sets the targets, starts the clock,
// sends and waits; Note files the result or clears ok. Windows must be at home when a measurement
// starts, since each repeat goes out first and then back.
constexpr auto kLandTimeout = 60s;

// Target i belongs to window i of desk.Windows(); without windows the list is empty.
std::vector<Target> Each(const BenchDesktop& desk,
                         const std::function<Target(const BenchWindow&)>& f) {
    std::vector<Target> t;
    for (const BenchWindow& w : desk.Windows()) {
        t.push_back(f(w));
    }
    return t;
}

// Runs `send` (which returns when its requests are out) and waits for `targets`.
std::optional<double> Timed(LandingWatch& watch, const std::vector<Target>& targets,
                            const std::function<void()>& send) {
    // Catching up and setting the targets come before the clock starts, so neither is part of the
    // time. The start is taken before send, so building requests or starting a tool does count.
    watch.CatchUp();
    watch.Expect(targets);
    const auto start = Clock::now();
    send();
    const auto landed = watch.WaitLanded(start, kLandTimeout);
    if (!landed) {
        std::fprintf(stderr, "bench: %d windows did not land\n", watch.Missing());
    }
    return landed;
}

// A run that timed out adds no number, so into can be shorter than the repeat count. ok is never
// set back, so one failure marks the whole series.
void Note(std::vector<double>& into, const std::optional<double>& ms, bool& ok) {
    if (ms) {
        into.push_back(*ms);
    } else {
        ok = false;
    }
}

RoundTrips AwayAndBack(LandingWatch& watch, int repeat, const std::vector<Target>& away,
                       const std::vector<Target>& home, const std::function<void()>& goAway,
                       const std::function<void()>& comeHome) {
    RoundTrips r;
    for (int i = 0; i < repeat; ++i) {
        Note(r.away, Timed(watch, away, goAway), r.ok);
        r.awayServer.push_back(watch.ServerMs());
        std::this_thread::sleep_for(100ms);
        Note(r.home, Timed(watch, home, comeHome), r.ok);
        std::this_thread::sleep_for(100ms);
    }
    return r;
}

}  // namespace

// Sorts its own copy. An even count takes the upper of the two middle values: 1, 2, 3, 4 gives
// v[2] = 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int ParkingOffset(BenchDesktop& desk) {
    return -ParkingDistance(LayoutUnit(desk.X().Width(), desk.X().Height()));
}

std::vector<Target> ParkedTargets(BenchDesktop& desk) {
    const int dx = ParkingOffset(desk);
    // Only x shifts: with an offset of -3000 a window at 200, 40 is expected at -2800, 40.
    return Each(desk, [dx](const BenchWindow& w) {
        return Target{Target::Kind::At, w.x + dx, w.y};
    });
}

std::vector<Target> HomeTargets(const BenchDesktop& desk) {
    return Each(desk, [](const BenchWindow& w) { return Target{Target::Kind::At, w.x, w.y}; });
}

RoundTrips MeasureRawMoves(BenchDesktop& desk, LandingWatch& watch, int repeat, bool topFirst) {
    test::XServer& x = desk.X();
    // Window ids and atoms hold for the whole server, so those got through x also work on this
    // second connection.
    xcb_connection_t* c = xcb_connect(x.Display().c_str(), nullptr);
    const xcb_atom_t moveResize = x.Atom("_NET_MOVERESIZE_WINDOW");
    const xcb_window_t root = x.Root();
    const bool managed = desk.Fvwm();
    std::vector<BenchWindow> order = desk.Windows();
    if (topFirst) {
        std::reverse(order.begin(), order.end());
    }
    auto moveAll = [&](int dx) {
        for (const BenchWindow& w : order) {
            if (managed) {
                // What the backend sends: north-west gravity, x, y, width and height given,
                // from a pager.
                xcb_client_message_event_t e{};
                e.response_type = XCB_CLIENT_MESSAGE;
                e.format = 32;
                e.window = w.client;
                e.type = moveResize;
                // North-west gravity is 1, bits 8 to 11 mark the four given values, and source 2
                // in bits 12 to 15 means a pager: 0x2f01 in all.
                e.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (0xfu << 8) | (2u << 12);
                // A parked x can be negative; the cast keeps its bit pattern, so -100 travels as
                // 0xffffff9c.
                e.data.data32[1] = static_cast<uint32_t>(w.x + dx);
                e.data.data32[2] = static_cast<uint32_t>(w.y);
                e.data.data32[3] = static_cast<uint32_t>(w.clientWidth);
                e.data.data32[4] = static_cast<uint32_t>(w.clientHeight);
                xcb_send_event(
                    c, 0, root,
                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char*>(&e));
            } else {
                // xcb wants the values in the order of the mask bits: x, y, width, height.
                const uint32_t v[] = {static_cast<uint32_t>(w.x + dx), static_cast<uint32_t>(w.y),
                                      static_cast<uint32_t>(w.clientWidth),
                                      static_cast<uint32_t>(w.clientHeight)};
                xcb_configure_window(c, w.client,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     v);
            }
        }
        // Requests can sit in xcb's buffer until flushed; without this the wait could run into its
        // timeout.
        xcb_flush(c);
    };
    RoundTrips r = AwayAndBack(
        watch, repeat, ParkedTargets(desk), HomeTargets(desk),
        [&] { moveAll(ParkingOffset(desk)); }, [&] { moveAll(0); });
    xcb_disconnect(c);
    return r;
}

RoundTrips MeasureGotoPage(BenchDesktop& desk, LandingWatch& watch, int repeat) {
    const int width = desk.X().Width();
    const auto away = Each(desk, [width](const BenchWindow& w) {
        return Target{Target::Kind::At, w.x - width, w.y};
    });
    // The closures run inside Timed and leave the process id here, so the tool can be waited for
    // once the clock has stopped.
    pid_t tool = -1;
    auto command = [&](const char* what) {
        return [&desk, &tool, what] { tool = desk.Start({"Fvwm2Command", what}); };
    };
    RoundTrips r;
    for (int i = 0; i < repeat; ++i) {
        Note(r.away, Timed(watch, away, command("GotoPage 1 0")), r.ok);
        // Wait stands first so that the tool is waited for even when ok is already false.
        r.ok = BenchDesktop::Wait(tool) && r.ok;
        std::this_thread::sleep_for(100ms);
        Note(r.home, Timed(watch, HomeTargets(desk), command("GotoPage 0 0")), r.ok);
        r.ok = BenchDesktop::Wait(tool) && r.ok;
        std::this_thread::sleep_for(100ms);
    }
    return r;
}

RoundTrips MeasureDeskSwitch(BenchDesktop& desk, LandingWatch& watch, int repeat) {
    // Here the map state is the sign of landing, so these targets carry no position.
    const auto hidden =
        Each(desk, [](const BenchWindow&) { return Target{Target::Kind::Unmapped}; });
    const auto shown = Each(desk, [](const BenchWindow&) { return Target{Target::Kind::Mapped}; });
    pid_t tool = -1;
    RoundTrips r;
    for (int i = 0; i < repeat; ++i) {
        Note(r.away, Timed(watch, hidden, [&] { tool = desk.Start({"wmctrl", "-s", "1"}); }), r.ok);
        r.ok = BenchDesktop::Wait(tool) && r.ok;
        std::this_thread::sleep_for(100ms);
        Note(r.home, Timed(watch, shown, [&] { tool = desk.Start({"wmctrl", "-s", "0"}); }), r.ok);
        r.ok = BenchDesktop::Wait(tool) && r.ok;
        std::this_thread::sleep_for(100ms);
    }
    return r;
}

}  // namespace tav::bench
