// How long the Hider waits on the manager, shared by the files of its definitions.
#pragma once

#include <chrono>

namespace tav {

// How long the first move off the display may take to land (a busy manager takes its time, and
// judging too early would take a slow move for a refused one), how long a manager may take to
// add a desktop (those that add one took 20 to 40 ms with eight managers starting clients at
// once; those that keep their number never answer, which is what this wait costs them), how long
// to send a window to a desktop or to remove the added one, and how long a window sent back may
// stay unmapped and still be counted.
constexpr auto kMeasureFor = std::chrono::milliseconds(1500);
constexpr auto kDesktopAddedWithin = std::chrono::milliseconds(500);
constexpr auto kDesktopChangedWithin = std::chrono::milliseconds(1500);
constexpr auto kPollEvery = std::chrono::milliseconds(5);
constexpr auto kShowSettles = std::chrono::milliseconds(3000);

}  // namespace tav
