// The pager form's geometry and screen-button tables, shared by the .cpp files of TTavrinthForm1.
#pragma once

#include <QPoint>

#include "pager/core/placement.h"
#include "pager/main1.h"

namespace tav {

// Included only by the form's own .cpp files, each of which gets its own internal copy.
namespace {

// Pager geometry.
constexpr int kNarrowWidth = 112;                    // buttons only
constexpr int kWideWidth = 464;                      // with the window list
constexpr int kListOpenThreshold = kListShownWidth;  // wider than this: the window list is open
constexpr int kHeight = 132;
constexpr int kHeightWithoutClock = 102;
constexpr int kListLineHeight = 12;

inline QPoint ToQPoint(PagerPlace place) {
    return {place.x, place.y};
}

// The click handlers of the nine screen buttons, index 0 for screen 1.
void (TTavrinthForm1::*const kScreenClicks[])() = {
    &TTavrinthForm1::TLSBClick, &TTavrinthForm1::TSBClick, &TTavrinthForm1::TRSBClick,
    &TTavrinthForm1::LSBClick,  &TTavrinthForm1::MSBClick, &TTavrinthForm1::RSBClick,
    &TTavrinthForm1::BLSBClick, &TTavrinthForm1::BSBClick, &TTavrinthForm1::BRSBClick,
};

}  // namespace

}  // namespace tav
