// The xcb backend's check whether the own window is covered, on a private Xvfb with and without
// a window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/x11/windowsfixture.h"

namespace tav::test {
namespace {

class CoveredTest : public ::testing::TestWithParam<WindowManager> {};

// A shown window stacked above the own window covers it, also where it does not overlap it yet;
// menus and tooltips (override-redirect) and hidden windows do not.
TEST_P(CoveredTest, AShownWindowStackedAboveCoversTheOwnWindow) {
    XServer x(640, 480, GetParam());
    ASSERT_TRUE(x.Ready()) << x.Problem();
    xcb_connection_t* c = x.Connection();
    const xcb_window_t own = x.CreateClient({300, 300, 100, 80}, "");
    ASSERT_NE(own, 0u) << x.Problem();
    auto ws = Backend(x);
    EXPECT_FALSE(ws->OwnWindowCovered()) << "no own window set";
    ws->SetOwnWindow(own);
    xcb_window_t over = 0;
    xcb_window_t frame = 0;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    auto raise = [&](xcb_window_t w) {
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool covered;
    };
    const Step steps[] = {
        {"alone", [] {}, false},
        {"a window opened beside it",
         [&] {
             over = x.CreateClient({10, 10, 100, 80}, "Other");
         },
         true},
        {"raised itself", [&] { raise(own); }, false},
        {"a menu over it",
         [&] {
             x.CreateOverrideRedirect({310, 310, 60, 60}, "Menu");
         },
         false},
        {"a frame of a manager that makes them override-redirect",
         [&] {
             frame = x.CreateOverrideRedirect({10, 200, 100, 80}, "");
             const xcb_window_t client = xcb_generate_id(c);
             xcb_create_window(c, XCB_COPY_FROM_PARENT, client, frame, 0, 0, 100, 80, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
             const uint32_t normal[] = {1, 0};
             xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, x.Atom("WM_STATE"),
                                 x.Atom("WM_STATE"), 32, 2, normal);
             xcb_map_window(c, client);
         },
         true},
        {"the frame hidden", [&] { xcb_unmap_window(c, frame); }, false},
        {"the other window raised", [&] { raise(over); }, true},
        {"the other window hidden", [&] { xcb_unmap_window(c, over); }, false},
        {"the other window shown again", [&] { xcb_map_window(c, over); }, true},
        {"raised itself again", [&] { raise(own); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        x.Sync();
        x.Settle();
        // A manager may carry a change out later: wait for it, then hold it a while, so that a
        // change still on its way cannot pass for the answer.
        x.WaitFor([&] { return ws->OwnWindowCovered() == step.covered; }, std::chrono::seconds(3));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        x.Settle();
        EXPECT_EQ(ws->OwnWindowCovered(), step.covered) << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, CoveredTest,
                         ::testing::Values(WindowManager::None, WindowManager::Fvwm),
                         [](const auto& param) { return WindowManagerName(param.param); });

}  // namespace
}  // namespace tav::test
