// The pager model's window list: its refresh and when it pauses, opening it, Move To and drops.
#include "pager/core/pagermodel.h"

namespace tav {

void PagerModel::RefreshTick() {
    // A tick inside a switch or a move would take a census in the middle of its steps, which
    // act on the census they started from; the tick after the step refreshes instead.
    if (!switchQueue_.Busy()) {
        RefreshList();
    }
}

void PagerModel::RefreshList() {
    RunHandler(boxes_, [&] {
        view_.SetRefreshTimer(true);
        // A refresh leaves no line chosen, whether or not any line changed.
        view_.ClearListSelection();
        listRefresh_.Refresh();
    });
}

void PagerModel::ToggleList() {
    RunHandler(boxes_, [&] {
        if (!shown_) {
            ToggleShown();
        }
        if (!listChecked_) {
            view_.ShowList(true);
            RefreshList();
            SetChecked(MenuEntry::List, true);
        } else {
            view_.ShowList(false);
            SetChecked(MenuEntry::List, false);
            view_.SetRefreshTimer(false);
        }
    });
}

void PagerModel::EnterList() {
    RunHandler(boxes_, [&] {
        // Working in the list starts at home.
        ClickScreen(5);
        // The home switch runs as this handler's own step: its error ends this handler too.
        if (switchQueue_.LastSwitchFailed()) {
            return;
        }
        view_.SetRefreshTimer(false);
    });
}

void PagerModel::LeaveList() {
    view_.SetRefreshTimer(true);
}

void PagerModel::PressOnList() {
    view_.SetRefreshTimer(false);
}

void PagerModel::MouseOverList() {
    ApplyButtons(CaptionsForScreen(5));
}

void PagerModel::MoveTo(int screen) {
    switchQueue_.RunMove([&] { mover_->MoveTo(screen, [this](int i) { return IsSelected(i); }); });
}

bool PagerModel::AcceptsDrag(bool fromListBox) const {
    return tav::AcceptsDrag(fromListBox, widgets_.windowList.Count());
}

void PagerModel::DropOn(int screen) {
    switchQueue_.RunMove(
        [&] { mover_->DropOnScreen(screen, [this](int i) { return IsSelected(i); }); });
}

}  // namespace tav
