// Where the tests click the pager: button centres in its client area (the buttons sit in Panel1
// at 1, 1, in a 3x3 grid of 36-pixel steps).
#pragma once

namespace tav::test {

struct Point {
    int x, y;
};
constexpr Point kButton3{1 + 72 + 15, 1 + 3 + 15};
constexpr Point kButton5{1 + 36 + 18, 1 + 33 + 16};
constexpr Point kButton9{1 + 72 + 15, 1 + 64 + 15};

}  // namespace tav::test
