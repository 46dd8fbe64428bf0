// A pager view that records what the model asks it to show, and answers its questions from
// what it was asked before: the width follows the list opening and closing, the pager is
// visible until hidden, the chosen lines are the test's.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pager/core/pagerview.h"

namespace tav::test {

class RecordingView : public PagerView {
  public:
    std::vector<std::string> calls;
    bool refreshOn = true;
    bool clockOn = true;
    bool visible = true;
    int width = 460;  // the design width, before the first activation
    std::set<int> selected;
    std::set<WindowHandle> own;
    // Runs at each ProcessMessages: what arrives while a switch or a move processes messages.
    std::function<void()> whileProcessing;
    // What Close does: the form's window answers with the model's CloseRequested.
    std::function<void()> onClose;

    // The calls of one kind (those that start with prefix).
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }

    void ShowButton(int screen, const std::string& caption, bool enabled) override {
        calls.push_back("button " + std::to_string(screen) + " " + caption +
                        (enabled ? "" : " off"));
    }
    void ShowChecked(MenuEntry entry, bool checked) override {
        static const char* const names[] = {"Show", "List", "Clock", "Top"};
        calls.push_back(std::string("check ") + names[static_cast<int>(entry)] +
                        (checked ? " on" : " off"));
    }
    void SetRefreshTimer(bool on) override {
        refreshOn = on;
        calls.push_back(on ? "refresh on" : "refresh off");
    }
    void SetClockTimer(bool on) override {
        clockOn = on;
        calls.push_back(on ? "clock timer on" : "clock timer off");
    }
    bool IsLineSelected(int index) override { return selected.count(index) > 0; }
    void ClearListSelection() override {
        selected.clear();
        calls.push_back("clear selection");
    }
    int PagerWidth() override { return width; }
    void FocusButtons() override { calls.push_back("focus buttons"); }
    void ShowNarrow() override {
        width = 112;
        calls.push_back("narrow");
    }
    void ShowList(bool open) override {
        width = open ? 464 : 112;
        calls.push_back(open ? "list open" : "list closed");
    }
    void ShowClockLine(bool shown) override {
        calls.push_back(shown ? "clock line shown" : "clock line hidden");
    }
    void ShowPager(bool shown) override {
        visible = shown;
        calls.push_back(shown ? "pager shown" : "pager hidden");
    }
    bool PagerVisible() override { return visible; }
    void ComeForward() override { calls.push_back("forward"); }
    void Raise() override { calls.push_back("raise"); }
    void SetStayOnTop(bool on) override { calls.push_back(on ? "on top" : "not on top"); }
    void PopUpMenu(int x, int y) override {
        calls.push_back("menu at " + std::to_string(x) + "," + std::to_string(y));
    }
    void Close() override {
        calls.push_back("close");
        if (onClose) {
            onClose();
        }
    }
    bool IsOwnWindow(WindowHandle window) override { return own.count(window) > 0; }
    void LookLater(int milliseconds) override {
        calls.push_back("look later " + std::to_string(milliseconds));
    }
    void ProcessMessages() override {
        if (whileProcessing) {
            // Once: what the test sends arrives in the first pass of the loop.
            auto run = std::move(whileProcessing);
            whileProcessing = nullptr;
            run();
        }
    }
};

}  // namespace tav::test
