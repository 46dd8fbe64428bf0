// Answers the dialog's modal pieces from queued answers and records every question asked.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "settings/configdialogs.h"

namespace tav::test {

// The strings are owned copies, because the views passed to InputQuery need not outlive the call.
struct Query {
    std::string caption;
    std::string prompt;
    std::string text;
    int maxLength = 0;
};

// A test fills the queues before it drives the dialog and reads the records afterwards. Each
// question is recorded before its answer is looked up, so one without an answer still shows in the
// records.
class Recorder : public ConfigDialogs {
  public:
    // Answers for the pickers and the input query, in order; nullopt cancels.
    std::deque<std::optional<std::string>> files;
    // A queue of its own, so order matters only among the input queries and not between them and
    // the pickers.
    std::deque<std::optional<std::string>> params;

    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<FilePicker> pickers;  // each opening, as the picker stood
    std::vector<Query> queries;

    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void ShowError(std::string_view message) override { errors.emplace_back(message); }
    std::optional<std::string> OpenFile(const FilePicker& picker) override {
        pickers.push_back(picker);
        if (files.empty()) {
            // A non-fatal failure, since the fatal macros cannot be used in a function that
            // returns a value; the dialog then carries on as if the user had cancelled.
            ADD_FAILURE() << "unexpected picker " << picker.name;
            return std::nullopt;
        }
        std::optional<std::string> answer = files.front();
        files.pop_front();
        return answer;
    }
    std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                          std::string_view text, int maxLength) override {
        queries.push_back(
            {std::string(caption), std::string(prompt), std::string(text), maxLength});
        if (params.empty()) {
            ADD_FAILURE() << "unexpected input query";
            return std::nullopt;
        }
        // Copied before the pop, which destroys the element that front refers to.
        std::optional<std::string> answer = params.front();
        params.pop_front();
        return answer;
    }
};

}  // namespace tav::test
