// The xcb backend's census of real windows on a private Xvfb: the classes of their places, the
// order of enumeration, titles, visibility, and what a census keeps of what it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/census.h"
#include "engine/errors.h"
#include "engine/lines.h"
#include "tests/x11/windowsfixture.h"

namespace tav::test {
namespace {

struct Placed {
    Rect rect;
    char cls;
};

void ExpectClasses(WindowManager wm, int width, int height, const std::vector<Placed>& places) {
    XServer x(width, height, wm);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    auto ws = Backend(x);
    std::vector<xcb_window_t> windows;
    for (std::size_t i = 0; i < places.size(); ++i) {
        windows.push_back(x.CreateClient({10, 10, 100, 80}, "Window " + std::to_string(i)));
        ASSERT_NE(windows.back(), 0u) << x.Problem();
    }
    // Not counted: no title, hidden.
    const xcb_window_t untitled = x.CreateClient({10, 10, 100, 80}, "");
    const xcb_window_t hidden = x.CreateClient({10, 10, 100, 80}, "Hidden");
    xcb_unmap_window(x.Connection(), hidden);
    x.Settle();

    EXPECT_EQ(Enumerated(*ws).size(), places.size() + (wm == WindowManager::None ? 2u : 1u));
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_TRUE(MoveAndWait(x, *ws, windows[i], places[i].rect))
            << Show(places[i].rect) << " got " << Show(RectOf(*ws, windows[i]));
    }
    TextList titles;
    TextList entries;
    TakeCensus(*ws, titles, entries);
    ASSERT_EQ(entries.Count(), static_cast<int>(places.size()));
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Rect& r = places[i].rect;
        const std::string expected =
            std::string(1, places[i].cls) + "," + std::to_string(windows[i]) + "@" + Show(r) + ",";
        bool found = false;
        for (int k = 0; k < entries.Count(); ++k) {
            found = found || entries.Get(k) == expected;
        }
        EXPECT_TRUE(found) << "no entry " << expected;
    }
    for (int k = 0; k < entries.Count(); ++k) {
        for (const xcb_window_t skipped : {untitled, hidden}) {
            EXPECT_EQ(entries.Get(k).find("," + std::to_string(skipped) + "@"), std::string::npos)
                << entries.Get(k);
        }
    }
}

TEST(Census, ClassesAt640x480UnderFluxbox) {
    ExpectClasses(WindowManager::Fluxbox, 640, 480,
                  {
                      {{100, 50, 500, 400}, '5'},
                      {{-900, -950, -500, -600}, '1'},
                      {{1100, 50, 1500, 400}, '6'},
                      {{100, 1050, 500, 1400}, '8'},
                      {{-4, -4, 644, 484}, '5'},
                      {{100, -20, 500, 400}, '5'},
                      {{-3900, 50, -3500, 400}, 'x'},
                      {{-3800, 50, -2900, 400}, '4'},
                      // Taller than 24 rows: a frame's title bar alone is about that high.
                      {{3000, 3000, 3160, 3124}, 'm'},
                  });
}

// At 1920 by 1080 every distance is twice as large (the unit is 2000).
TEST(Census, ClassesWithTheScaledUnitAt1920x1080) {
    ExpectClasses(WindowManager::None, 1920, 1080,
                  {
                      {{100, 50, 500, 400}, '5'},
                      {{2100, 50, 2500, 400}, '6'},
                      {{100, 2050, 500, 2400}, '8'},
                      {{-1900, -1950, -1500, -1600}, '1'},
                      {{-7900, 50, -7500, 400}, 'x'},
                      {{-6800, 50, -5900, 400}, '4'},
                      {{6000, 6000, 6160, 6024}, 'm'},
                      {{3000, 3000, 3160, 3024}, '9'},
                  });
}

class OrderTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(OrderTest, TopmostFirstWithoutShellAndOverrideRedirectWindows) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t a = x.CreateClient({10, 10, 100, 80}, "A");
    const xcb_window_t b = x.CreateClient({30, 30, 100, 80}, "B");
    const xcb_window_t c = x.CreateClient({50, 50, 100, 80}, "C");
    const xcb_window_t dock = x.CreateClient({0, 440, 640, 40}, "Panel", WindowType::Dock);
    const xcb_window_t desk = x.CreateClient({0, 0, 640, 480}, "Desktop", WindowType::Desktop);
    const xcb_window_t menu = x.CreateOverrideRedirect({5, 5, 50, 50}, "Menu");
    ASSERT_TRUE(a && b && c && dock && desk && menu) << x.Problem();
    // Without a manager, raise A above the others; a manager stacks each new window on top
    // (a pager's restack requests are honoured differently from manager to manager).
    std::vector<WindowHandle> expected = {c, b, a};
    if (GetParam() == WindowManager::None) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.Connection(), a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        expected = {a, c, b};
    }
    auto ws = Backend(x);
    std::vector<WindowHandle> order;
    x.WaitFor([&] {
        order = Enumerated(*ws);
        return order == expected;
    });
    EXPECT_EQ(order, expected) << WindowManagerName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Managers, OrderTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fluxbox,
                                           WindowManager::Jwm, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

TEST(Titles, Utf8LatinAndCut) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    std::string long200;
    for (int i = 0; i < 200; ++i) {
        long200 += "\xc3\xa9";  // é, two bytes each
    }
    const std::string utf8 =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x80\x93 \xe6\x9d\xb1\xe4\xba\xac";
    const xcb_window_t w1 = x.CreateClient({10, 10, 100, 80}, utf8);
    const xcb_window_t w2 = x.CreateClient({10, 10, 100, 80}, long200);
    const xcb_window_t w3 = x.CreateClient({10, 10, 100, 80}, "");
    // Only WM_NAME, Latin-1: "Caf\xe9".
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, w3, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 4, "Caf\xe9");
    const xcb_window_t w4 = x.CreateClient({10, 10, 100, 80}, "");
    x.Sync();
    auto ws = Backend(x);

    struct Case {
        xcb_window_t window;
        std::string title;
        int length;
    };
    std::string cut;
    for (int i = 0; i < 132; ++i) {
        cut += "\xc3\xa9";
    }
    const Case cases[] = {
        {w1, utf8, 10},
        {w2, cut, 132},
        {w3, "Caf\xc3\xa9", 4},
        {w4, "", 0},
    };
    // Both during a census (from the prefetched answers) and on their own.
    std::vector<std::pair<xcb_window_t, std::string>> seen;
    ws->EnumWindows([&](WindowHandle w) {
        std::string t;
        ws->GetWindowText(w, t, 133);
        seen.emplace_back(w, t);
        return true;
    });
    for (const Case& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(ws->GetWindowText(c.window, text, 133), c.length) << c.title;
        EXPECT_EQ(text, c.title);
        bool inCensus = false;
        for (const auto& [w, t] : seen) {
            if (w == c.window) {
                inCensus = true;
                EXPECT_EQ(t, c.title);
            }
        }
        EXPECT_TRUE(inCensus);
    }
    // A larger buffer reads more of a long title than the census prefetched.
    std::string text;
    EXPECT_EQ(ws->GetWindowText(w2, text, 300), 200);
}

TEST(Visibility, HiddenIconifiedAndOtherDesktop) {
    XServer x(640, 480, WindowManager::Fluxbox);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t shown = x.CreateClient({10, 10, 100, 80}, "Shown");
    const xcb_window_t icon = x.CreateClient({10, 10, 100, 80}, "Iconified");
    const xcb_window_t away = x.CreateClient({10, 10, 100, 80}, "Elsewhere");
    ASSERT_TRUE(shown && icon && away) << x.Problem();
    auto send = [&](xcb_window_t w, const char* type, uint32_t d0) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = x.Atom(type);
        e.data.data32[0] = d0;
        e.data.data32[1] = 2;
        xcb_send_event(x.Connection(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    };
    send(icon, "WM_CHANGE_STATE", 3);
    send(away, "_NET_WM_DESKTOP", 1);
    auto ws = Backend(x);
    EXPECT_TRUE(x.WaitFor([&] {
        return ws->IsWindowVisible(shown) && !ws->IsWindowVisible(icon) &&
               !ws->IsWindowVisible(away);
    })) << ws->IsWindowVisible(shown)
        << ws->IsWindowVisible(icon) << ws->IsWindowVisible(away);
    // Minimized is told apart from merely hidden: the pager still brings those home at close.
    EXPECT_TRUE(ws->IsIconic(icon));
    EXPECT_FALSE(ws->IsIconic(shown));
    EXPECT_FALSE(ws->IsIconic(0x7fffffff));  // no such window
    // Inside an enumeration the answers come from one batch for every window; the same ones
    // as one at a time (the manager may call a window on another desk iconic too).
    std::vector<std::pair<WindowHandle, bool>> during;
    ws->EnumWindows([&](WindowHandle w) {
        during.emplace_back(w, ws->IsIconic(w));
        return true;
    });
    std::vector<std::pair<WindowHandle, bool>> single;
    for (const auto& [w, ignored] : during) {
        single.emplace_back(w, ws->IsIconic(w));
    }
    EXPECT_EQ(during.size(), 3u);
    EXPECT_EQ(during, single);
    EXPECT_NE(std::find(during.begin(), during.end(), std::make_pair(WindowHandle{icon}, true)),
              during.end());
}

// A census that ends early by an error (a full list) leaves nothing behind: later questions
// are answered by the server, not by what that census had read.
TEST(Census, AFullListLeavesNoStaleAnswers) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    const xcb_window_t moved = x.CreateClient({10, 10, 100, 80}, "Moved");
    const xcb_window_t hidden = x.CreateClient({200, 10, 100, 80}, "Hidden");
    ASSERT_NE(moved, 0u);
    ASSERT_NE(hidden, 0u);
    auto ws = Backend(x);

    TextList titles;
    TextList entries;
    entries.SetCapacity(1);
    EXPECT_THROW(TakeCensus(*ws, titles, entries), ListError);
    ASSERT_EQ(entries.Count(), 1);

    const uint32_t place[] = {300, 200};
    xcb_configure_window(x.Connection(), moved, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_unmap_window(x.Connection(), hidden);
    ASSERT_TRUE(x.WaitFor([&] { return !x.Viewable(hidden); }));

    EXPECT_EQ(RectOf(*ws, moved), (Rect{300, 200, 400, 280}));
    EXPECT_FALSE(ws->IsWindowVisible(hidden));
    // The next census starts afresh and counts the one window still shown.
    TextList moreTitles;
    TextList moreEntries;
    TakeCensus(*ws, moreTitles, moreEntries);
    EXPECT_EQ(moreTitles.Count(), 1);
}

// A census keeps what it read of each window's properties until the window reports a change:
// a census right after another client's change (the server has carried it out, its event may
// not have been read yet) finds what the server holds.
TEST(Census, KeptPropertiesGiveWayToEachChange) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    xcb_connection_t* c = x.Connection();
    const xcb_window_t w = x.CreateClient({10, 10, 100, 80}, "Named");
    const xcb_window_t old = x.CreateClient({200, 10, 100, 80}, "");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 3,
                        "Old");
    x.Sync();
    ASSERT_TRUE(w && old) << x.Problem();
    auto ws = Backend(x);
    struct Seen {
        std::string title;
        Rect rect;
    };
    auto census = [&] {
        std::map<WindowHandle, Seen> seen;
        ws->EnumWindows([&](WindowHandle h) {
            Seen s;
            ws->GetWindowText(h, s.title, 133);
            ws->GetWindowRect(h, s.rect);
            seen[h] = s;
            return true;
        });
        return seen;
    };
    auto set32 = [&](xcb_window_t on, const char* name, xcb_atom_t type, std::vector<uint32_t> v) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, x.Atom(name), type, 32,
                            static_cast<uint32_t>(v.size()), v.data());
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        xcb_window_t window;
        std::optional<Seen> expected;  // nullopt: not listed
    };
    const Case cases[] = {
        {"a new UTF-8 title", [&] { x.SetTitle(w, "Renamed"); }, w,
         Seen{"Renamed", {10, 10, 110, 90}}},
        {"a new Latin-1 name",
         [&] {
             xcb_change_property(c, XCB_PROP_MODE_REPLACE, old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                                 8, 4, "Caf\xe9");
         },
         old, Seen{"Caf\xc3\xa9", {200, 10, 300, 90}}},
        {"frame extents",
         [&] {
             set32(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {2, 3, 20, 4});
         },
         w, Seen{"Renamed", {8, -10, 113, 94}}},
        // Hidden as an icon is unmapped: a place on a window that lies shown is no pager's.
        {"a place recorded by a pager that hid it",
         [&] {
             xcb_unmap_window(c, old);
             set32(old, "_TAVRINTH_PLACE", XCB_ATOM_CARDINAL, {1500, 40, 100, 80, 1});
         },
         old, Seen{"Caf\xc3\xa9", {1500, 40, 1600, 120}}},
        {"the UTF-8 title gone",
         [&] {
             xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                 6, "Legacy");
             xcb_delete_property(c, w, x.Atom("_NET_WM_NAME"));
         },
         w, Seen{"Legacy", {8, -10, 113, 94}}},
        {"a dock now",
         [&] {
             set32(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {x.Atom("_NET_WM_WINDOW_TYPE_DOCK")});
         },
         w, std::nullopt},
    };
    census();
    census();  // the second from what the first kept
    for (const Case& k : cases) {
        k.change();
        x.Sync();
        const auto seen = census();
        const auto it = seen.find(k.window);
        if (!k.expected) {
            EXPECT_EQ(it, seen.end()) << k.what;
            continue;
        }
        ASSERT_NE(it, seen.end()) << k.what;
        EXPECT_EQ(it->second.title, k.expected->title) << k.what;
        EXPECT_EQ(it->second.rect, k.expected->rect)
            << k.what << ": " << Show(it->second.rect) << " for " << Show(k.expected->rect);
        EXPECT_EQ(census().at(k.window).title, k.expected->title) << k.what << ", kept";
    }
}

}  // namespace
}  // namespace tav::test
