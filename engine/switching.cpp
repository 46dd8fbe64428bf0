// Screen switching over the entries of the last census.
#include "engine/switching.h"

#include <stdexcept>
#include <string>

#include "engine/census.h"
#include "engine/entry.h"
#include "engine/layout.h"

namespace tav {
ButtonStates CaptionsForScreen(int shown) {
    ButtonStates states;
    for (int screen = 1; screen <= 9; ++screen) {
        auto& s = states[static_cast<std::size_t>(screen - 1)];
        const bool isShown = screen == shown;
        s.caption = isShown ? "X" : std::to_string(screen);
        // The home button stays enabled: clicking it again just puts the home wallpaper back.
        s.enabled = !isShown || screen == 5;
    }
    return states;
}

int ScreenSwitcher::Unit() {
    return LayoutUnit(ws_.DisplayWidth(), ws_.DisplayHeight());
}

// Walks the census in list order; fn(classValue, line) decides per entry whether to read on.
template <typename Fn>
void ScreenSwitcher::ForEachCensusEntry(Fn&& fn) {
    for (int i = 0; i < lists_.listBox1.Count(); ++i) {
        const std::string line = lists_.listBox2.Get(i);
        fn(ReadEntryClass(line), line);
    }
}

void ScreenSwitcher::ParkHomeWindows() {
    const int unit = Unit();
    ForEachCensusEntry([&](int cls, const std::string& line) {
        if (cls != 5) {
            return;
        }
        const WindowEntry e = ReadEntry(line);
        lists_.listBox3.Add(FormatEntry("0", e.handle, e.rect));
        MoveEntryBy(ws_, e, -ParkingDistance(unit), 0);
    });
    hooks_.StepEnd();
}

void ScreenSwitcher::BringInScreen(int screen) {
    const int unit = Unit();
    const auto [dx, dy] = BringInOffset(screen, unit);
    ForEachCensusEntry([&](int cls, const std::string& line) {
        if (cls != screen) {
            return;
        }
        const WindowEntry e = ReadEntry(line);
        lists_.listBox4.Add(FormatEntry(std::to_string(screen), e.handle, e.rect));
        MoveEntryBy(ws_, e, dx, dy);
    });
    hooks_.StepEnd();
}

void ScreenSwitcher::RestoreRecorded(Lines& list) {
    for (int i = 0; i < list.Count(); ++i) {
        MoveEntryBy(ws_, ReadEntry(list.Get(i)), 0, 0);
    }
    list.Clear();
    hooks_.StepEnd();
}

void ScreenSwitcher::GatherWindows() {
    const int unit = Unit();
    ForEachCensusEntry([&](int cls, const std::string& line) {
        if (const auto offset = GatherOffset(cls, unit)) {
            MoveEntryBy(ws_, ReadEntry(line), offset->first, offset->second);
        }
    });
    hooks_.StepEnd();
}

void ScreenSwitcher::GatherMinimizedWindows() {
    const int W = ws_.DisplayWidth();
    const int H = ws_.DisplayHeight();
    const int unit = LayoutUnit(W, H);
    ws_.EnumWindows([&](WindowHandle window) {
        std::string title;
        Rect r;
        if (!ws_.IsIconic(window) || !ReadTitledWindow(ws_, window, title, r) || IsEmptyRect(r)) {
            return true;
        }
        // A minimized window at home is already where closing would put it.
        const int cls = ClassValue(ClassifyRect(r, W, H, unit));
        if (cls == 5) {
            return true;
        }
        if (const auto offset = GatherOffset(cls, unit)) {
            MoveEntryBy(ws_, WindowEntry{0, window, r}, offset->first, offset->second);
        }
        return true;
    });
    hooks_.StepEnd();
}

ButtonStates ScreenSwitcher::SwitchToScreen(int screen, const SetWallpaperFn& setWallpaper) {
    if (screen < 1 || screen > 9 || screen == 5) {
        throw std::invalid_argument("SwitchToScreen: screen " + std::to_string(screen));
    }
    setWallpaper(screen - 1);
    if (hooks_.PagerWidth() > 200) {
        hooks_.TimerOn();
    }
    if (lists_.listBox4.Count() > 0) {
        RestoreRecorded(lists_.listBox4);
    } else {
        ParkHomeWindows();
    }
    BringInScreen(screen);
    return CaptionsForScreen(screen);
}

ButtonStates ScreenSwitcher::ReturnHome(const SetWallpaperFn& setWallpaper) {
    setWallpaper(4);
    if (lists_.listBox4.Count() > 0) {
        RestoreRecorded(lists_.listBox4);
    }
    if (lists_.listBox3.Count() > 0) {
        RestoreRecorded(lists_.listBox3);
    }
    return CaptionsForScreen(5);
}

void ScreenSwitcher::Close() {
    if (lists_.listBox3.Count() > 0) {
        RestoreRecorded(lists_.listBox3);
    }
    GatherWindows();
    GatherMinimizedWindows();
}

}  // namespace tav
