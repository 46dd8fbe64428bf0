// Moves under a manager without EWMH that frames its clients and reads a configure request's
// corner by the window's gravity: a small framing manager of the test's own (a child process
// with its own connection), which puts a north-west window's frame inside-out by its border,
// as some managers do, and places every other gravity as ICCCM says. Windows must come back to
// the pixel after several trips away, and the offset must be learnt once, not paid for with a
// second request on every move.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/winsys/xcb/xcbreply.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/x11/windowsfixture.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

constexpr int kFrameBorder = 2;
constexpr int kTitle = 18;

// The framing manager's whole life: frames each mapped window (a border and a title bar above
// the client, no _NET_FRAME_EXTENTS), marks it with WM_STATE, and answers configure requests;
// each request it answers for a client is counted in _TEST_REQUESTS on that client. One that
// does not `obey` leaves its clients where they are, as tiling managers do.
[[noreturn]] void RunFramer(const std::string& display, bool obey) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) {
        _exit(1);
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto atom = [c](const char* name) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    const xcb_atom_t wmState = atom("WM_STATE");
    const xcb_atom_t requests = atom("_TEST_REQUESTS");
    const uint32_t redirect =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK,
                                                                  &redirect)) != nullptr) {
        _exit(1);
    }
    std::map<xcb_window_t, xcb_window_t> frameOf;
    std::map<xcb_window_t, uint32_t> answered;

    auto gravityOf = [c](xcb_window_t w) {
        xcb_size_hints_t hints{};
        if (xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, w), &hints,
                                                nullptr) != 0 &&
            (hints.flags & XCB_ICCCM_SIZE_HINT_P_WIN_GRAVITY) != 0) {
            return static_cast<int>(hints.win_gravity);
        }
        return static_cast<int>(XCB_GRAVITY_NORTH_WEST);
    };
    // The frame's outer corner for a client of `gravity` asked to (x, y) at width x height.
    auto frameCorner = [](int gravity, int x, int y, int width, int height) {
        const int fw = width + 2 * kFrameBorder;
        const int fh = height + kTitle + 2 * kFrameBorder;
        if (gravity == XCB_GRAVITY_STATIC) {
            return std::pair{x - kFrameBorder, y - kTitle - kFrameBorder};
        }
        if (gravity == XCB_GRAVITY_NORTH_WEST) {
            // The corner taken as the frame's inside, not its outer corner.
            return std::pair{x - kFrameBorder, y - kFrameBorder};
        }
        int fx = x;
        int fy = y;
        if (gravity == XCB_GRAVITY_NORTH || gravity == XCB_GRAVITY_CENTER ||
            gravity == XCB_GRAVITY_SOUTH) {
            fx = x + width / 2 - fw / 2;
        } else if (gravity == XCB_GRAVITY_NORTH_EAST || gravity == XCB_GRAVITY_EAST ||
                   gravity == XCB_GRAVITY_SOUTH_EAST) {
            fx = x + width - fw;
        }
        if (gravity == XCB_GRAVITY_WEST || gravity == XCB_GRAVITY_CENTER ||
            gravity == XCB_GRAVITY_EAST) {
            fy = y + height / 2 - fh / 2;
        } else if (gravity == XCB_GRAVITY_SOUTH_WEST || gravity == XCB_GRAVITY_SOUTH ||
                   gravity == XCB_GRAVITY_SOUTH_EAST) {
            fy = y + height - fh;
        }
        return std::pair{fx, fy};
    };

    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const int type = e->response_type & 0x7f;
        if (type == XCB_MAP_REQUEST) {
            const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(e)->window;
            Reply<xcb_get_geometry_reply_t> g(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            if (g && frameOf.count(w) == 0) {
                const xcb_window_t frame = xcb_generate_id(c);
                const uint32_t values[] = {0x808080, redirect};
                xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, root,
                                  static_cast<int16_t>(g->x - kFrameBorder),
                                  static_cast<int16_t>(g->y - kTitle - kFrameBorder), g->width,
                                  static_cast<uint16_t>(g->height + kTitle), kFrameBorder,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                  XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
                const uint32_t noBorder = 0;
                xcb_configure_window(c, w, XCB_CONFIG_WINDOW_BORDER_WIDTH, &noBorder);
                xcb_reparent_window(c, w, frame, 0, kTitle);
                const uint32_t state[] = {XCB_ICCCM_WM_STATE_NORMAL, XCB_NONE};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, state);
                xcb_map_window(c, w);
                xcb_map_window(c, frame);
                frameOf[w] = frame;
            } else {
                xcb_map_window(c, w);
            }
        } else if (type == XCB_CONFIGURE_REQUEST) {
            const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
            const auto frame = frameOf.find(r->window);
            if (frame == frameOf.end()) {
                std::vector<uint32_t> values;
                for (const auto& [bit, value] :
                     {std::pair<uint16_t, int>{XCB_CONFIG_WINDOW_X, r->x},
                      {XCB_CONFIG_WINDOW_Y, r->y},
                      {XCB_CONFIG_WINDOW_WIDTH, r->width},
                      {XCB_CONFIG_WINDOW_HEIGHT, r->height}}) {
                    if ((r->value_mask & bit) != 0) {
                        values.push_back(static_cast<uint32_t>(value));
                    }
                }
                xcb_configure_window(
                    c, r->window,
                    r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT),
                    values.data());
            } else if (obey) {
                const auto [fx, fy] =
                    frameCorner(gravityOf(r->window), r->x, r->y, r->width, r->height);
                const uint32_t outer[] = {static_cast<uint32_t>(fx), static_cast<uint32_t>(fy),
                                          r->width, static_cast<uint32_t>(r->height + kTitle)};
                xcb_configure_window(c, frame->second,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     outer);
                const uint32_t size[] = {r->width, r->height};
                xcb_configure_window(c, r->window,
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                const uint32_t count = ++answered[r->window];
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->window, requests,
                                    XCB_ATOM_CARDINAL, 32, 1, &count);
            }
        }
        std::free(e);
        xcb_flush(c);
    }
    _exit(0);
}

// The framing manager, running while this object lives.
class Framer {
  public:
    explicit Framer(XServer& x, bool obey = true) : x_(x) {
        pid_ = fork();
        if (pid_ == 0) {
            RunFramer(x.Display(), obey);
        }
    }
    ~Framer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Framer(const Framer&) = delete;
    Framer& operator=(const Framer&) = delete;

    // Whether it holds the root's redirect.
    bool Running() {
        return pid_ > 0 && x_.WaitFor([&] { return x_.ManagerHoldsRoot(); });
    }

    // The configure requests it answered for a client.
    uint32_t Requests(xcb_window_t w) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            x_.Connection(),
            xcb_get_property(x_.Connection(), 0, w, x_.Atom("_TEST_REQUESTS"), XCB_ATOM_CARDINAL, 0,
                             1),
            nullptr));
        if (!r || xcb_get_property_value_length(r.get()) != 4) {
            return 0;
        }
        return *static_cast<uint32_t*>(xcb_get_property_value(r.get()));
    }

  private:
    XServer& x_;
    pid_t pid_ = -1;
};

void SetGravity(XServer& x, xcb_window_t w, int gravity) {
    xcb_size_hints_t hints{};
    xcb_icccm_get_wm_normal_hints_reply(
        x.Connection(), xcb_icccm_get_wm_normal_hints(x.Connection(), w), &hints, nullptr);
    xcb_icccm_size_hints_set_win_gravity(&hints, static_cast<xcb_gravity_t>(gravity));
    xcb_icccm_set_wm_normal_hints(x.Connection(), w, &hints);
    x.Sync();
}

void Census(XcbWindowSystem& ws) {
    ws.EnumWindows([](WindowHandle) { return true; });
}

TEST(Gravity, WindowsOfEveryGravityComeBackToThePixelAndTheOffsetIsLearntOnce) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    Framer framer(x);
    ASSERT_TRUE(framer.Running());

    struct Case {
        const char* title;
        int gravity;
        Geometry at;
    };
    const Case cases[] = {
        {"North-west", XCB_GRAVITY_NORTH_WEST, {40, 60, 160, 100}},
        {"North-west too", XCB_GRAVITY_NORTH_WEST, {260, 60, 120, 90}},
        {"Static", XCB_GRAVITY_STATIC, {40, 260, 150, 80}},
        {"Static too", XCB_GRAVITY_STATIC, {260, 260, 140, 70}},
        {"South-east", XCB_GRAVITY_SOUTH_EAST, {440, 300, 130, 110}},
        {"Centre", XCB_GRAVITY_CENTER, {440, 60, 121, 91}},
    };
    struct Client {
        const char* title;
        xcb_window_t window;
        std::optional<Geometry> home;
    };
    std::vector<Client> clients;
    for (const Case& k : cases) {
        const xcb_window_t w = x.CreateClient(k.at, k.title);
        ASSERT_NE(w, 0u) << x.Problem();
        SetGravity(x, w, k.gravity);
        clients.push_back(Client{k.title, w, std::nullopt});
    }
    x.Settle();
    for (Client& k : clients) {
        k.home = x.AbsoluteGeometry(k.window);
        ASSERT_TRUE(k.home) << k.title;
    }

    auto ws = std::make_unique<XcbWindowSystem>(x.Display().c_str());
    ws->SetStrictErrors(true);
    // Away and back three times, a whole switch at a time, each move from where the census
    // last saw the window: a corner misread would drift a window by its frame each trip.
    constexpr int kTrips = 3;
    for (int trip = 0; trip < 2 * kTrips; ++trip) {
        const int dx = trip % 2 == 0 ? -2000 : 2000;
        Census(*ws);
        std::vector<Rect> targets;
        for (const Client& k : clients) {
            const Rect r = RectOf(*ws, k.window);
            targets.push_back(Rect{r.left + dx, r.top, r.right + dx, r.bottom});
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const Rect& t = targets[i];
            ws->MoveWindow(clients[i].window, t.left, t.top, t.right - t.left, t.bottom - t.top,
                           true);
        }
        ws->Flush();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            EXPECT_TRUE(x.WaitFor([&] { return RectOf(*ws, clients[i].window) == targets[i]; },
                                  std::chrono::seconds(3)))
                << clients[i].title << " on trip " << trip;
        }
    }
    uint32_t requests = 0;
    for (const Client& k : clients) {
        EXPECT_EQ(x.AbsoluteGeometry(k.window), k.home) << k.title;
        requests += framer.Requests(k.window);
    }
    // One request per move, and one more: the north-west window that showed the offset, put
    // right once.
    EXPECT_EQ(requests, 2 * kTrips * clients.size() + 1);
}

// A manager that keeps every window where it is makes the first switch wait for one measured
// window, not for one of each kind, and no later switch waits at all.
TEST(Gravity, AManagerThatMovesNothingIsMeasuredOnce) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    Framer framer(x, false);
    ASSERT_TRUE(framer.Running());
    std::vector<xcb_window_t> windows;
    for (const int gravity : {XCB_GRAVITY_NORTH_WEST, XCB_GRAVITY_NORTH_WEST, XCB_GRAVITY_STATIC,
                              XCB_GRAVITY_STATIC, XCB_GRAVITY_SOUTH_EAST}) {
        windows.push_back(
            x.CreateClient({40 + 100 * static_cast<int>(windows.size()), 60, 90, 80}, "Kept"));
        ASSERT_NE(windows.back(), 0u) << x.Problem();
        SetGravity(x, windows.back(), gravity);
    }
    x.Settle();
    auto ws = std::make_unique<XcbWindowSystem>(x.Display().c_str());
    ws->SetStrictErrors(true);
    auto timedSwitch = [&](int dx) {
        Census(*ws);
        const auto start = std::chrono::steady_clock::now();
        for (const xcb_window_t w : windows) {
            const Rect r = RectOf(*ws, w);
            ws->MoveWindow(w, r.left + dx, r.top, r.right - r.left, r.bottom - r.top, true);
        }
        ws->Flush();
        return std::chrono::steady_clock::now() - start;
    };
    // One window's wait is 1.5 s at most; one for each kind would be three times as long.
    EXPECT_LT(timedSwitch(-2000), std::chrono::milliseconds(2500));
    EXPECT_LT(timedSwitch(-2000), std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace tav::test
