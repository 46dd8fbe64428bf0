// The benchmark's desktop: Xvfb, fvwm with pages, N windows and the landing watch.
#include "bench/benchdesk.h"

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "bench/procstat.h"
#include "engine/winsys/xcb/xcbreply.h"

namespace tav::bench {

namespace {

using namespace std::chrono_literals;

// Pages for GotoPage, desks for wmctrl -s, and no page flip when the pointer reaches the edge
// of the display (the pager sits in its corner).
const char* const kFvwmConfig =
    "Style * UsePPosition, UseUSPosition\n"
    "DesktopSize 3x3\n"
    "EdgeThickness 0\n"
    "EdgeScroll 0 0\n"
    "EwmhNumberOfDesktops 4\n"
    "Module FvwmCommandS\n";

// The Xvfb among this process's children (the fixture starts it, and only one runs at a time).
pid_t FindServerChild() {
    const pid_t self = getpid();
    DIR* dir = opendir("/proc");
    // Without /proc the result is -1, the same as when no child matches; LandingWatch counts a
    // server's time only for a pid above 0.
    if (dir == nullptr) {
        return -1;
    }
    pid_t found = -1;
    while (dirent* e = readdir(dir)) {
        // atoi gives 0 for names that do not start with a digit, such as "." or "self", so the
        // test below leaves the process directories.
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) {
            continue;
        }
        const ProcStat s = ReadProcStat(pid);
        if (s.valid && s.parent == self && s.name == "Xvfb") {
            found = pid;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

// The result keeps its fraction (1,500,000 ns gives 1.5) and is negative when `to` lies before
// `from`.
double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---- the landing watch -----------------------------------------------------------------------

LandingWatch::LandingWatch(const std::string& display, xcb_window_t root) : root_(root) {
    // xcb_connect returns an object even when it fails, and that object must be disconnected too.
    // connection_ is set after the error check, so on failure it stays null, Ready() is false and
    // the destructor has nothing to close.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    // This mask on the root reports moves, maps and unmaps of the root's direct children. That is
    // why the watch follows outer windows: a client inside a frame would not be reported here.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    // The round trip in CatchUp means the server has handled the mask change before the
    // constructor returns, so no later move is missed.
    CatchUp();
}

LandingWatch::~LandingWatch() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

// Takes a fresh snapshot of the windows and drops the old targets. A change that happens while the
// snapshot is read is also queued as a notification; since those carry absolute places, handling
// them later still ends at the present state.
void LandingWatch::Follow(const std::vector<xcb_window_t>& outers) {
    CatchUp();
    outers_ = outers;
    index_.clear();
    states_.assign(outers.size(), State{});
    std::vector<xcb_get_geometry_cookie_t> geometry(outers.size());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(outers.size());
    // All requests go out before the first reply is read, so N windows cost about one round trip
    // instead of 2N.
    for (std::size_t i = 0; i < outers.size(); ++i) {
        index_[outers[i]] = i;
        geometry[i] = xcb_get_geometry(connection_, outers[i]);
        attributes[i] = xcb_get_window_attributes(connection_, outers[i]);
    }
    for (std::size_t i = 0; i < outers.size(); ++i) {
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(connection_, geometry[i], nullptr));
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        // Without a reply the state stays at its defaults: place 0,0 and unmapped.
        if (g) {
            states_[i].x = g->x;
            states_[i].y = g->y;
        }
        // A window that is mapped under an unmapped ancestor (unviewable) counts as mapped too.
        states_[i].mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
    }
    // With no targets Missing() is 0 and WaitLanded returns at once, so Expect has to follow
    // before a wait means anything.
    targets_.clear();
    met_.clear();
    reached_ = 0;
}

// The focus query serves as a round trip and its answer is thrown away. The server handles a
// connection's requests in order and sends earlier events ahead of the reply, so once the reply is
// here those events sit in xcb's queue and the loop can drain them without blocking.
void LandingWatch::CatchUp() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        Handle(e);
        std::free(e);
    }
}

// Places must match exactly, in root coordinates of the outer window. The index must be valid for
// both states_ and targets_; Update checks the latter.
bool LandingWatch::Meets(std::size_t i) const {
    const State& s = states_[i];
    const Target& t = targets_[i];
    switch (t.kind) {
        case Target::Kind::At:
            return s.x == t.x && s.y == t.y;
        case Target::Kind::Unmapped:
            return !s.mapped;
        case Target::Kind::Mapped:
            return s.mapped;
    }
    return false;
}

// Keeps reached_ equal to the number of ones in met_, without a scan over all windows. Arriving
// adds 1 - 0 = 1, leaving the target again adds 0 - 1 = -1, and no change adds 0, so a window that
// merely passes through its target is not counted for good.
void LandingWatch::Update(std::size_t i) {
    // Between Follow and Expect there are states but no targets; notifications then update the
    // state alone.
    if (i >= targets_.size()) {
        return;
    }
    const char now = Meets(i) ? 1 : 0;
    reached_ += now - met_[i];
    met_[i] = now;
}

// Judges the windows by the states already known and sends no request, so those states must be
// current. A window already at its target counts as reached from the start.
void LandingWatch::Expect(const std::vector<Target>& targets) {
    targets_ = targets;
    // Makes the targets match the followed windows one to one. A shorter list is filled up with
    // default targets, which ask for place 0,0; a longer one is cut.
    targets_.resize(outers_.size());
    met_.assign(outers_.size(), 0);
    reached_ = 0;
    for (std::size_t i = 0; i < outers_.size(); ++i) {
        Update(i);
    }
    serverMs_ = 0;
    // The baseline is read last, so server work done before this point is not charged to the
    // measurement. WatchServer must therefore have been called before Expect.
    serverStart_ = server_ > 0 ? CpuNs(server_) : 0;
}

// Applies one notification to the stored state and lets Update recount that window. Windows that
// are not followed are ignored; the event stays owned by the caller, who frees it.
void LandingWatch::Handle(const xcb_generic_event_t* event) {
    auto find = [this](xcb_window_t w) -> std::optional<std::size_t> {
        const auto it = index_.find(w);
        return it == index_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    };
    // The top bit marks events sent by another client with SendEvent; masking it leaves the plain
    // event type.
    switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // The `event` field names the window the notification was selected on. With the root
            // there, x and y are relative to the root, the same coordinates that Follow reads and
            // the targets use.
            if (e->event != root_) {
                break;
            }
            if (const auto i = find(e->window)) {
                states_[*i].x = e->x;
                states_[*i].y = e->y;
                Update(*i);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (const auto i = find(e->window); i && e->event == root_) {
                states_[*i].mapped = true;
                Update(*i);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (const auto i = find(e->window); i && e->event == root_) {
                states_[*i].mapped = false;
                Update(*i);
            }
            break;
        }
        default:
            break;
    }
}

// Handles notifications one by one and stops at the one that completes the set, leaving later ones
// queued for the next CatchUp. The deadline counts from `start`, not from the call: with a start
// 30 ms ago and a timeout of 100 ms, 70 ms are left.
std::optional<double> LandingWatch::WaitLanded(Clock::time_point start,
                                               std::chrono::milliseconds timeout) {
    const auto deadline = start + timeout;
    auto landed = [&] {
        // The clock is read before the server's processor time, so that reading does not lengthen
        // the result.
        const double ms = Ms(start, Clock::now());
        if (server_ > 0) {
            serverMs_ = static_cast<double>(CpuNs(server_) - serverStart_) / 1e6;
        }
        return ms;
    };
    while (true) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
            Handle(e);
            std::free(e);
            if (reached_ == static_cast<int>(targets_.size())) {
                return landed();
            }
        }
        // Needed beside the test in the loop for targets that were met before any notification
        // came, or for an empty set.
        if (reached_ == static_cast<int>(targets_.size())) {
            return landed();
        }
        const auto now = Clock::now();
        // A broken connection can deliver nothing more, so it ends the wait early with nullopt,
        // just as a timeout does.
        if (now >= deadline || xcb_connection_has_error(connection_)) {
            return std::nullopt;
        }
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast to milliseconds rounds down, so 0.4 ms left would become 0 and poll would
        // return at once, spinning until the deadline. At least 1 ms is waited instead. The queue
        // was drained above because events xcb has already read no longer show on the descriptor.
        poll(&p, 1, static_cast<int>(std::max<long>(1, left.count())));
    }
}

// ---- the desktop -----------------------------------------------------------------------------

BenchDesktop::BenchDesktop(int width, int height, bool fvwm)
    : x_(width, height, test::WindowManager::None), fvwm_(fvwm) {
    // On each early return ready_ stays false and problem_ holds the reason. The fixture is asked
    // for no manager, because fvwm is started below with this benchmark's own configuration.
    if (!x_.Ready()) {
        problem_ = x_.Problem();
        return;
    }
    serverPid_ = FindServerChild();
    if (fvwm_) {
        const std::string config = x_.Folder() + "/bench-fvwm.conf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before fvwm2 reads it.
        std::ofstream(config) << kFvwmConfig;
        if (!StartManager({"fvwm2", "-s", "-f", config})) {
            return;
        }
    }
    ready_ = true;
}

BenchDesktop::~BenchDesktop() = default;

// The result of Spawn is not looked at; a program that fails to start shows up as the 15 s
// timeout.
bool BenchDesktop::StartManager(const std::vector<std::string>& argv) {
    Spawn(argv);
    const xcb_atom_t check = x_.Atom("_NET_SUPPORTING_WM_CHECK");
    auto read = [&](xcb_window_t w) -> xcb_window_t {
        xcb_connection_t* c = x_.Connection();
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // One window id is 4 bytes; a missing property has length 0 and reads as "no window".
        if (!r || xcb_get_property_value_length(r.get()) != 4) {
            return 0;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    };
    if (!x_.WaitFor(
            [&] {
                // The property on the root may be left over from a manager that is gone. It counts
                // when the window it names exists and carries the same property pointing to
                // itself.
                const xcb_window_t w = read(x_.Root());
                return w != 0 && read(w) == w;
            },
            15s)) {
        problem_ = argv.front() + " did not start";
        return false;
    }
    x_.Settle();
    // Switches OpenWindows and FindWindowOf to the client list, so it is set only once the manager
    // has answered.
    managed_ = true;
    return true;
}

pid_t BenchDesktop::Spawn(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    all.push_back("FVWM_USERDIR=" + x_.Folder());
    return x_.Spawn(argv, all);
}

// The argument array is built before the fork and borrows its pointers from argv. The child
// replaces itself at once, while the parent returns its pid, which must be passed to Wait to be
// reaped. A failed fork returns -1, which Wait turns into false.
pid_t BenchDesktop::Start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", x_.Display().c_str(), 1);
        setenv("HOME", x_.Folder().c_str(), 1);
        setenv("FVWM_USERDIR", x_.Folder().c_str(), 1);
        if (freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(126);
        }
        execvp(args[0], args.data());
        // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers
        // inherited from the parent, which would otherwise write pending output a second time;
        // Wait sees the non-zero code as a failure.
        _exit(127);
    }
    return pid;
}

bool BenchDesktop::Wait(pid_t pid) {
    int status = 0;
    // The check for a negative pid matters: waitpid(-1) would wait for any child and could reap
    // the Xvfb.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool BenchDesktop::Run(const std::vector<std::string>& argv) {
    return Wait(Start(argv));
}

// Creates and maps the whole batch, waits for its last window, then finds the outer windows and
// reads the places. windows_ is replaced, so it describes the latest batch, in the order of
// creation.
bool BenchDesktop::OpenWindows(int n) {
    xcb_connection_t* c = x_.Connection();
    const xcb_atom_t netName = x_.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x_.Atom("UTF8_STRING");
    std::vector<xcb_window_t> clients;
    for (int i = 0; i < n; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        // Spread over the display, clear of the pager's corner.
        const int px = (i * 37) % 1500;
        // Both axes wrap on their own, so places spread out instead of forming one diagonal:
        // window 41 lands at 1517 % 1500 = 17 and 2173 % 800 = 573.
        const int py = (i * 53) % 800;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x_.Root(), static_cast<int16_t>(px),
                          static_cast<int16_t>(py), 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string title = "Benchmark window " + std::to_string(i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_size_hints_t hints{};
        // The 1 marks the position as chosen by the user, which kFvwmConfig tells fvwm to respect.
        xcb_icccm_size_hints_set_position(&hints, 1, px, py);
        xcb_icccm_size_hints_set_size(&hints, 1, 120, 80);
        xcb_icccm_set_wm_normal_hints(c, w, &hints);
        xcb_map_window(c, w);
        clients.push_back(w);
    }
    // xcb buffers requests, so the batch is pushed out before the wait begins.
    xcb_flush(c);
    const bool shown = x_.WaitFor(
        [&] {
            if (managed_) {
                // Listed in the order mapped: the last one listed, the batch is managed (windows
                // opened before it may be listed too).
                const std::vector<xcb_window_t> listed = x_.ClientList();
                return n == 0 ||
                       std::find(listed.begin(), listed.end(), clients.back()) != listed.end();
            }
            // The server handles the map requests in order, so the last window being viewable
            // covers the ones before it. The n == 0 test keeps back() off an empty vector.
            return n == 0 || x_.Viewable(clients.back());
        },
        120s);
    if (!shown) {
        problem_ = "the windows were not shown";
        return false;
    }
    x_.Settle();
    if (managed_) {
        // The manager decorates a window after listing it; the frames must have their final
        // extents before their places are read.
        std::this_thread::sleep_for(500ms);
        x_.Settle();
    }

    // Walk up from each client to the child of the root, all queries of a level in one batch.
    windows_.assign(clients.size(), BenchWindow{});
    std::vector<xcb_window_t> current = clients;
    std::vector<std::size_t> open(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        windows_[i].client = clients[i];
        open[i] = i;
    }
    // `current` holds how far each climb has come and `open` the indices still climbing. For
    // client, inner window, frame, root, the third round sees the root as parent and records the
    // frame; without a frame the first round records the client itself. The limit of 8 levels
    // bounds the climb.
    for (int depth = 0; depth < 8 && !open.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies(open.size());
        for (std::size_t k = 0; k < open.size(); ++k) {
            cookies[k] = xcb_query_tree(c, current[open[k]]);
        }
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k < open.size(); ++k) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, cookies[k], nullptr));
            // A window that is gone drops out of the climb with outer still 0, and the check after
            // the geometry reports it.
            if (!t) {
                continue;
            }
            if (t->parent == x_.Root()) {
                windows_[open[k]].outer = current[open[k]];
            } else {
                current[open[k]] = t->parent;
                next.push_back(open[k]);
            }
        }
        open = std::move(next);
    }
    std::vector<xcb_get_geometry_cookie_t> outer(clients.size()), inner(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        outer[i] = xcb_get_geometry(c, windows_[i].outer);
        inner[i] = xcb_get_geometry(c, windows_[i].client);
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        Reply<xcb_get_geometry_reply_t> o(xcb_get_geometry_reply(c, outer[i], nullptr));
        Reply<xcb_get_geometry_reply_t> in(xcb_get_geometry_reply(c, inner[i], nullptr));
        if (!o || !in || windows_[i].outer == 0) {
            problem_ = "a window vanished";
            return false;
        }
        // The place comes from the outer window, relative to the root, so it can be compared with
        // what LandingWatch sees; the size comes from the client, without the frame.
        windows_[i].x = o->x;
        windows_[i].y = o->y;
        windows_[i].clientWidth = in->width;
        windows_[i].clientHeight = in->height;
    }
    return true;
}

// Keeps the order of Windows(), so index i means the same window here, in Follow and in the
// targets given to Expect.
std::vector<xcb_window_t> BenchDesktop::Outers() const {
    std::vector<xcb_window_t> v;
    v.reserve(windows_.size());
    for (const BenchWindow& w : windows_) {
        v.push_back(w.outer);
    }
    return v;
}

// Returns the first candidate that passes all tests, with the client list ahead of the root's
// children. A window may appear in both lists, which does no harm for that reason.
xcb_window_t BenchDesktop::FindWindowOf(pid_t pid, int width) {
    xcb_connection_t* c = x_.Connection();
    // A managed window is in the client list (fvwm frames it); one the manager does not manage
    // (the pager under fvwm, or without a manager) is a child of the root.
    std::vector<xcb_window_t> candidates;
    if (managed_) {
        candidates = x_.ClientList();
    }
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, x_.Root()), nullptr));
    if (t) {
        const xcb_window_t* v = xcb_query_tree_children(t.get());
        candidates.insert(candidates.end(), v, v + xcb_query_tree_children_length(t.get()));
    }
    const xcb_atom_t pidAtom = x_.Atom("_NET_WM_PID");
    std::vector<xcb_get_property_cookie_t> cookies(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        cookies[i] = xcb_get_property(c, 0, candidates[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    }
    xcb_window_t found = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookies[i], nullptr));
        // The test for an earlier find comes after the reply is fetched, so the replies still due
        // are collected and freed too.
        if (found != 0 || !r || xcb_get_property_value_length(r.get()) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(r.get())) !=
                static_cast<uint32_t>(pid)) {
            continue;
        }
        const auto g = x_.AbsoluteGeometry(candidates[i]);
        // A process can own several windows; the width and being viewable pick out the wanted one.
        if (g && g->width == width && x_.Viewable(candidates[i])) {
            found = candidates[i];
        }
    }
    return found;
}

}  // namespace tav::bench
