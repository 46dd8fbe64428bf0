// The pager model's menu commands, the tray icon's clicks and staying on top.
#include "pager/core/pagermodel.h"

#include "engine/census.h"
#include "settings/wallpaper.h"

namespace tav {

bool PagerModel::Checked(MenuEntry entry) const {
    switch (entry) {
        case MenuEntry::Show:
            return shown_;
        case MenuEntry::List:
            return listChecked_;
        case MenuEntry::Clock:
            return clock_;
        case MenuEntry::Top:
            return top_;
    }
    return false;
}

void PagerModel::SetChecked(MenuEntry entry, bool checked) {
    switch (entry) {
        case MenuEntry::Show:
            shown_ = checked;
            break;
        case MenuEntry::List:
            listChecked_ = checked;
            break;
        case MenuEntry::Clock:
            clock_ = checked;
            break;
        case MenuEntry::Top:
            top_ = checked;
            break;
    }
    view_.ShowChecked(entry, checked);
}

void PagerModel::ToggleShown() {
    RunHandler(boxes_, [&] {
        const bool show = !shown_;
        view_.ShowPager(show);
        view_.SetRefreshTimer(show);
        SetChecked(MenuEntry::Show, show);
    });
}

void PagerModel::BringForward() {
    if (!shown_) {
        ToggleShown();
        return;
    }
    view_.ComeForward();
}

void PagerModel::TrayClick(MouseButton button) {
    RunHandler(boxes_, [&] {
        if (button == MouseButton::Right) {
            const Rect monitor = Monitor().monitor;
            view_.PopUpMenu(monitor.right - 30, monitor.bottom - 100);
        }
    });
}

void PagerModel::TrayDoubleClick(MouseButton button) {
    RunHandler(boxes_, [&] {
        if (button == MouseButton::Left) {
            ToggleShown();
        }
    });
}

void PagerModel::ToggleClock() {
    RunHandler(boxes_, [&] {
        const bool on = !clock_;
        SetChecked(MenuEntry::Clock, on);
        view_.ShowClockLine(on);
        view_.SetClockTimer(on);
        // The list's refresh goes on only while the list shows.
        if (!on && view_.PagerWidth() < kListShownWidth) {
            view_.SetRefreshTimer(false);
        }
    });
}

void PagerModel::ToggleTop() {
    RunHandler(boxes_, [&] {
        TakeCensus(ws_, widgets_.windowList, widgets_.entries);
        const bool on = !top_;
        SetChecked(MenuEntry::Top, on);
        TakeCensus(ws_, widgets_.windowList, widgets_.entries);
        view_.SetStayOnTop(on);
    });
}

void PagerModel::RunScreenSaver() {
    RunHandler(boxes_, [&] { tav::RunScreenSaver(ws_, settingsPrefix_, widgets_.saver, boxes_); });
}

// --- staying on top ---

void PagerModel::TopTick() {
    RunHandler(boxes_, [&] { RaiseIfCovered(); });
}

bool PagerModel::RaiseIfCovered() {
    // Managers that ignore the "above" hint (and no manager at all) let a raised window cover
    // the pager; raising it again keeps it on top there too. Only when something covers it:
    // under a manager each raise is a restack, which costs the manager and the server work for
    // nothing. Not inside a switch or a move: asking would send their queued moves before the
    // step has queued them all.
    if (top_ && view_.PagerVisible() && !switchQueue_.Busy() &&
        (!coveredCheck_ || coveredCheck_())) {
        view_.Raise();
        return true;
    }
    return false;
}

void PagerModel::StackingChanged() {
    RunHandler(boxes_, [&] {
        const auto now = now_();
        if (lastPromptRaise_ && now - *lastPromptRaise_ < std::chrono::seconds(1)) {
            return;  // covered again so soon: the next tick of the top timer raises it
        }
        if (RaiseIfCovered()) {
            lastPromptRaise_ = now;
        }
    });
}

}  // namespace tav
