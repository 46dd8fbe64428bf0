// The real program among the desktop's other parts: a window raised over the pager while the
// clock is hidden, a panel that takes the bottom of the display, and a session manager.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/programfixture.h"

namespace tav::test {
namespace {

// The root's children, bottom to top.
std::vector<xcb_window_t> Stacking(XServer& x) {
    xcb_connection_t* c = x.Connection();
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, x.Root()), nullptr), &free);
    if (!tree) {
        return {};
    }
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    return {kids, kids + xcb_query_tree_children_length(tree.get())};
}

// Whether the root's children `upper` and `lower` are both stacked, `upper` above.
bool Above(XServer& x, xcb_window_t upper, xcb_window_t lower) {
    const auto order = Stacking(x);
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// Nothing keeps the pager above other windows without a manager but the pager itself.
using ProgramWithoutManagerTest = ProgramTestOn<WindowManager::None>;

// "Top" keeps the pager above a window raised over it whether the clock shows or not.
TEST_F(ProgramWithoutManagerTest, WithTheClockHiddenARaisedWindowIsSoonBelowThePagerAgain) {
    pid_ = StartPager();
    pager_ = WaitForPager(pid_);
    const auto pager = static_cast<xcb_window_t>(PagerWindowOf(pid_));
    ASSERT_NE(pager, 0u);
    // "&Clock" is the fifth item from the bottom: "&Close", "About", "&Top", "&ScreenSaver".
    ASSERT_TRUE(OpenMenu(pid_, pager_));
    for (int i = 0; i < 5; ++i) {
        desk_.Key("Up");
    }
    desk_.Key("Return");
    ASSERT_TRUE(desk_.WaitFor([&] {
        const auto g = desk_.GeometryOf(pager);
        return g && g->height == 102;
    })) << "the clock line was not hidden";
    // The menu's window has gone and the pager keeps its place.
    ASSERT_TRUE(desk_.WaitFor([&] { return desk_.WindowsOf(pid_).size() == 1; }));
    const Geometry place = *desk_.GeometryOf(pager);

    XServer& x = desk_.X();
    const xcb_window_t cover = x.CreateClient(
        {place.x - 100, place.y - 50, place.width + 150, place.height + 100}, "Cover");
    ASSERT_NE(cover, 0u) << x.Problem();
    EXPECT_TRUE(desk_.WaitFor([&] { return Above(x, pager, cover); }, 3s))
        << "a window mapped over the pager still covers it";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("raise " + std::to_string(round + 1));
        // Apart by more than a second, so that each raise is answered at once.
        std::this_thread::sleep_for(1200ms);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.Connection(), cover, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x.Sync();
        EXPECT_TRUE(desk_.WaitFor([&] { return Above(x, pager, cover); }, 3s))
            << "the raised window still covers the pager";
    }
}

// The established connections to a listening unix socket at `path` ("@..." for an abstract
// one), as the kernel lists them: each accepted connection carries the listener's path.
int ConnectionsTo(const std::string& path) {
    std::ifstream in("/proc/net/unix");
    int connected = 0;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, at;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> at;
        connected += at == path && state == "03" ? 1 : 0;
    }
    return connected;
}

// A session manager on the desktop (xsm, whose startup list only notes the SESSION_MANAGER it
// hands its programs): the pager joins no session, so it is never saved with one and restored
// besides its autostart, and started with a session manager's restart arguments (Qt's form,
// `-session ID`) it runs all the same. The programs it starts still see the session manager.
TEST_F(ProgramWithoutManagerTest, ThePagerJoinsNoSessionAndRunsWithASessionIdentifier) {
    const std::string smEnv = desk_.Folder() + "/sm-env";
    std::ofstream(desk_.Folder() + "/.xsmstartup")
        << "sh -c \"echo $SESSION_MANAGER > " << smEnv << "\"\n";
    desk_.Spawn({"xsm"});
    std::string sessionManager;
    ASSERT_TRUE(desk_.WaitFor(
        [&] {
            std::ifstream in(smEnv);
            return std::getline(in, sessionManager) && !sessionManager.empty();
        },
        15s))
        << "xsm started no session (package x11-session-utils)";
    const auto socket = sessionManager.find("/tmp/.ICE-unix/");
    ASSERT_NE(socket, std::string::npos) << sessionManager;
    const std::string path =
        sessionManager.substr(socket, sessionManager.find_first_of(",", socket) - socket);
    ASSERT_EQ(ConnectionsTo(path) + ConnectionsTo("@" + path), 0);

    const std::string childEnv = desk_.Folder() + "/child-env";
    std::ofstream(settings_ + "/progl1.dat", std::ios::binary)
        << "/bin/sh -c \"echo $SESSION_MANAGER > " << childEnv << "\"\r\n";
    pid_ = desk_.Spawn(
        {TAVRINTH_BINARY, "-session", "2d00bb992-cae9-41b6-a448_1798302814_93312"},
        {"XDG_CONFIG_HOME=" + config_, "QT_QPA_PLATFORM=xcb", "SESSION_MANAGER=" + sessionManager});
    ASSERT_TRUE(desk_.WaitFor([&] { return PagerOf(pid_).has_value(); }, 15s))
        << "no pager; exit status " << desk_.WaitExit(pid_, 0ms).value_or(-1);
    std::string seen;
    EXPECT_TRUE(desk_.WaitFor([&] {
        std::ifstream in(childEnv);
        return std::getline(in, seen).good();
    })) << "the start-up program did not run";
    EXPECT_EQ(seen, sessionManager) << "the started program lost the session manager";
    // The toolkit would have joined while the pager was made, before it showed.
    EXPECT_EQ(ConnectionsTo(path) + ConnectionsTo("@" + path), 0)
        << "the pager joined the session manager";
}

// The bottom edge of the root's _NET_WORKAREA for the first desktop; -1 without one.
int WorkAreaBottom(XServer& x) {
    xcb_connection_t* c = x.Connection();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.Root(), x.Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        &free);
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 16) {
        return -1;
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return static_cast<int>(v[1] + v[3]);
}

// A panel along the bottom of the display, 72 pixels high, that keeps the area it covers from
// other windows (its struts); fluxbox publishes the work area it leaves.
pid_t StartPanel(Desktop& desk) {
    const pid_t panel = desk.Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                    "pixel", "--width", "200", "--heighttype", "pixel", "--height",
                                    "72", "--SetDockType", "true", "--SetPartialStrut", "true"});
    EXPECT_TRUE(desk.WaitFor([&] { return WorkAreaBottom(desk.X()) == kHeight - 72; }))
        << "the manager published no work area without the panel's strip";
    return panel;
}

// The pager stands at its distances from the corner of the work area: started beside a panel,
// when the panel goes, and when a panel comes while it runs.
TEST_F(ProgramTest, ThePagerStandsInTheCornerOfTheWorkAreaThatAPanelLeaves) {
    const int left = kWidth - 112 - 5;
    const int top = kHeight - 132 - 56;
    pid_t panel = StartPanel(desk_);
    pid_ = StartPager();
    WaitForPager(pid_);
    EXPECT_TRUE(desk_.WaitFor([&] { return At(PagerOf(pid_), left, top - 72); }))
        << "started beside the panel: " << At(PagerOf(pid_), left, top - 72).message();

    ASSERT_EQ(kill(panel, SIGTERM), 0);
    desk_.WaitExit(panel, 5s);
    ASSERT_TRUE(desk_.WaitFor([&] { return WorkAreaBottom(desk_.X()) == kHeight; }));
    EXPECT_TRUE(desk_.WaitFor([&] { return At(PagerOf(pid_), left, top); }))
        << "the panel went: " << At(PagerOf(pid_), left, top).message();

    panel = StartPanel(desk_);
    EXPECT_TRUE(desk_.WaitFor([&] { return At(PagerOf(pid_), left, top - 72); }))
        << "a panel came: " << At(PagerOf(pid_), left, top - 72).message();
}

// fvwm frames the pager whatever its hints ask, so there the pager's window is kept away from the
// manager: no frame, and a drag of its bare surface (which the manager would otherwise carry out)
// moves it by the program's own hand.
using ProgramUnderFvwmTest = ProgramTestOn<WindowManager::Fvwm>;
TEST_F(ProgramUnderFvwmTest, ThePagerIsUnframedAndItsBareSurfaceDragsIt) {
    pid_ = StartPager();
    WaitForPager(pid_);
    const unsigned long id = PagerWindowOf(pid_);
    ASSERT_NE(id, 0u);
    xcb_connection_t* c = desk_.X().Connection();
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &free);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    const auto order = Stacking(desk_.X());
    EXPECT_NE(std::find(order.begin(), order.end(), id), order.end())
        << "the pager is framed: not a child of the root";

    std::optional<Geometry> start;
    ASSERT_TRUE(desk_.WaitFor([&] { return (start = PagerOf(pid_)) && start->x > 0; }));
    // The 1-pixel strip between the two panels, dragged 100 left and 80 up.
    const int x = start->x + 50;
    const int y = start->y + 103;
    desk_.Run({"xdotool",
               "mousemove",
               std::to_string(x),
               std::to_string(y),
               "mousedown",
               "1",
               "sleep",
               "0.2",
               "mousemove",
               std::to_string(x - 60),
               std::to_string(y - 40),
               "sleep",
               "0.2",
               "mousemove",
               std::to_string(x - 100),
               std::to_string(y - 80),
               "sleep",
               "0.3",
               "mouseup",
               "1"});
    EXPECT_TRUE(desk_.WaitFor([&] { return At(PagerOf(pid_), start->x - 100, start->y - 80); }))
        << "after the drag: " << At(PagerOf(pid_), start->x - 100, start->y - 80).message();
}

}  // namespace
}  // namespace tav::test
