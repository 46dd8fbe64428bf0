// Putting windows back after a death: the switch record that a program left on the display.
#pragma once

#include <chrono>
#include <optional>

namespace tav {

class XcbWindowSystem;

// Puts every window of the display's switch record back as going home does, skipping windows
// that have closed, and clears the record. With `wait`, only once the program that kept the
// record has ended: its keeper window is gone (waited for up to `wait`), so every request it
// sent before its death has been carried out and none can undo ours. Without, the caller knows
// the writer has gone (it holds the display's one-copy claim, which only the writer held).
// The number of windows put back; -1 when there is no record or its writer still runs.
int RecoverSwitchRecord(XcbWindowSystem& ws, std::optional<std::chrono::milliseconds> wait);

}  // namespace tav
