// A desktop of three windows and nine wallpapers, and a pager model on it with a recording view,
// for the model's tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/winsys/fakedesktop.h"
#include "pager/core/pagermodel.h"
#include "recordingview.h"
#include "tests/support/recordingboxes.h"

namespace tav::test {

using Strings = std::vector<std::string>;

constexpr WindowHandle kEditor = 1001;  // on the home screen
constexpr WindowHandle kMail = 1003;    // on screen 3
constexpr WindowHandle kFar = 1009;     // out of the layout

// A desktop with three windows, nine wallpapers and a model on them, activated as at the first
// showing with the calls so far forgotten.
struct World {
    explicit World(int wallpapers = 9) {
        for (int screen = 1; screen <= wallpapers; ++screen) {
            backdrops.Add("wall" + std::to_string(screen) + ".bmp");
        }
        desk.AddWindow(kEditor, "Editor", {100, 50, 500, 400});
        desk.AddWindow(kMail, "Mail", {1100, -950, 1500, -600});
        desk.AddWindow(kFar, "Far away", {3000, 3000, 3100, 3100});
        view.onClose = [this] { closed = model.CloseRequested(); };
        model.Activate();
        Forget();
    }
    void Forget() {
        view.calls.clear();
        desk.ClearCalls();
    }
    // The buttons as the view shows them: the last caption each got, "-" when disabled.
    std::string Buttons() const {
        std::vector<std::string> shown;
        for (int screen = 1; screen <= 9; ++screen) {
            shown.push_back(std::to_string(screen));
        }
        for (const std::string& call : view.calls) {
            if (call.rfind("button ", 0) == 0) {
                const int screen = call[7] - '0';
                std::string caption = call.substr(9);
                if (caption.size() > 4 && caption.ends_with(" off")) {
                    caption = caption.substr(0, caption.size() - 4) + "-";
                }
                shown[static_cast<std::size_t>(screen - 1)] = caption;
            }
        }
        std::string out;
        for (const std::string& caption : shown) {
            out += (out.empty() ? "" : " ") + caption;
        }
        return out;
    }
    std::vector<std::string> Moves() const { return desk.CallsOf("MoveWindow"); }
    Rect RectOf(WindowHandle handle) const { return desk.RectOf(handle).value_or(Rect{}); }
    bool Called(const std::string& call) const {
        return std::find(view.calls.begin(), view.calls.end(), call) != view.calls.end();
    }

    FakeDesktop desk{640, 480};
    TextList windowList, entries, backdrops, saver;
    RecordingBoxes boxes;
    RecordingView view;
    std::chrono::steady_clock::time_point now{};
    bool closed = false;
    PagerModel model{
        desk, boxes, view, {windowList, entries, backdrops, saver}, [this] { return now; }};
};

using Action = std::function<void(World&)>;

}  // namespace tav::test
