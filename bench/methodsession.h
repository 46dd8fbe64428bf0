// One benchmark session of the comparison of ways of showing another screen: a fresh Xvfb
// with a manager and N windows in a layout, shown one way (the manager's own switch, the nine
// desktops or the hiding desktop), and the figures it takes. Used by bench/methods.cpp only.
#pragma once

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdesk.h"
#include "bench/moves.h"
#include "bench/pagerrun.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav::bench::methods {

using namespace std::chrono_literals;

inline constexpr auto kLandTimeout = 60s;
inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;
// The part of the display the benchmark's windows (frames included) cover, clear of the
// pager's corner: what the pictures of the display compare.
inline constexpr int kPictureWidth = 1700;
inline constexpr int kPictureHeight = 940;
// A switch has ended for the pictures once nothing changed for this long after the last window
// landed.
inline constexpr auto kStillAfter = 250ms;
inline constexpr int kNarrowWidth = 112;
inline constexpr int kListWidth = 464;
inline constexpr std::uint32_t kKeysymL = 0x006c;

// The managers this comparison knows how to start: both publish EWMH desktops.
inline std::optional<std::vector<std::string>> ManagerCommand(const std::string& name) {
    if (name == "openbox") {
        return std::vector<std::string>{"openbox", "--sm-disable"};
    }
    if (name == "xfwm4") {
        return std::vector<std::string>{"dbus-run-session", "--", "xfwm4", "--sm-client-disable"};
    }
    if (name == "metacity") {
        return std::vector<std::string>{"dbus-run-session", "--", "metacity"};
    }
    if (name == "marco") {
        return std::vector<std::string>{"dbus-run-session", "--", "marco"};
    }
    return std::nullopt;
}

struct Options {
    std::vector<std::string> managers = {"openbox", "xfwm4"};
    std::vector<int> counts = {100, 1000};
    std::vector<std::string> ways = {"wmctrl", "desktops", "desktop"};
    std::vector<std::string> layouts = {"spread", "all"};
    int rounds = 3;
    int switches = 3;
    std::string program;
};

// Where the windows start: all of them at home (a switch away takes every one off the display),
// or spread over the nine screens, window i on screen i % 9 + 1 (a switch from 5 to 6 takes
// one screen's windows out and brings the next one's in).
enum class Layout { AllHome, Spread };

inline const char* Name(Layout l) {
    return l == Layout::AllHome ? "all leave" : "one screen out, the next in";
}

struct Figures {
    std::vector<double> away, back;
    std::vector<int> statesAway, statesBack;
    std::vector<double> listWide, listPainted;
    // From the pager's window until the manager has every window on home's desktop.
    std::vector<double> started;
    bool ok = true;
};

inline void Append(Figures& into, const Figures& from) {
    auto add = [](auto& a, const auto& b) { a.insert(a.end(), b.begin(), b.end()); };
    add(into.away, from.away);
    add(into.back, from.back);
    add(into.statesAway, from.statesAway);
    add(into.statesBack, from.statesBack);
    add(into.listWide, from.listWide);
    add(into.listPainted, from.listPainted);
    add(into.started, from.started);
    into.ok = into.ok && from.ok;
}

// Pictures of the display's window part from a connection of their own; Changes counts how
// often consecutive pictures differ.
class Pictures {
  public:
    explicit Pictures(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Pictures() { xcb_disconnect(c_); }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Takes a picture; true when it differs from the one before.
    bool Take() {
        Reply<xcb_get_image_reply_t> r(
            xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0,
                                              kPictureWidth, kPictureHeight, ~0u),
                                nullptr));
        if (!r) {
            return false;
        }
        const auto* data = xcb_get_image_data(r.get());
        const auto length = static_cast<std::size_t>(xcb_get_image_data_length(r.get()));
        const bool changed = last_.size() != length || std::memcmp(last_.data(), data, length) != 0;
        last_.assign(data, data + length);
        return changed;
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::vector<std::uint8_t> last_;
};

// One desktop of one manager with N windows in a layout, shown one way.
class Session {
  public:
    Session(const Options& o, const std::string& manager, int n, Layout layout,
            const std::string& way)
        : o_(o), n_(n), layout_(layout), way_(way), desk_(kWidth, kHeight, false) {
        ok_ = desk_.Ready() && desk_.StartManager(*ManagerCommand(manager));
        if (!ok_) {
            std::fprintf(stderr, "bench: %s: %s\n", manager.c_str(), desk_.Problem().c_str());
        }
        // openbox drops what it is asked (a map, a number of desktops) for a while after it
        // has announced itself.
        std::this_thread::sleep_for(3s);
    }

    bool Ready() const { return ok_; }

    Figures Measure() {
        Figures f;
        f.ok = way_ == "wmctrl" ? PrepareOwn() : PreparePager();
        if (!f.ok) {
            return f;
        }
        if (started_ > 0) {
            f.started.push_back(started_);
        }
        LandingWatch watch(desk_.X().Display(), desk_.X().Root());
        watch.Follow(Watched());
        // One untimed pair first: a first switch may measure the manager.
        Switch(watch, true, nullptr, nullptr);
        Switch(watch, false, nullptr, nullptr);
        for (int i = 0; i < o_.switches; ++i) {
            f.ok = Switch(watch, true, &f.away, nullptr) && f.ok;
            f.ok = Switch(watch, false, &f.back, nullptr) && f.ok;
        }
        Pictures pictures(desk_.X().Display());
        int states = 0;
        f.ok = Switch(watch, true, nullptr, &pictures, &states) && f.ok;
        f.statesAway.push_back(states);
        f.ok = Switch(watch, false, nullptr, &pictures, &states) && f.ok;
        f.statesBack.push_back(states);
        if (pager_ && layout_ == Layout::AllHome) {
            MeasureList(f);
        }
        if (pager_) {
            f.ok = pager_->Stop() && f.ok;
        }
        return f;
    }

  private:
    // Screen of window i in the spread layout.
    static int ScreenOf(std::size_t i) { return static_cast<int>(i % 9) + 1; }

    // The screens a switch leaves and reaches.
    int AwayScreen() const { return layout_ == Layout::AllHome ? 3 : 6; }

    void SendRoot(xcb_window_t window, const char* type, std::initializer_list<std::uint32_t> d) {
        test::XServer& x = desk_.X();
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = x.Atom(type);
        std::size_t k = 0;
        for (const std::uint32_t v : d) {
            e.data.data32[k++] = v;
        }
        xcb_send_event(x.Connection(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    }

    std::optional<std::uint32_t> Root(const char* name) {
        test::XServer& x = desk_.X();
        xcb_connection_t* c = x.Connection();
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.Root(), x.Atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || xcb_get_property_value_length(r.get()) != 4) {
            return std::nullopt;
        }
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    }

    void Open(int n) {
        if (n <= 0) {
            return;
        }
        if (!desk_.OpenWindows(n)) {
            std::fprintf(stderr, "bench: %s\n", desk_.Problem().c_str());
            ok_ = false;
            return;
        }
        for (const BenchWindow& w : desk_.Windows()) {
            windows_.push_back(w);
        }
    }

    // The manager's own switch: nine desktops, desktop 4 shown, the windows on desktop 4 or
    // spread over the nine.
    bool PrepareOwn() {
        test::XServer& x = desk_.X();
        // A manager still starting up may drop the request: asked again until it holds.
        if (!x.WaitFor(
                [&] {
                    desk_.Run({"wmctrl", "-n", "9"});
                    return x.WaitFor([&] { return Root("_NET_NUMBER_OF_DESKTOPS") == 9u; }, 300ms);
                },
                10s)) {
            std::fprintf(stderr, "bench: the manager did not take nine desktops\n");
            return false;
        }
        desk_.Run({"wmctrl", "-s", "4"});
        x.WaitFor([&] { return Root("_NET_CURRENT_DESKTOP") == 4u; }, 5s);
        Open(n_);
        if (layout_ == Layout::Spread) {
            for (std::size_t i = 0; i < windows_.size(); ++i) {
                SendRoot(windows_[i].client, "_NET_WM_DESKTOP",
                         {static_cast<std::uint32_t>(ScreenOf(i) - 1), 2});
            }
            x.Sync();
            std::this_thread::sleep_for(1s);
            x.Settle();
        }
        return ok_;
    }

    // The program, forced to the way; spread windows are opened while their screen is shown.
    bool PreparePager() {
        const std::vector<std::string> wrapper = {"env", "TAVRINTH_HIDE=" + way_};
        if (layout_ == Layout::AllHome) {
            Open(n_);
        }
        pager_ = std::make_unique<PagerRun>(desk_, o_.program, wrapper,
                                            std::vector<std::string>(9, "(None)"), 2500ms);
        if (!pager_->Ready()) {
            std::fprintf(stderr, "bench: %s\n", pager_->Problem().c_str());
            return false;
        }
        if (way_ == "desktops" && !windows_.empty()) {
            // Every window changes desktop at the start; measured from the pager's appearance
            // (which PagerRun waited for before it settled) until the manager has done it.
            const auto start = Clock::now();
            test::XServer& x = desk_.X();
            const xcb_atom_t atom = x.Atom("_NET_WM_DESKTOP");
            auto onHome = [&] {
                xcb_connection_t* c = x.Connection();
                std::vector<xcb_get_property_cookie_t> cookies;
                for (const BenchWindow& w : windows_) {
                    cookies.push_back(
                        xcb_get_property(c, 0, w.client, atom, XCB_ATOM_CARDINAL, 0, 1));
                }
                bool all = true;
                for (const auto& cookie : cookies) {
                    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
                    all = all && r && xcb_get_property_value_length(r.get()) == 4 &&
                          *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) == 4;
                }
                return all;
            };
            if (!x.WaitFor(onHome, 60s)) {
                std::map<std::uint32_t, int> seen;
                xcb_connection_t* c = x.Connection();
                for (const BenchWindow& w : windows_) {
                    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                        c, xcb_get_property(c, 0, w.client, atom, XCB_ATOM_CARDINAL, 0, 1),
                        nullptr));
                    const bool one = r && xcb_get_property_value_length(r.get()) == 4;
                    ++seen[one ? *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()))
                               : 99];
                }
                std::string counts;
                for (const auto& [d, k] : seen) {
                    counts += " " + std::to_string(d) + ":" + std::to_string(k);
                }
                std::fprintf(stderr, "bench: the windows did not reach home's desktop (%s)\n",
                             counts.c_str());
                return false;
            }
            started_ = 2500.0 + Ms(start, Clock::now());
            x.Settle();
        }
        if (layout_ == Layout::Spread) {
            std::vector<BenchWindow> placed(static_cast<std::size_t>(n_));
            for (int screen = 1; screen <= 9; ++screen) {
                pager_->Click(screen);
                std::this_thread::sleep_for(1500ms);
                const std::size_t before = windows_.size();
                Open((n_ - screen + 9) / 9);
                for (std::size_t k = before; k < windows_.size(); ++k) {
                    placed[(k - before) * 9 + static_cast<std::size_t>(screen - 1)] = windows_[k];
                }
                std::this_thread::sleep_for(1500ms);
            }
            windows_ = placed;
            pager_->Click(5);
            std::this_thread::sleep_for(2500ms);
        }
        return ok_;
    }

    // The windows a switch concerns: every one, or those of screens 5 and 6.
    std::vector<xcb_window_t> Watched() const {
        std::vector<xcb_window_t> v;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (layout_ == Layout::AllHome || ScreenOf(i) == 5 || ScreenOf(i) == 6) {
                v.push_back(windows_[i].outer);
            }
        }
        return v;
    }

    std::vector<Target> Targets(bool away) const {
        std::vector<Target> t;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            const bool home = layout_ == Layout::AllHome || ScreenOf(i) == 5;
            if (layout_ == Layout::AllHome || ScreenOf(i) == 5 || ScreenOf(i) == 6) {
                t.push_back(Target{home == away ? Target::Kind::Unmapped : Target::Kind::Mapped});
            }
        }
        return t;
    }

    // One switch, away from home or back; its time into `into`, or with `pictures` the display's
    // changes until it is still into `states`.
    bool Switch(LandingWatch& watch, bool away, std::vector<double>* into, Pictures* pictures,
                int* states = nullptr) {
        std::this_thread::sleep_for(1200ms);  // a census of the pager in between
        watch.CatchUp();
        watch.Expect(Targets(away));
        if (pictures != nullptr) {
            pictures->Take();
        }
        pid_t tool = -1;
        Clock::time_point start;
        if (pager_) {
            start = pager_->Click(away ? AwayScreen() : 5);
        } else {
            const int desktop = away ? AwayScreen() - 1 : 4;
            start = Clock::now();
            tool = desk_.Start({"wmctrl", "-s", std::to_string(desktop)});
        }
        std::optional<double> landed;
        if (pictures == nullptr) {
            landed = watch.WaitLanded(start, kLandTimeout);
        } else {
            *states = 0;
            auto still = Clock::now();
            while (Clock::now() - start < kLandTimeout) {
                if (pictures->Take()) {
                    ++*states;
                    still = Clock::now();
                }
                if (!landed) {
                    landed = watch.WaitLanded(start, 0ms);
                } else if (Clock::now() - still >= kStillAfter) {
                    break;
                }
            }
        }
        if (tool > 0) {
            BenchDesktop::Wait(tool);
        }
        if (!landed) {
            std::fprintf(stderr, "bench: %s: %d windows did not land\n", way_.c_str(),
                         watch.Missing());
            return false;
        }
        if (into != nullptr) {
            into->push_back(*landed);
        }
        return true;
    }

    xcb_keycode_t KeycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> r(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr));
        if (!r) {
            return 0;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
        const int per = r->keysyms_per_keycode;
        for (int k = 0; k < count; ++k) {
            for (int j = 0; j < per; ++j) {
                if (syms[k * per + j] == keysym) {
                    return static_cast<xcb_keycode_t>(setup->min_keycode + k);
                }
            }
        }
        return 0;
    }

    // The window list opened from the menu ("&List"): the time from the key until the pager is
    // the list's width, and until its pictures stop changing (the lines drawn).
    void MeasureList(Figures& f) {
        test::XServer& x = desk_.X();
        const xcb_window_t pager = desk_.FindWindowOf(pager_->Pid(), kNarrowWidth);
        const auto g = pager != 0 ? x.AbsoluteGeometry(pager) : std::nullopt;
        xcb_connection_t* c = xcb_connect(x.Display().c_str(), nullptr);
        const xcb_keycode_t key = KeycodeOf(c, kKeysymL);
        if (!g || key == 0) {
            std::fprintf(stderr, "bench: no pager or no key for the list\n");
            xcb_disconnect(c);
            f.ok = false;
            return;
        }
        std::this_thread::sleep_for(1500ms);
        const xcb_window_t root = x.Root();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<int16_t>(g->x + 55), static_cast<int16_t>(g->y + 50), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 3, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 3, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(c);
        std::this_thread::sleep_for(800ms);  // the menu is up
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const auto start = Clock::now();
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(c);
        std::optional<double> wide;
        while (!wide && Clock::now() - start < 10s) {
            const auto now = x.AbsoluteGeometry(pager);
            if (now && now->width == kListWidth) {
                wide = Ms(start, Clock::now());
            }
        }
        double painted = 0;
        if (wide) {
            std::vector<std::uint8_t> last;
            auto still = Clock::now();
            while (Clock::now() - still < 500ms && Clock::now() - start < 20s) {
                const auto now = x.AbsoluteGeometry(pager);
                if (!now) {
                    break;
                }
                Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
                    c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(now->x),
                                  static_cast<int16_t>(now->y), static_cast<uint16_t>(now->width),
                                  static_cast<uint16_t>(now->height), ~0u),
                    nullptr));
                if (!r) {
                    break;
                }
                const auto* d = xcb_get_image_data(r.get());
                const auto n = static_cast<std::size_t>(xcb_get_image_data_length(r.get()));
                if (last.size() != n || std::memcmp(last.data(), d, n) != 0) {
                    last.assign(d, d + n);
                    painted = Ms(start, Clock::now());
                    still = Clock::now();
                }
            }
        }
        xcb_disconnect(c);
        if (!wide) {
            std::fprintf(stderr, "bench: the list did not open\n");
            f.ok = false;
            return;
        }
        f.listWide.push_back(*wide);
        f.listPainted.push_back(painted);
    }

    const Options& o_;
    int n_;
    Layout layout_;
    std::string way_;
    BenchDesktop desk_;
    bool ok_ = false;
    std::vector<BenchWindow> windows_;
    std::unique_ptr<PagerRun> pager_;
    double started_ = 0;
};

}  // namespace tav::bench::methods
