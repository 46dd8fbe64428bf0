// Screen switching over the entries of the last census.
#include "engine/switching.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/census.h"
#include "engine/entry.h"
#include "engine/layout.h"
#include "engine/lines.h"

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

void ScreenSwitcher::MoveBy(const WindowEntry& e, int dx, int dy) {
    if (moving_) {
        MoveEntryBy(ws_, e, dx, dy);
    }
}

namespace {

// Where the window system shows the screen itself, the steps of one switch keep their records
// without moving a window; the moves are on again however the switch ends.
class ShownByWindowSystem {
  public:
    ShownByWindowSystem(bool& moving, bool shown) : moving_(moving) { moving_ = !shown; }
    ~ShownByWindowSystem() { moving_ = true; }
    ShownByWindowSystem(const ShownByWindowSystem&) = delete;
    ShownByWindowSystem& operator=(const ShownByWindowSystem&) = delete;

  private:
    bool& moving_;
};

}  // namespace

// Walks the census in list order; fn(classValue, line) decides per entry whether to read on.
template <typename Fn>
void ScreenSwitcher::ForEachCensusEntry(Fn&& fn) {
    for (int i = 0; i < lists_.listBox1.Count(); ++i) {
        const std::string line = lists_.listBox2.Get(i);
        fn(ReadEntryClass(line), line);
    }
}

std::vector<RecordedMove> ScreenSwitcher::RecordedMoves() const {
    std::vector<RecordedMove> moves;
    for (const Lines* list : {&lists_.listBox3, &lists_.listBox4}) {
        for (int i = 0; i < list->Count(); ++i) {
            const WindowEntry e = ReadEntry(list->Get(i));
            moves.push_back({e.handle, e.rect});
        }
    }
    return moves;
}

void ScreenSwitcher::KeepRecord() {
    std::vector<RecordedMove> moves = RecordedMoves();
    std::set<WindowHandle> recorded;
    for (const RecordedMove& m : moves) {
        recorded.insert(m.window);
    }
    // Home shown too: the other screens' windows are on record where they lie, so that one a
    // manager moves into view after a death (fluxbox drags the window it focuses then onto the
    // display) is put back. Without any, the record goes.
    for (const RecordedMove& m : sentAway_) {
        if (recorded.insert(m.window).second) {
            moves.push_back(m);
        }
    }
    ForEachCensusEntry([&](int cls, const std::string& line) {
        // Windows on the display are the switch's own to move; out-of-layout ones nobody moves.
        if (cls == 5 || cls == kClassOutOfLayout) {
            return;
        }
        try {
            const WindowEntry e = ReadEntry(line);
            if (recorded.insert(e.handle).second) {
                moves.push_back({e.handle, e.rect, true});
            }
        } catch (const std::exception&) {
            // A line that cannot be read is skipped here; the steps report it.
        }
    });
    ws_.KeepSwitchRecord(moves);
}

void ScreenSwitcher::SendNewWindowsAway() {
    if (shown_ == 5) {
        return;
    }
    std::set<WindowHandle> known;
    for (const RecordedMove& m : RecordedMoves()) {
        known.insert(m.window);
    }
    // Not a structured binding: clang 14, which clang-tidy runs on, cannot capture one.
    const std::pair<int, int> offset = BringInOffset(shown_, Unit());
    const int dx = offset.first;
    const int dy = offset.second;
    std::vector<WindowEntry> leaving;
    ForEachCensusEntry([&](int cls, const std::string& line) {
        if (cls != 5) {
            return;
        }
        const WindowEntry e = ReadEntry(line);
        if (known.count(e.handle) == 0) {
            leaving.push_back(e);
            sentAway_.push_back(
                {e.handle,
                 Rect{e.rect.left - dx, e.rect.top - dy, e.rect.right - dx, e.rect.bottom - dy},
                 true});
        }
    });
    if (leaving.empty()) {
        return;
    }
    KeepRecord();
    for (const WindowEntry& e : leaving) {
        MoveEntryBy(ws_, e, -dx, -dy);
    }
}

// Records the windows of one class in `record` with recordClass, keeps the record on the window
// system, and only then moves them: whenever the program dies, what has moved is on record.
// An entry that cannot be read ends the walk; the windows read before it still move.
template <typename Fn>
void ScreenSwitcher::RecordThenMove(int cls, Lines& record, const std::string& recordClass,
                                    Fn&& move) {
    std::vector<WindowEntry> entries;
    auto moveRecorded = [&] {
        KeepRecord();
        for (const WindowEntry& e : entries) {
            move(e);
        }
    };
    try {
        ForEachCensusEntry([&](int entryClass, const std::string& line) {
            if (entryClass != cls) {
                return;
            }
            const WindowEntry e = ReadEntry(line);
            record.Add(FormatEntry(recordClass, e.handle, e.rect));
            entries.push_back(e);
        });
    } catch (...) {
        moveRecorded();
        throw;
    }
    moveRecorded();
}

void ScreenSwitcher::ParkHomeWindows() {
    const int unit = Unit();
    RecordThenMove(5, lists_.listBox3, "0",
                   [&](const WindowEntry& e) { MoveBy(e, -ParkingDistance(unit), 0); });
    hooks_.StepEnd();
}

void ScreenSwitcher::BringInScreen(int screen) {
    const int unit = Unit();
    const std::pair<int, int> offset = BringInOffset(screen, unit);
    const int dx = offset.first;
    const int dy = offset.second;
    RecordThenMove(screen, lists_.listBox4, std::to_string(screen),
                   [&](const WindowEntry& e) { MoveBy(e, dx, dy); });
    hooks_.StepEnd();
}

void ScreenSwitcher::RestoreRecorded(Lines& list) {
    for (int i = 0; i < list.Count(); ++i) {
        const WindowEntry e = ReadEntry(list.Get(i));
        MoveBy(e, 0, 0);
        // On record where it went back to, not where the census of this switch found it.
        sentAway_.push_back({e.handle, e.rect, true});
    }
    list.Clear();
    // Only once the windows are back does their record go: a death in between puts them back
    // where they already are.
    KeepRecord();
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

template <typename Pred>
std::vector<WindowHandle> ScreenSwitcher::CensusWindowsBut(Pred&& stays) {
    std::vector<WindowHandle> windows;
    ForEachCensusEntry([&](int cls, const std::string& line) {
        if (cls == kClassOutOfLayout) {
            return;
        }
        try {
            const WindowEntry e = ReadEntry(line);
            if (!stays(cls, e.handle)) {
                windows.push_back(e.handle);
            }
        } catch (const std::exception&) {
            // A line that cannot be read is skipped here; the steps report it.
        }
    });
    return windows;
}

ButtonStates ScreenSwitcher::SwitchToScreen(int screen, const SetWallpaperFn& setWallpaper) {
    if (screen < 1 || screen > 9 || screen == 5) {
        throw std::invalid_argument("SwitchToScreen: screen " + std::to_string(screen));
    }
    if (inSight_ != nullptr) {
        inSight_->Forget();
    }
    setWallpaper(screen - 1);
    if (hooks_.PagerWidth() > 200) {
        hooks_.TimerOn();
    }
    // Where the windows are now: a census of the refresh may be older than the last switch,
    // and parking or bringing in by it would move the windows of another screen.
    TakeFreshCensus();
    SendNewWindowsAway();
    // One request where the window system shows screens itself; the records as for the moves.
    const ShownByWindowSystem shownBy(moving_, ws_.ShowScreen(screen));
    if (lists_.listBox4.Count() > 0) {
        RestoreRecorded(lists_.listBox4);
    } else if (shown_ == 5) {
        ParkHomeWindows();
    }
    // Away on a screen without windows the home windows are parked already, and what the census
    // finds on the display has just been sent to that screen's area.
    shown_ = screen;
    // Every window this census counted leaves the display but those of the screen shown.
    std::vector<WindowHandle> away =
        CensusWindowsBut([screen](int cls, WindowHandle) { return cls == screen; });
    BringInScreen(screen);
    if (inSight_ != nullptr) {
        inSight_->AfterSwitch(std::move(away));
    }
    return CaptionsForScreen(screen);
}

ButtonStates ScreenSwitcher::ReturnHome(const SetWallpaperFn& setWallpaper) {
    setWallpaper(4);
    std::vector<WindowHandle> away;
    if (shown_ != 5) {
        if (inSight_ != nullptr) {
            inSight_->Forget();
        }
        TakeFreshCensus();
        SendNewWindowsAway();
        // Every window this census counted leaves the display but the parked ones coming home.
        std::set<WindowHandle> parked;
        for (int i = 0; i < lists_.listBox3.Count(); ++i) {
            parked.insert(ReadEntry(lists_.listBox3.Get(i)).handle);
        }
        away = CensusWindowsBut(
            [&parked](int, WindowHandle window) { return parked.count(window) != 0; });
    }
    const ShownByWindowSystem shownBy(moving_, ws_.ShowScreen(5));
    if (lists_.listBox4.Count() > 0) {
        RestoreRecorded(lists_.listBox4);
    }
    if (lists_.listBox3.Count() > 0) {
        RestoreRecorded(lists_.listBox3);
    }
    if (inSight_ != nullptr && shown_ != 5) {
        inSight_->AfterSwitch(std::move(away));
    }
    shown_ = 5;
    return CaptionsForScreen(5);
}

void ScreenSwitcher::TakeFreshCensus() {
    // What was sent away is where this census finds it.
    sentAway_.clear();
    if (refresh_ != nullptr) {
        refresh_->Refresh();
        return;
    }
    lists_.listBox1.Clear();
    lists_.listBox2.Clear();
    TakeCensus(ws_, lists_.listBox1, lists_.listBox2);
}

void ScreenSwitcher::Close() {
    if (inSight_ != nullptr) {
        inSight_->Forget();
    }
    if (lists_.listBox3.Count() > 0) {
        RestoreRecorded(lists_.listBox3);
    }
    GatherWindows();
    GatherMinimizedWindows();
    // Every window is on the display now; the brought-in record must not send any back.
    ws_.KeepSwitchRecord({});
    shown_ = 5;
    sentAway_.clear();
}

namespace {

void PutBack(WindowSystem& ws, const RecordedMove& m) {
    // A window that has closed meanwhile is skipped by the move itself.
    ws.MoveWindow(m.window, m.home.left, m.home.top, m.home.right - m.home.left,
                  m.home.bottom - m.home.top, true);
}

}  // namespace

void PutRecordedWindowsBack(WindowSystem& ws, const std::vector<RecordedMove>& moves) {
    for (const RecordedMove& m : moves) {
        if (!m.stays) {
            PutBack(ws, m);
        }
    }
    for (const RecordedMove& m : moves) {
        Rect now;
        if (m.stays && ws.GetWindowRect(m.window, now) && now != m.home) {
            PutBack(ws, m);
        }
    }
}

int PutMovedRecordedWindowsBack(WindowSystem& ws, const std::vector<RecordedMove>& moves) {
    int moved = 0;
    for (const RecordedMove& m : moves) {
        Rect now;
        if (ws.GetWindowRect(m.window, now) && now != m.home) {
            PutBack(ws, m);
            ++moved;
        }
    }
    return moved;
}

namespace {

// No pager runs here: no list refresh to switch on, no messages of ours to process, and no
// window list open (a pager as narrow as the buttons alone).
class NoPagerHooks : public StepHooks {
  public:
    void TimerOn() override {}
    void ProcessMessages() override {}
    int PagerWidth() override { return 112; }
};

}  // namespace

void GatherCensusedWindows(WindowSystem& ws) {
    TextList titles;
    TextList entries;
    TextList parked;
    TextList broughtIn;
    TakeCensus(ws, titles, entries);
    NoPagerHooks hooks;
    ScreenSwitcher switcher(ws, PagerLists{titles, entries, parked, broughtIn}, hooks);
    switcher.Close();
}

}  // namespace tav
