// The pager model: start, activation, close, the screen buttons, the wheel and the keys.
#include "pager/core/pagermodel.h"

#include "engine/census.h"
#include "settings/launcher.h"
#include "settings/settingsfile.h"
#include "settings/wallpaper.h"

namespace tav {

namespace {
constexpr int kWheelNotch = 120;  // one notch of a mouse wheel; touchpads send fractions of it
constexpr int kHome = 5;
}  // namespace

PagerModel::PagerModel(WindowSystem& ws, MessageBoxes& boxes, PagerView& view,
                       PagerWidgetLists lists, Clock now)
    : ws_(ws),
      boxes_(boxes),
      view_(view),
      widgets_(lists),
      now_(std::move(now)),
      listRefresh_(ws, lists.windowList, lists.entries),
      startlist_(std::make_unique<TextList>()),
      switchQueue_(
          boxes, [this](int screen) { RunSwitch(screen); }, [this] { view_.Close(); }) {
    const PagerLists pagerLists{widgets_.windowList, widgets_.entries, parked_, broughtIn_};
    switcher_ = std::make_unique<ScreenSwitcher>(ws_, pagerLists, *this);
    switcher_->UseRefresh(&listRefresh_);
    mover_ = std::make_unique<WindowMover>(ws_, pagerLists, *this);
    for (int screen = 1; screen <= 9; ++screen) {
        buttons_[static_cast<std::size_t>(screen - 1)] = {std::to_string(screen), true};
    }
}

PagerModel::~PagerModel() = default;

// --- start, activation, close ---

void PagerModel::Create() {
    RunHandler(boxes_, [&] {
        settingsPrefix_ = SettingsPrefix(ws_);
        RunStartup(ws_, settingsPrefix_, startlist_, widgets_.backdrops, boxes_);
    });
}

void PagerModel::Activate() {
    RunHandler(boxes_, [&] {
        view_.FocusButtons();
        TakeCensus(ws_, widgets_.windowList, widgets_.entries);
        // Home is marked; the button of a screen shown keeps its mark and its state.
        ButtonState& home = buttons_[kHome - 1];
        home.caption.assign(1, 'X');  // (g++ 12 takes `= "X"` here for an overlapping copy)
        view_.ShowButton(kHome, home.caption, home.enabled);
        view_.ShowNarrow();
    });
}

void PagerModel::Quit() {
    RunHandler(boxes_, [&] {
        SetScreenWallpaper(kHome - 1);
        view_.Close();
    });
}

bool PagerModel::Gather() {
    return RunHandler(boxes_, [&] { switcher_->Close(); });
}

bool PagerModel::CloseRequested() {
    // During a switch or a move the close is held; the queue closes again when the step is done.
    return switchQueue_.RequestClose() && Gather();
}

// --- switching ---

void PagerModel::SetScreenWallpaper(int index) {
    tav::SetScreenWallpaper(
        ws_, widgets_.backdrops, index, [this] { ProcessMessages(); }, boxes_);
}

void PagerModel::ApplyButtons(const ButtonStates& states) {
    buttons_ = states;
    for (int screen = 1; screen <= 9; ++screen) {
        const ButtonState& state = buttons_[static_cast<std::size_t>(screen - 1)];
        view_.ShowButton(screen, state.caption, state.enabled);
    }
}

void PagerModel::RunSwitch(int screen) {
    const SetWallpaperFn wallpaper = [this](int index) { SetScreenWallpaper(index); };
    ApplyButtons(screen == kHome ? switcher_->ReturnHome(wallpaper)
                                 : switcher_->SwitchToScreen(screen, wallpaper));
    if (inSight_ != nullptr && inSight_->Pending()) {
        view_.LookLater(InSightWatch::kLookDelayMs);
    }
}

void PagerModel::UseInSightWatch(InSightWatch* watch) {
    inSight_ = watch;
    switcher_->UseInSightWatch(watch);
}

void PagerModel::LookInSight() {
    if (inSight_ != nullptr) {
        RunHandler(boxes_, [&] { inSight_->Look(); });
    }
}

void PagerModel::ClickScreen(int screen) {
    if (screen >= 1 && screen <= 9) {
        switchQueue_.RequestSwitch(screen);
    }
}

int PagerModel::ShownScreen() const {
    // While a switch runs the buttons still show where it started; the last request is where
    // the pager is going.
    if (const int destination = switchQueue_.Destination(); destination != 0) {
        return destination;
    }
    for (int screen = 1; screen <= 9; ++screen) {
        if (buttons_[static_cast<std::size_t>(screen - 1)].caption == "X") {
            return screen;
        }
    }
    return kHome;
}

void PagerModel::Wheel(int delta) {
    wheelRest_ += delta;
    while (wheelRest_ >= kWheelNotch || wheelRest_ <= -kWheelNotch) {
        // Rolling away from the user (up) goes back in reading order, towards the user onward.
        const int step = wheelRest_ > 0 ? -1 : 1;
        wheelRest_ += step * kWheelNotch;
        const int next = ShownScreen() + step;
        if (next >= 1 && next <= 9) {
            ClickScreen(next);
        }
    }
}

// --- the keys ---

void PagerModel::ShowScreenKey(int screen) {
    if (screen < 1 || screen > 9) {
        return;
    }
    // A shown screen's button is disabled (home's excepted) and takes no click; nor does a
    // held key, which repeats.
    if (screen != kHome && screen == ShownScreen()) {
        return;
    }
    ClickScreen(screen);
}

void PagerModel::SendWindowKey(WindowHandle window, int screen) {
    if (window == 0 || screen < 1 || screen > 9 || view_.IsOwnWindow(window)) {
        return;
    }
    // Where the window goes depends on the screen shown: after the switches under way.
    switchQueue_.RequestMove(
        [this, window, screen] { mover_->SendWindow(window, ShownScreen(), screen); });
}

}  // namespace tav
