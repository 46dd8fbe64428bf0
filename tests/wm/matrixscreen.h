// What the window-manager matrix sees of the display: the client found by its title, frames,
// stacking, pictures of the display, and the small geometry helpers the checks share.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "engine/winsys/xcb/xcbreply.h"
#include "tests/support/pagerbuttons.h"
#include "tests/wm/managers.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The pager's own size (its buttons' centres are in tests/support/pagerbuttons.h).
inline constexpr int kPagerWidth = 112;
inline constexpr int kPagerHeight = 132;
// How far past a window's frame a compositing manager draws its shadow.
inline constexpr int kShadow = 24;

inline std::string Describe(const Geometry& g) {
    std::ostringstream s;
    s << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
    return s.str();
}

// The last lines of a log file, for a failure message.
inline std::string Tail(const std::string& path, std::size_t lines = 20) {
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
        all.push_back(line);
    }
    std::string out;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) {
        out += "    " + all[i] + "\n";
    }
    return out;
}

inline Geometry Intersect(const Geometry& a, const Geometry& b) {
    const int l = std::max(a.x, b.x);
    const int t = std::max(a.y, b.y);
    const int r = std::min(a.x + a.width, b.x + b.width);
    const int bt = std::min(a.y + a.height, b.y + b.height);
    return r > l && bt > t ? Geometry{l, t, r - l, bt - t} : Geometry{};
}

// Two 0xRRGGBB pixels within a few steps of each other in every channel: a gradient that a
// compositing manager paints again comes out dithered a little differently each time.
inline bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 8 || d < -8) {
            return false;
        }
    }
    return true;
}

inline bool Inside(int x, int y, const Geometry& g) {
    return x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height;
}

// One client program of the mix and the windows it opens, by title.
struct ClientProgram {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::vector<std::string> titles;
};

inline constexpr const char* kTkScript =
    "wm title . TkMain\n"
    "wm geometry . 320x200+80+520\n"
    "label .l -text {Tk main window}\n"
    "pack .l -expand 1 -fill both\n"
    "toplevel .d\n"
    "wm title .d TkDialog\n"
    "wm transient .d .\n"
    "wm geometry .d 220x120+140+580\n"
    "label .d.l -text {a transient dialog}\n"
    "pack .d.l -expand 1 -fill both\n";

// What is seen of the display, through the fixture's connection.
class Screen {
  public:
    explicit Screen(XServer& x) : x_(x), c_(x.Connection()) {}

    // The client window titled exactly `title` (WM_NAME or _NET_WM_NAME), searched in the
    // root's children and in frames down to three levels; 0 when there is none.
    xcb_window_t FindByTitle(const std::string& title) {
        const xcb_atom_t netName = x_.Atom("_NET_WM_NAME");
        xcb_window_t found = 0;
        std::function<void(xcb_window_t, int)> walk = [&](xcb_window_t parent, int depth) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr));
            if (!tree) {
                return;
            }
            const xcb_window_t* kids = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && found == 0; ++i) {
                for (xcb_atom_t atom : {xcb_atom_t{XCB_ATOM_WM_NAME}, netName}) {
                    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                        c_,
                        xcb_get_property(c_, 0, kids[i], atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                        nullptr));
                    if (r && r->format == 8 &&
                        std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                                    static_cast<std::size_t>(
                                        xcb_get_property_value_length(r.get()))) == title) {
                        found = kids[i];
                    }
                }
                if (found == 0 && depth < 3) {
                    walk(kids[i], depth + 1);
                }
            }
        };
        walk(x_.Root(), 0);
        return found;
    }

    // The child of the root that holds `window` (its frame, or the window itself).
    xcb_window_t TopLevel(xcb_window_t window) { return TopLevelOf(x_, window); }

    // The window that has the keyboard focus, 0 for none.
    xcb_window_t Focus() {
        Reply<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        return f && f->focus != XCB_INPUT_FOCUS_POINTER_ROOT ? f->focus : 0;
    }

    // The outer rectangle of a child of the root, border included.
    std::optional<Geometry> Outer(xcb_window_t window) {
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        if (!g) {
            return std::nullopt;
        }
        return Geometry{g->x, g->y, g->width + 2 * g->border_width,
                        g->height + 2 * g->border_width};
    }

    // The root's children bottom to top.
    std::vector<xcb_window_t> Stacking() {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, x_.Root()), nullptr));
        if (!tree) {
            return {};
        }
        const xcb_window_t* kids = xcb_query_tree_children(tree.get());
        return {kids, kids + xcb_query_tree_children_length(tree.get())};
    }

    // Whether the children of the root `upper` and `lower` are both stacked, `upper` above.
    bool Above(xcb_window_t upper, xcb_window_t lower) {
        const auto order = Stacking();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }

    // The window's WM_TRANSIENT_FOR; 0 when it is no dialog.
    xcb_window_t TransientFor(xcb_window_t window) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) {
            return 0;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    }

    // A WINDOW of the root (_NET_ACTIVE_WINDOW, say); 0 when it is not set.
    xcb_window_t RootWindow(const std::string& name) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, x_.Root(), x_.Atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) {
            return 0;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    }

    // A CARDINAL of the root (_NET_NUMBER_OF_DESKTOPS, say); nullopt when it is not set.
    std::optional<uint32_t> RootCardinal(const std::string& name) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, x_.Root(), x_.Atom(name), XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) {
            return std::nullopt;
        }
        return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    }

    // A CARDINAL of a window (_NET_WM_DESKTOP, say); nullopt when it is not set.
    std::optional<uint32_t> WindowCardinal(xcb_window_t window, const std::string& name) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, x_.Atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) {
            return std::nullopt;
        }
        return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    }

    // Whether the root holds the property at all.
    bool RootHas(const std::string& name) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, x_.Root(), x_.Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr));
        return r && r->type != XCB_ATOM_NONE;
    }

    bool Supported(const std::string& atomName) {
        const xcb_atom_t atom = x_.Atom(atomName);
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_,
            xcb_get_property(c_, 0, x_.Root(), x_.Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
            nullptr));
        if (!r || r->format != 32) {
            return false;
        }
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        return std::find(v, v + xcb_get_property_value_length(r.get()) / 4, atom) !=
               v + xcb_get_property_value_length(r.get()) / 4;
    }

    bool Maximized(xcb_window_t window) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, x_.Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
            nullptr));
        if (!r || r->format != 32) {
            return false;
        }
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        const int n = xcb_get_property_value_length(r.get()) / 4;
        const xcb_atom_t vert = x_.Atom("_NET_WM_STATE_MAXIMIZED_VERT");
        const xcb_atom_t horz = x_.Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        return std::find(v, v + n, vert) != v + n && std::find(v, v + n, horz) != v + n;
    }

    // A client message to the root, as a pager or a taskbar sends it (source 2).
    void SendToRoot(xcb_window_t window, const std::string& type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = x_.Atom(type);
        for (int i = 0; i < 5; ++i) {
            e.data.data32[i] = data[static_cast<std::size_t>(i)];
        }
        xcb_send_event(c_, 0, x_.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        x_.Sync();
    }

    void Maximize(xcb_window_t window) {
        SendToRoot(window, "_NET_WM_STATE",
                   {1, x_.Atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                    x_.Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0});
    }

    // Raises a window the ways a user's click does: the manager's activation where it offers
    // one, and a stacking request on the client.
    void Raise(xcb_window_t window) {
        if (Supported("_NET_ACTIVE_WINDOW")) {
            SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
        }
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x_.Sync();
    }

    // The whole display as 0xRRGGBB pixels, row by row.
    std::vector<uint32_t> Picture() {
        Reply<xcb_get_image_reply_t> img(
            xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, x_.Root(), 0, 0,
                                              static_cast<uint16_t>(x_.Width()),
                                              static_cast<uint16_t>(x_.Height()), ~0u),
                                nullptr));
        std::vector<uint32_t> pixels;
        const int size = x_.Width() * x_.Height();
        if (!img || xcb_get_image_data_length(img.get()) < size * 4) {
            return pixels;
        }
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img.get()));
        pixels.assign(data, data + size);
        for (uint32_t& p : pixels) {
            p &= 0xFFFFFF;
        }
        return pixels;
    }

  private:
    XServer& x_;
    xcb_connection_t* c_;
};

}  // namespace tav::test
