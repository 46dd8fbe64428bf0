// The census measured three ways: the backend's, a minimal pipelined one and wmctrl -lG.
#include "bench/census.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/census.h"
#include "engine/lines.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"

namespace tav::bench {

namespace {

// Takes a copy, so sorting leaves the caller's samples alone. An even count gives the upper of the
// two middle values ({1, 2, 3, 4} gives 3), and no samples give 0, as for wmctrl without fvwm.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double TimeMs(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return Ms(start, Clock::now());
}

// The least a census must ask: the client list (the root's children without a manager), then
// name, frame extents, geometry, origin and attributes of every window, all requested before
// the first answer is read.
int MinimalCensus(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list, xcb_atom_t netName,
                  xcb_atom_t utf8, xcb_atom_t extents) {
    // The length is counted in 4-byte units, so one request fetches up to 1,048,576 window ids and
    // no second round trip is needed.
    auto* lr = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 1u << 20), nullptr);
    if (lr == nullptr) {
        return 0;
    }
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(lr));
    // The value length is in bytes, hence the division by 4. The ids are copied out because the
    // reply is freed next.
    std::vector<xcb_window_t> windows(v, v + xcb_get_property_value_length(lr) / 4);
    free(lr);
    // A property that is not set still gives a reply, with length 0, so a missing list leads here.
    if (windows.empty()) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (tree != nullptr) {
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            windows.assign(kids, kids + xcb_query_tree_children_length(tree));
            free(tree);
        }
    }
    struct Cookies {
        xcb_get_property_cookie_t name, extents;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies(windows.size());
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
        // Among the root's children there can be windows without a title; they must not enter the
        // count. Frame extents are fetched for their cost but not required, since unframed windows
        // may have none.
        const bool titled = a && xcb_get_property_value_length(a) > 0;
        counted += (titled && g && t && w && w->map_state == XCB_MAP_STATE_VIEWABLE) ? 1 : 0;
        // xcb hands over each reply to be freed by the caller; free accepts the null of a failed
        // one.
        free(a);
        free(b);
        free(g);
        free(t);
        free(w);
    }
    return counted;
}

}  // namespace

// Expects the desk's windows to be open already, since their number is what the counts are checked
// against. Both connections are made before the timing, so connecting is not part of the figures.
CensusFigures MeasureCensus(BenchDesktop& desk, int repeat) {
    test::XServer& x = desk.X();
    const int n = static_cast<int>(desk.Windows().size());
    tav::XcbWindowSystem ws(x.Display().c_str());
    xcb_connection_t* c = xcb_connect(x.Display().c_str(), nullptr);
    const xcb_atom_t list = x.Atom("_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t netName = x.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.Atom("UTF8_STRING");
    const xcb_atom_t extents = x.Atom("_NET_FRAME_EXTENTS");

    std::vector<double> ours, minimal, wmctrl;
    int entries = 0;
    int minimalCount = 0;
    // The two censuses alternate within one loop, so a change in machine load touches both alike.
    // The counts kept are those of the last round.
    for (int r = 0; r < repeat; ++r) {
        tav::TextList titles, lines;
        ours.push_back(TimeMs([&] { tav::TakeCensus(ws, titles, lines); }));
        entries = lines.Count();
        minimal.push_back(TimeMs(
            [&] { minimalCount = MinimalCensus(c, x.Root(), list, netName, utf8, extents); }));
    }
    bool ranWmctrl = true;
    // wmctrl lists only what a manager publishes.
    for (int r = 0; desk.Fvwm() && r < std::max(1, repeat / 3); ++r) {
        // Run stands left of the &&, so wmctrl is still started and timed after an earlier
        // failure, and one failure is enough to clear the flag.
        wmctrl.push_back(TimeMs([&] { ranWmctrl = desk.Run({"wmctrl", "-lG"}) && ranWmctrl; }));
    }
    xcb_disconnect(c);
    CensusFigures f;
    f.ours = Median(ours);
    f.minimal = Median(minimal);
    f.wmctrl = Median(wmctrl);
    // Without fvwm the wmctrl loop does not run and ranWmctrl keeps its initial true, so the
    // result rests on the two counts.
    f.ok = entries == n && minimalCount == n && ranWmctrl;
    if (!f.ok) {
        std::fprintf(stderr, "bench: census counted %d (minimal %d) of %d windows%s\n", entries,
                     minimalCount, n, ranWmctrl ? "" : "; wmctrl failed");
    }
    return f;
}

}  // namespace tav::bench
