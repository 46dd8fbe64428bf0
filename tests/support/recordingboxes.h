// Message and error boxes that record what they would show, for every test that drives code
// which reports through MessageBoxes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/boxes.h"

namespace tav::test {

struct RecordingBoxes : MessageBoxes {
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    // Both kinds in the order shown, as "message:TEXT" and "error:MESSAGE".
    std::vector<std::string> shown;
    // Runs while the error box "is shown", for tests that need something to happen there.
    std::function<void()> whileErrorShown;

    void ShowMessage(std::string_view text) override {
        messages.emplace_back(text);
        shown.push_back("message:" + std::string(text));
    }
    void ShowError(std::string_view message) override {
        errors.emplace_back(message);
        shown.push_back("error:" + std::string(message));
        if (whileErrorShown) {
            whileErrorShown();
        }
    }
};

}  // namespace tav::test
