// The in-memory window manager used by the tests.
#include "engine/winsys/fakedesktop.h"

#include <algorithm>
#include <stdexcept>

#include "engine/desktopplane.h"
#include "engine/shortstring.h"

namespace tav {

namespace {
// Commas go in only once the output has text, so an empty part in the middle keeps its place: 20,
// 0, an empty path and 0 give "20,0,,0". An empty first part would leave no comma; the callers
// here start with a number.
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) {
            out += ',';
        }
        out += p;
    }
    return out;
}
}  // namespace

// The pointer goes into windows_, so adding, closing or raising a window can leave it dangling or
// on another window. Look the handle up again after any of these.
FakeDesktop::Window* FakeDesktop::Find(WindowHandle handle) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [handle](const Window& w) { return w.handle == handle; });
    return it == windows_.end() ? nullptr : &*it;
}

const FakeDesktop::Window* FakeDesktop::Find(WindowHandle handle) const {
    return const_cast<FakeDesktop*>(this)->Find(handle);
}

// The revision moves before the duplicate check, so a refused handle still counts as a change.
void FakeDesktop::AddWindow(WindowHandle handle, std::string title, Rect rect, bool visible) {
    Changed();
    if (Find(handle) != nullptr) {
        throw std::logic_error("FakeDesktop: window " + std::to_string(handle) + " exists");
    }
    windows_.push_back(Window{handle, std::move(title), rect, visible});
    // With desktops this turns the plane rectangle into a desktop and a place there. Outside the
    // layout, the window keeps the default desktop 4 and the rectangle as given.
    Place(windows_.back(), rect);
}

void FakeDesktop::Place(Window& w, const Rect& plane) {
    if (!desktops_) {
        w.rect = plane;
        return;
    }
    if (w.sticky) {
        return;  // never moved by the pager
    }
    // Out of the layout: left on its desktop, where it is.
    if (const auto at = DesktopPlaceOf(plane, shown_, width_, height_)) {
        w.desktop = at->desktop;
        w.rect = at->place;
    }
}

// The inverse of Place. It reckons from shown_, not current_, so ShowDesktopElsewhere does not
// shift the rectangles reported here.
Rect FakeDesktop::PlaneRect(const Window& w) const {
    return desktops_ && !w.sticky ? PlaneRectOnDesktop(w.desktop, w.rect, shown_, width_, height_)
                                  : w.rect;
}

void FakeDesktop::UseDesktops() {
    // Set before the loop, because Place stores plain plane coordinates as long as this is false.
    desktops_ = true;
    shown_ = 5;
    current_ = kHomeDesktop;
    for (Window& w : windows_) {
        // A copy, since Place overwrites w.rect while it holds its argument by reference.
        const Rect plane = w.rect;
        // The fallback for a window out of the layout, whose desktop Place leaves alone.
        w.desktop = kHomeDesktop;
        Place(w, plane);
    }
}

std::optional<int> FakeDesktop::DesktopOf(WindowHandle handle) const {
    const auto* w = Find(handle);
    if (!desktops_ || w == nullptr) {
        return std::nullopt;
    }
    return w->sticky ? -1 : w->desktop;
}

std::optional<Rect> FakeDesktop::PlaceOnDesktop(WindowHandle handle) const {
    const auto* w = Find(handle);
    return desktops_ && w != nullptr ? std::optional<Rect>(w->rect) : std::nullopt;
}

void FakeDesktop::SetSticky(WindowHandle handle) {
    Changed();
    if (auto* w = Find(handle)) {
        // Converted while the window still counts as lying on one desktop: once sticky is set,
        // PlaneRect returns the stored rectangle as it is, and the window would seem to jump.
        w->rect = PlaneRect(*w);
        w->sticky = true;
    }
}

bool FakeDesktop::ShowScreen(int screen) {
    if (!desktops_) {
        return false;
    }
    Changed();
    Record("ShowScreen(" + std::to_string(screen) + ")");
    // No window is touched: PlaneRect works out the new plane positions from shown_ at the next
    // query.
    shown_ = screen;
    current_ = screen - 1;
    return true;
}

void FakeDesktop::AddWindowOnTop(WindowHandle handle, std::string title, Rect rect, bool visible) {
    AddWindow(handle, std::move(title), rect, visible);
    Raise(handle);
}

void FakeDesktop::CloseWindow(WindowHandle handle) {
    Changed();
    std::erase_if(windows_, [handle](const Window& w) { return w.handle == handle; });
}

void FakeDesktop::Raise(WindowHandle handle) {
    Changed();
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [handle](const Window& w) { return w.handle == handle; });
    if (it != windows_.end()) {
        // Brings the window to the front and keeps the order of the others: raising c in a, b, c
        // gives c, a, b.
        std::rotate(windows_.begin(), it, it + 1);
    }
}

void FakeDesktop::SetTitle(WindowHandle handle, std::string title) {
    Changed();
    if (auto* w = Find(handle)) {
        w->title = std::move(title);
    }
}

void FakeDesktop::SetVisible(WindowHandle handle, bool visible) {
    Changed();
    if (auto* w = Find(handle)) {
        w->visible = visible;
    }
}

void FakeDesktop::SetIconic(WindowHandle handle, bool iconic) {
    Changed();
    if (auto* w = Find(handle)) {
        w->iconic = iconic;
        // Restoring shows the window even if SetVisible had hidden it before.
        w->visible = !iconic;
    }
}

void FakeDesktop::SetRect(WindowHandle handle, Rect rect) {
    Changed();
    if (auto* w = Find(handle)) {
        Place(*w, rect);
    }
}

std::optional<Rect> FakeDesktop::RectOf(WindowHandle handle) const {
    if (const auto* w = Find(handle)) {
        return PlaneRect(*w);
    }
    return std::nullopt;
}

void FakeDesktop::ActivateWindow(WindowHandle handle, bool ontoDisplay) {
    Window* w = Find(handle);
    if (w == nullptr) {
        return;
    }
    // A copy, taken before SetRect can change the window's rectangle, for the report below.
    const Rect before = w->rect;
    const Rect& r = w->rect;
    // Only a window with no pixel on the display counts: at width 640 a left edge of 640 is off,
    // 639 is not. The size is kept, so -640, 0, -240, 300 becomes 0, 0, 400, 300.
    if (ontoDisplay && (r.right <= 0 || r.bottom <= 0 || r.left >= width_ || r.top >= height_)) {
        SetRect(handle, Rect{0, 0, r.right - r.left, r.bottom - r.top});
    }
    // Raise reorders windows_, so w and r may name another window from here on; the report uses
    // only the handle and the copy.
    Raise(handle);
    if (activationHandler_) {
        activationHandler_(ManagerActivation{handle, before, false});
    }
}

void FakeDesktop::ShowHidingDesktop(WindowHandle handle) {
    const Window* w = Find(handle);
    if (w == nullptr) {
        return;
    }
    // Set before the handler runs, so that a handler calling ShowUsersDesktop leaves it cleared.
    hidingDesktopShown_ = true;
    if (activationHandler_) {
        activationHandler_(ManagerActivation{handle, w->rect, true});
    }
}

void FakeDesktop::ShowUsersDesktop() {
    Record("ShowUsersDesktop");
    hidingDesktopShown_ = false;
}

void FakeDesktop::SetDisplaySize(int width, int height) {
    Changed();
    width_ = width;
    height_ = height;
}

void FakeDesktop::ScriptWinExec(std::string commandLine, unsigned result) {
    winExecResults_[std::move(commandLine)] = result;
}

void FakeDesktop::ScriptWallpaper(std::string path, int result) {
    wallpaperResults_[std::move(path)] = result;
}

std::optional<std::uint64_t> FakeDesktop::CensusRevision() {
    if (!trackRevision_) {
        return std::nullopt;
    }
    return revision_;
}

std::vector<std::string> FakeDesktop::CallsOf(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls_) {
        // A call shorter than the prefix yields a shorter substring and does not match.
        if (std::string_view(c).substr(0, prefix.size()) == prefix) {
            out.push_back(c);
        }
    }
    return out;
}

void FakeDesktop::EnumWindows(const std::function<bool(WindowHandle)>& callback) {
    Record("EnumWindows");
    // A snapshot: windows that open or close inside the callback do not disturb the pass.
    std::vector<WindowHandle> order;
    order.reserve(windows_.size());
    for (const auto& w : windows_) {
        order.push_back(w.handle);
    }
    for (WindowHandle h : order) {
        // A window closed during the pass still has its handle passed on; the queries then answer
        // 0 or false for it.
        if (!callback(h)) {
            break;
        }
    }
}

int FakeDesktop::GetWindowText(WindowHandle window, std::string& text, int bufferSize) {
    Record("GetWindowText(" + Join({std::to_string(window), std::to_string(bufferSize)}) + ")");
    text.clear();
    const auto* w = Find(window);
    // The size includes the terminator, as in the Windows call, so a buffer of 1 has no room for
    // text. The result 0 stands for an unknown window and an empty title alike.
    if (w == nullptr || bufferSize <= 1) {
        return 0;
    }
    text = Utf8Prefix(w->title, static_cast<std::size_t>(bufferSize - 1));
    return static_cast<int>(Utf8Length(text));
}

bool FakeDesktop::GetWindowRect(WindowHandle window, Rect& rect) {
    Record("GetWindowRect(" + std::to_string(window) + ")");
    if (const auto* w = Find(window)) {
        rect = PlaneRect(*w);
        return true;
    }
    return false;
}

bool FakeDesktop::IsWindowVisible(WindowHandle window) {
    Record("IsWindowVisible(" + std::to_string(window) + ")");
    const auto* w = Find(window);
    return w != nullptr && w->visible;
}

bool FakeDesktop::IsIconic(WindowHandle window) {
    Record("IsIconic(" + std::to_string(window) + ")");
    const auto* w = Find(window);
    return w != nullptr && w->iconic;
}

bool FakeDesktop::MoveWindow(WindowHandle window, int x, int y, int width, int height,
                             bool repaint) {
    // Tested before anything is recorded or changed, so the fatal move leaves no trace. After
    // DieAfterMoves(2) two calls pass, counting 2, 1, 0, and the third throws; the reset to -1
    // lets later moves work again.
    if (movesBeforeDeath_ == 0) {
        movesBeforeDeath_ = -1;
        throw Died{};
    }
    if (movesBeforeDeath_ > 0) {
        --movesBeforeDeath_;
    }
    Changed();
    Record("MoveWindow(" +
           Join({std::to_string(window), std::to_string(x), std::to_string(y),
                 std::to_string(width), std::to_string(height), repaint ? "1" : "0"}) +
           ")");
    auto* w = Find(window);
    if (w == nullptr) {
        return false;  // the window closed since it was counted
    }
    // On a 640 wide display a 400 wide window sent to x = 900 lands at 240, and one sent to -640
    // at 0. The inner max keeps the upper bound from going below 0 for a window larger than the
    // display, as std::clamp requires.
    if (keepInSight_) {
        // Back onto the display, each edge no further than it has to go.
        x = std::clamp(x, 0, std::max(0, width_ - width));
        y = std::clamp(y, 0, std::max(0, height_ - height));
    }
    // Place ignores sticky windows and places outside the layout, yet the call still reports
    // success.
    Place(*w, Rect{x, y, x + width, y + height});
    return true;
}

unsigned FakeDesktop::WinExec(std::string_view commandLine, unsigned showCommand) {
    Record("WinExec(" + std::string(commandLine) + "," + std::to_string(showCommand) + ")");
    auto it = winExecResults_.find(commandLine);
    // WinExec reports success with values above 31, so a command without a script counts as
    // started.
    return it == winExecResults_.end() ? 33 : it->second;
}

std::string FakeDesktop::GetWindowsDirectory() {
    Record("GetWindowsDirectory");
    return windowsDirectory_;
}

int FakeDesktop::SystemParametersInfo(unsigned action, unsigned param, std::string_view path,
                                      unsigned winIni) {
    Record("SystemParametersInfo(" +
           Join({std::to_string(action), std::to_string(param), std::string(path),
                 std::to_string(winIni)}) +
           ")");
    auto it = wallpaperResults_.find(path);
    const int result = it == wallpaperResults_.end() ? 1 : it->second;
    // A call scripted to fail with 0 leaves the previous wallpaper in place.
    if (result != 0 && action == kSetDeskWallpaper) {
        wallpaper_ = std::string(path);
    }
    return result;
}

int FakeDesktop::DisplayWidth() {
    return width_;
}
int FakeDesktop::DisplayHeight() {
    return height_;
}
Rect FakeDesktop::WorkArea() {
    // The fallback is worked out at each call and so follows SetDisplaySize.
    return workArea_.value_or(Rect{0, 0, width_, height_});
}
std::vector<Monitor> FakeDesktop::Monitors() {
    // A list that was set is returned even when it is empty; only nullopt falls back to the base
    // class.
    return monitors_ ? *monitors_ : WindowSystem::Monitors();
}

}  // namespace tav
