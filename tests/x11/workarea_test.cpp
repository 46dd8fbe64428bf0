// The backend's work area on a private Xvfb: _NET_WORKAREA and _NET_CURRENT_DESKTOP as the root
// holds them (set by the test, as a manager does), the whole display without them or with
// values that make no area on it, and the revision that tells of their changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "tests/x11/windowsfixture.h"
#include "tests/xfixture/xserver.h"

namespace tav::test {
namespace {

void SetRootCardinals(XServer& x, const char* name, const std::vector<std::uint32_t>& values) {
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, x.Root(), x.Atom(name),
                        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(values.size()),
                        values.data());
    x.Sync();
}

void DeleteRootProperty(XServer& x, const char* name) {
    xcb_delete_property(x.Connection(), x.Root(), x.Atom(name));
    x.Sync();
}

TEST(WorkArea, TheCurrentDesktopsAreaCutToTheDisplayElseTheWholeDisplay) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    XcbWindowSystem ws(x.Display().c_str());
    ws.SetStrictErrors(true);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> area;  // empty: no _NET_WORKAREA
        std::optional<std::uint32_t> desktop;
        Rect expected;
    };
    const Case cases[] = {
        {"no property", {}, std::nullopt, {0, 0, 640, 480}},
        {"a bottom panel", {0, 0, 640, 408}, std::nullopt, {0, 0, 640, 408}},
        {"a left and a top panel", {48, 24, 592, 456}, 0, {48, 24, 640, 480}},
        {"the current desktop's", {0, 0, 640, 408, 0, 30, 600, 450}, 1, {0, 30, 600, 480}},
        {"a current desktop without an entry: the first", {0, 0, 640, 408}, 3, {0, 0, 640, 408}},
        {"reaching past the display", {600, 440, 400, 400}, 0, {600, 440, 640, 480}},
        {"off the display", {700, 0, 100, 480}, 0, {0, 0, 640, 480}},
        {"empty", {0, 0, 0, 0}, 0, {0, 0, 640, 480}},
        {"not a whole entry", {0, 0, 640}, 0, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.area.empty()) {
            DeleteRootProperty(x, "_NET_WORKAREA");
        } else {
            SetRootCardinals(x, "_NET_WORKAREA", c.area);
        }
        if (c.desktop) {
            SetRootCardinals(x, "_NET_CURRENT_DESKTOP", {*c.desktop});
        } else {
            DeleteRootProperty(x, "_NET_CURRENT_DESKTOP");
        }
        EXPECT_EQ(Show(ws.WorkArea()), Show(c.expected));
    }
}

// A change of either property moves the revision on, once the backend has read its events;
// other root properties leave it.
TEST(WorkArea, ItsRevisionMovesWhenEitherPropertyChanges) {
    XServer x(640, 480);
    ASSERT_TRUE(x.Ready()) << x.Problem();
    XcbWindowSystem ws(x.Display().c_str());
    ws.SetStrictErrors(true);
    ws.Sync();
    std::uint64_t seen = ws.WorkAreaRevision();
    SetRootCardinals(x, "_NET_NUMBER_OF_DESKTOPS", {2});
    ws.Sync();
    EXPECT_EQ(ws.WorkAreaRevision(), seen) << "another property";
    struct Change {
        const char* name;
        std::vector<std::uint32_t> values;
    };
    for (const Change& change :
         {Change{"_NET_WORKAREA", {0, 0, 640, 408}}, Change{"_NET_CURRENT_DESKTOP", {1}}}) {
        SCOPED_TRACE(change.name);
        SetRootCardinals(x, change.name, change.values);
        EXPECT_TRUE(x.WaitFor([&] {
            ws.ProcessEvents();
            return ws.WorkAreaRevision() != seen;
        }));
        seen = ws.WorkAreaRevision();
    }
}

}  // namespace
}  // namespace tav::test
