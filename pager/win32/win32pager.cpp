// The pager window on Windows: its creation, layout and placement, the screen buttons, the
// window list's events, the timers and the window procedure.
#include "pager/win32/win32pager.h"

#include <commctrl.h>

#include <utility>

#include "engine/monitors.h"
#include "engine/winsys/win32/utf16.h"
#include "pager/core/placement.h"

namespace tav {

namespace {

// The pager's geometry in the design's pixels (96 dpi).
constexpr int kHeight = 132;
constexpr int kHeightWithoutClock = 102;
constexpr int kPanel2Height = 28;
constexpr int kListLineHeight = 12;
// These rectangles hold left, top, right and bottom, unlike kButtonPlaces, which holds widths and
// heights. This one is 110 wide and 102 high.
constexpr RECT kPanel1 = {1, 1, 111, 103};
constexpr RECT kPanel2 = {1, 104, 111, 132};
constexpr RECT kClockRect = {5, 108, 108, 127};  // Panel3 inside Panel2
// The list begins at 120, beyond the narrow window's width of 112, so narrowing the pager cuts the
// list off without hiding the control.
constexpr RECT kListRect = {120, 8, 457, 93};

// The screen buttons inside Panel1: left, top, width, height.
constexpr int kButtonPlaces[9][4] = {
    {4, 3, 33, 31},   {36, 3, 37, 31}, {72, 3, 31, 31},  {4, 33, 33, 32},  {36, 33, 37, 32},
    {72, 33, 31, 32}, {4, 64, 33, 31}, {36, 64, 37, 31}, {72, 64, 31, 31},
};

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT_PTR kClockTimer = 2;
constexpr UINT_PTR kTopTimer = 3;
constexpr UINT_PTR kLookTimer = 4;
constexpr UINT kFirstActivation = WM_APP + 1;

// A null handle, or one whose window is gone, counts as foreign: the thread lookup returns 0 for
// the latter.
bool OwnProcess(HWND window) {
    DWORD pid = 0;
    return window != nullptr && ::GetWindowThreadProcessId(window, &pid) != 0 &&
           pid == ::GetCurrentProcessId();
}

}  // namespace

// The order of the steps matters. The icon is made before the class that names it, the dpi is read
// before fonts and layout because Px scales by it, and the controls exist before they are given
// fonts and places. The model's creation needs the finished window, since the model drives it
// through the PagerView calls.
Win32Pager::Win32Pager(WindowSystem& ws, Win32MessageBoxes& boxes)
    : ws_(ws),
      boxes_(boxes),
      model_(ws_, boxes_, *this, {windowList_, entries_, backdrops_, saver_}) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    MakeIcon();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Win32Pager::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A window class takes a system colour as its index plus one, cast to a brush, so that index 0
    // is not mistaken for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kPagerWindowClass;
    windowClass.hIcon = icon_;
    windowClass.hIconSm = icon_;
    ::RegisterClassExW(&windowClass);

    // Borderless, above other windows, and no taskbar button: the tray icon stands for it.
    window_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPagerWindowClass, L"",
                                WS_POPUP | WS_CLIPCHILDREN, 0, 0, width_, height_, nullptr, nullptr,
                                instance, this);
    // Without a window the object stays inert: Closed() is true, Start does nothing and the
    // model's creation is not run.
    if (window_ == nullptr) {
        return;
    }
    const UINT dpi = ::GetDpiForWindow(window_);
    // A dpi of 0 means the query failed; 96 then draws the design's pixels one to one.
    dpi_ = dpi != 0 ? dpi : 96;
    boxes_.SetOwner(window_);
    CreateControls();
    BuildMenus();
    SetFonts();
    LayOut();
    AddTrayIcon();
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");

    // The three timers run from the start.
    SetRefreshTimer(true);
    SetClockTimer(true);
    ::SetTimer(window_, kTopTimer, 1000, nullptr);
    // Fills the clock at once; the timer's first tick is a second away.
    UpdateClock();

    // The creation: the clock line's panel under the buttons, the running height, the corner,
    // and the settings and start-up programs last.
    ResizeTo(width_, kHeight);
    // Follows the resize because the corner is worked out from the window's size.
    SetCornerPosition();
    model_.Create();
}

// Destroying the window runs the WM_DESTROY branch of Handle before the call returns, while the
// members it uses are still alive. If the window was closed earlier, window_ is already null and
// this step is skipped. The popup menus are attached to no window, so they must be destroyed by
// hand, and the fonts and icon go only after the window that used them.
Win32Pager::~Win32Pager() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    for (HMENU menu : {pagerMenu_, listMenu_}) {
        if (menu != nullptr) {
            ::DestroyMenu(menu);
        }
    }
    for (HFONT font : {buttonFont_, clockFont_, listFont_}) {
        if (font != nullptr) {
            ::DeleteObject(font);
        }
    }
    if (icon_ != nullptr) {
        ::DestroyIcon(icon_);
    }
}

void Win32Pager::Start() {
    if (window_ == nullptr) {
        return;
    }
    ShowPager(true);
    // The first showing activates the pager whether or not the system hands it the focus.
    ::PostMessageW(window_, kFirstActivation, 0, 0);
}

void Win32Pager::RequestClose() {
    Close();
}

// --- layout and placement ---

int Win32Pager::Px(int logical) const {
    // MulDiv rounds to the nearest whole pixel: at 144 dpi, 112 becomes 168 and 13 becomes 20
    // (from 19.5).
    return ::MulDiv(logical, static_cast<int>(dpi_), 96);
}

SIZE Win32Pager::PhysicalSize() const {
    return {Px(width_), Px(height_)};
}

// The 0, 0, 10, 10 places are placeholders until LayOut runs. For a child window the menu argument
// carries its command id, so the button of screen 5 sits in buttons_[4] and reports id 105.
void Win32Pager::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    for (int screen = 1; screen <= 9; ++screen) {
        buttons_[screen - 1] = ::CreateWindowExW(
            0, WC_BUTTONW, std::to_wstring(screen).c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(pagerid::kScreenButton + screen)),
            instance, nullptr);
    }
    clock_ = ::CreateWindowExW(
        WS_EX_STATICEDGE, WC_STATICW, L"",
        WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY, 0, 0, 10, 10, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(pagerid::kClockLine)), instance, nullptr);
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTBOXW, L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_EXTENDEDSEL |
                                  LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                              0, 0, 10, 10, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(pagerid::kWindowList)),
                              instance, nullptr);
    ::SetWindowSubclass(list_, &Win32Pager::ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // Must follow the creation of the list, as attaching sends messages to the control to fill it.
    windowList_.Attach(list_);
}

// Runs again after each dpi change, because font heights are in physical pixels. The previous
// three fonts are deleted, or every change would leak them; on the first run they are null.
void Win32Pager::SetFonts() {
    for (HFONT font : {buttonFont_, clockFont_, listFont_}) {
        if (font != nullptr) {
            ::DeleteObject(font);
        }
    }
    // A negative height asks for the height of the characters rather than of the whole cell, so 13
    // at 96 dpi is passed as -13.
    auto make = [this](int height, int weight, DWORD pitch, const wchar_t* face) {
        return ::CreateFontW(-Px(height), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, pitch,
                             face);
    };
    // The proportional bold face of the buttons, the fixed-pitch one of the clock and the list.
    buttonFont_ = make(13, FW_BOLD, VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif");
    clockFont_ = make(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Courier New");
    listFont_ = make(13, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Courier New");
    for (HWND button : buttons_) {
        ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), TRUE);
    }
    ::SendMessageW(clock_, WM_SETFONT, reinterpret_cast<WPARAM>(clockFont_), TRUE);
    ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(listFont_), TRUE);
    ::SendMessageW(list_, LB_SETITEMHEIGHT, 0, Px(kListLineHeight));
}

void Win32Pager::LayOut() {
    // Width and height are scaled by themselves, not taken from scaled edges, so controls of equal
    // design size stay equal at every dpi.
    auto place = [this](HWND control, const RECT& r) {
        ::MoveWindow(control, Px(r.left), Px(r.top), Px(r.right - r.left), Px(r.bottom - r.top),
                     TRUE);
    };
    for (int i = 0; i < 9; ++i) {
        // Button places are relative to Panel1, whose corner is at 1, 1. For i = 4 the entry 36,
        // 33, 37, 32 gives left 37, top 34, right 74 and bottom 66.
        const int* p = kButtonPlaces[i];
        place(buttons_[i], RECT{kPanel1.left + p[0], kPanel1.top + p[1], kPanel1.left + p[0] + p[2],
                                kPanel1.top + p[1] + p[3]});
    }
    place(clock_, kClockRect);
    place(list_, kListRect);
}

// Position and size are always applied together here. left_ and top_ are physical display pixels,
// while width_ and height_ are design pixels and are scaled on the way. The flags keep the
// stacking order and the activation as they were.
void Win32Pager::Place(int x, int y) {
    left_ = x;
    top_ = y;
    const SIZE size = PhysicalSize();
    ::SetWindowPos(window_, nullptr, x, y, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Win32Pager::ResizeTo(int width, int height) {
    width_ = width;
    height_ = height;
    Place(left_, top_);
}

Rect Win32Pager::PlacementArea() {
    return model_.Monitor().area;
}

// Call this after changing width_ or height_, as ShowNarrow does: the corner depends on the size,
// and Place then applies both.
void Win32Pager::SetCornerPosition() {
    const SIZE size = PhysicalSize();
    const PagerPlace corner = CornerPosition(PlacementArea(), size.cx, size.cy);
    Place(corner.x, corner.y);
}

// BeginPaint and EndPaint are needed even for this little drawing, because they mark the area as
// painted; otherwise WM_PAINT would keep coming. With the clock line hidden the window is 102
// high, so Panel2, which starts at 104, falls outside it.
void Win32Pager::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(window_, &paint);
    auto scaled = [this](const RECT& r) {
        return RECT{Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)};
    };
    RECT panel1 = scaled(kPanel1);
    ::DrawEdge(dc, &panel1, EDGE_SUNKEN, BF_RECT);
    RECT panel2 = scaled(kPanel2);
    ::DrawEdge(dc, &panel2, BDR_RAISEDINNER, BF_RECT);
    ::EndPaint(window_, &paint);
}

// --- PagerView: the buttons, the list, the pager window ---

void Win32Pager::ShowButton(int screen, const std::string& caption, bool enabled) {
    // Screens count from 1 and the array from 0, so anything outside 1 to 9 would index past the
    // array.
    if (screen < 1 || screen > 9) {
        return;
    }
    const HWND button = buttons_[screen - 1];
    ::SetWindowTextW(button, win32::WidenShown(caption).c_str());
    ::EnableWindow(button, enabled ? TRUE : FALSE);
}

// If the list had the focus, its WM_KILLFOCUS handling sees the pager window as the receiver and
// calls the model's LeaveList before this returns.
void Win32Pager::FocusButtons() {
    ::SetFocus(window_);
}

void Win32Pager::ShowNarrow() {
    width_ = kNarrowWidth;
    SetCornerPosition();
}

void Win32Pager::ShowClockLine(bool shown) {
    if (shown) {
        height_ += kPanel2Height + 1;
        Place(left_, top_ - Px(kPanel2Height));
    } else {
        height_ = kHeightWithoutClock;
        Place(left_, top_ + Px(kPanel2Height));
    }
}

void Win32Pager::ShowPager(bool shown) {
    if (!shown) {
        ::ShowWindow(window_, SW_HIDE);
        return;
    }
    ::ShowWindow(window_, SW_SHOW);
    Raise();
    ::SetForegroundWindow(window_);
}

bool Win32Pager::PagerVisible() {
    return ::IsWindowVisible(window_) != 0;
}

void Win32Pager::ComeForward() {
    if (::IsIconic(window_)) {
        ::ShowWindow(window_, SW_RESTORE);
    }
    Raise();
    ::SetForegroundWindow(window_);
}

void Win32Pager::Raise() {
    // HWND_TOP only moves the window up among those of its own kind and does not end the topmost
    // state; SetStayOnTop does that with HWND_NOTOPMOST.
    const HWND above = model_.Checked(MenuEntry::Top) ? HWND_TOPMOST : HWND_TOP;
    ::SetWindowPos(window_, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Pager::SetStayOnTop(bool on) {
    ::SetWindowPos(window_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Walks up the stacking order from the pager and stops at the first visible, unminimized window of
// another process whose rectangle overlaps the pager's. Windows that merely touch do not count: if
// the pager ends at x = 100 and the other begins at 100, the intersection is empty.
bool Win32Pager::Covered() const {
    RECT mine{};
    ::GetWindowRect(window_, &mine);
    for (HWND w = ::GetWindow(window_, GW_HWNDPREV); w != nullptr;
         w = ::GetWindow(w, GW_HWNDPREV)) {
        RECT theirs{};
        RECT both{};
        // The program's own windows (its menus, its boxes) may lie above it.
        if (::IsWindowVisible(w) && !::IsIconic(w) && !OwnProcess(w) &&
            ::GetWindowRect(w, &theirs) && ::IntersectRect(&both, &mine, &theirs)) {
            return true;
        }
    }
    return false;
}

// Posted rather than sent, so the close is handled after the running handler has returned to a
// message loop. The WM_CLOSE branch then asks the model, which may decline.
void Win32Pager::Close() {
    if (window_ != nullptr) {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }
}

bool Win32Pager::IsOwnWindow(WindowHandle window) {
    return OwnProcess(win32::WindowOf(window));
}

// --- timers and messages ---

void Win32Pager::SetRefreshTimer(bool on) {
    // Switching on a timer that runs keeps its next tick where it was.
    if (on && !refreshOn_) {
        ::SetTimer(window_, kRefreshTimer, 1000, nullptr);
    } else if (!on && refreshOn_) {
        ::KillTimer(window_, kRefreshTimer);
    }
    refreshOn_ = on;
}

void Win32Pager::SetClockTimer(bool on) {
    // As with the refresh timer, a repeated request must not restart the countdown, or calls less
    // than a second apart would keep putting off the tick.
    if (on && !clockOn_) {
        ::SetTimer(window_, kClockTimer, 1000, nullptr);
    } else if (!on && clockOn_) {
        ::KillTimer(window_, kClockTimer);
    }
    clockOn_ = on;
}

void Win32Pager::LookLater(int milliseconds) {
    ::SetTimer(window_, kLookTimer, static_cast<UINT>(milliseconds), nullptr);
}

// Waiting messages are dispatched inside the caller's step, so timers, clicks and commands can
// enter the model again before this returns.
void Win32Pager::ProcessMessages() {
    if (idle_) {
        idle_();
    }
    if (!PumpMessages()) {
        // The program's loop ends on the quit message, not this handler's.
        ::PostQuitMessage(0);
    }
}

bool Win32Pager::PumpMessages() {
    MSG message;
    // Two ranges leave out just WM_HOTKEY, which stays queued for the program's loop. The lower
    // range is emptied before the upper one is looked at, so messages are not handled strictly in
    // the order they were posted.
    for (const auto& [first, last] : {std::pair<UINT, UINT>{0, WM_HOTKEY - 1},
                                      std::pair<UINT, UINT>{WM_HOTKEY + 1, 0xFFFFFFFF}}) {
        while (::PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit message has been taken off the queue by now, so the caller must end its
                // loop or post it again, as ProcessMessages does.
                return false;
            }
            // A key handled here is not dispatched, so the focused control does not act on it as
            // well.
            if (!TranslateKey(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
    }
    return true;
}

void Win32Pager::UpdateClock() {
    wchar_t text[64] = {};
    // The user's long time format, as the system's own clock shows it.
    if (::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text, 64) == 0) {
        // On failure the clock keeps its previous text.
        return;
    }
    // Only a new text is written: the idle pager repaints once a second at most.
    if (clockText_ != text) {
        clockText_ = text;
        ::SetWindowTextW(clock_, text);
    }
}

void Win32Pager::Timer(UINT_PTR id) {
    switch (id) {
        case kRefreshTimer:
            model_.RefreshTick();
            break;
        case kClockTimer:
            RunHandler(boxes_, [&] { UpdateClock(); });
            break;
        case kTopTimer:
            model_.TopTick();
            break;
        case kLookTimer:
            ::KillTimer(window_, kLookTimer);
            // The timer is killed before this call because Windows timers repeat. In this order, a
            // LookLater made from inside the call starts a new timer that survives.
            model_.LookInSight();
            break;
        default:
            break;
    }
}

bool Win32Pager::TranslateKey(const MSG& message) {
    // Only messages for the pager or its direct children qualify.
    if (window_ == nullptr || (message.hwnd != window_ && ::GetParent(message.hwnd) != window_)) {
        return false;
    }
    // "Close &List": Alt+L anywhere on the pager, the letter alone where no control takes it.
    const bool alt = message.message == WM_SYSKEYDOWN && message.wParam == 'L';
    // wParam is a virtual key, so upper and lower case both match. GetKeyState is negative while a
    // key is down, so Ctrl+L is passed on. The list is excepted because a list box uses typed
    // letters to find a line.
    const bool plain = message.message == WM_KEYDOWN && message.wParam == 'L' &&
                       message.hwnd != list_ && ::GetKeyState(VK_CONTROL) >= 0 &&
                       ::GetKeyState(VK_MENU) >= 0;
    if (!alt && !plain) {
        return false;
    }
    model_.ToggleList();
    return true;
}

void Win32Pager::Activated(HWND from) {
    // Activation counts when it comes from another window of this program (the about box, a
    // message box), not from another program, nor from the error box.
    if (activatedOnce_ && from != nullptr && from != window_ && OwnProcess(from) &&
        !boxes_.ErrorShown()) {
        // The activatedOnce_ test holds this back until the message posted by Start has made the
        // first activation, so showing the pager does not activate the model early.
        model_.Activate();
    }
}

LRESULT CALLBACK Win32Pager::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This message brings the pointer passed as the last argument of CreateWindowExW. Storing it
    // in the window lets this static function find its object for the messages that follow.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Pager*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // window_ is still null while CreateWindowExW runs, so messages sent during creation get the
    // default handling instead of reaching a half-built pager. The same holds after WM_DESTROY has
    // cleared window_.
    if (self == nullptr || self->window_ != window) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT Win32Pager::HitTest(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bare surface around the panels drags the borderless pager; the panels don't.
    const LRESULT hit = ::DefWindowProcW(window_, message, wParam, lParam);
    if (hit != HTCLIENT) {
        return hit;
    }
    // Display coordinates can be negative on a monitor left of or above the main one. Through
    // short, -10 stays -10; LOWORD alone would give 65526.
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(window_, &at);
    for (const RECT& panel : {kPanel1, kPanel2}) {
        const RECT r{Px(panel.left), Px(panel.top), Px(panel.right), Px(panel.bottom)};
        if (::PtInRect(&r, at)) {
            return HTCLIENT;
        }
    }
    // Answering that the point is on a title bar makes Windows move the window as if it had one.
    return HTCAPTION;
}

// The choice made in the list's menu comes back as WM_COMMAND and goes through Command. Taking the
// foreground before the menu, and posting an empty message after it, let the menu close properly
// when the user clicks elsewhere.
void Win32Pager::ContextMenu(HWND source, LPARAM lParam) {
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (lParam == -1) {  // from the keyboard: at the control's corner
        RECT r{};
        ::GetWindowRect(source, &r);
        at = {r.left, r.top};
    }
    // A request from a button, the clock or the bare surface opens the pager's own menu instead.
    if (source != list_) {
        PopUpMenu(at.x, at.y);
        return;
    }
    // The list's menu is working in the list: home first, the refresh paused.
    model_.EnterList();
    ::SetForegroundWindow(window_);
    ::TrackPopupMenu(listMenu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0,
                     window_, nullptr);
    ::PostMessageW(window_, WM_NULL, 0, 0);
}

LRESULT Win32Pager::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // The number is assigned at run time, so it cannot be a case label. The test for 0 matters if
    // registration failed: 0 is WM_NULL, which ContextMenu posts to this window.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // The shell started again (explorer restarted): the icon is added anew.
        trayAdded_ = false;
        AddTrayIcon();
        return 0;
    }
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_NCHITTEST:
            return HitTest(message, wParam, lParam);
        case WM_MOVE:
            // Records where a drag left the pager; without it the next Place with left_ and top_
            // would jump back. WM_MOVE gives the client area's corner, which is the window's own
            // corner here because there is no border.
            left_ = static_cast<short>(LOWORD(lParam));
            top_ = static_cast<short>(HIWORD(lParam));
            return 0;
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_CONTEXTMENU:
            ContextMenu(reinterpret_cast<HWND>(wParam), lParam);
            return 0;
        case WM_MOUSEWHEEL: {
            // Wheel messages carry display coordinates, unlike most mouse messages, hence the
            // conversion before the test against the panel.
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ::ScreenToClient(window_, &at);
            const RECT r{Px(kPanel1.left), Px(kPanel1.top), Px(kPanel1.right), Px(kPanel1.bottom)};
            if (::PtInRect(&r, at)) {
                // Over the buttons, disabled ones included.
                model_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
                return 0;
            }
            break;
        }
        case WM_TIMER:
            Timer(wParam);
            return 0;
        case kFirstActivation:
            // Start posts this message each time it is called, but only the first one activates
            // the model.
            if (!activatedOnce_) {
                activatedOnce_ = true;
                model_.Activate();
            }
            return 0;
        case WM_ACTIVATE:
            // The low word tells whether the window is being activated, and lParam is the window
            // losing activation, which may be null. The branch breaks rather than returns so that
            // the default handling still sets the keyboard focus.
            if (LOWORD(wParam) != WA_INACTIVE) {
                Activated(reinterpret_cast<HWND>(lParam));
            }
            break;
        case kTrayMessage:
            TrayEvent(static_cast<UINT>(lParam));
            return 0;
        case WM_DPICHANGED: {
            // Set first, because the fonts, the layout and the size in Place are all scaled by it.
            dpi_ = HIWORD(wParam);
            SetFonts();
            LayOut();
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            // Only the corner of the suggested rectangle is used. Place works out the size from
            // the design's pixels, so rounding does not build up over repeated dpi changes.
            Place(suggested->left, suggested->top);
            return 0;
        }
        case WM_CLOSE:
            // Closed only once every window has been gathered; during a switch or a move the
            // close follows the step.
            if (model_.CloseRequested()) {
                ::DestroyWindow(window_);
            }
            // Returning 0 in both cases matters: the default handling of WM_CLOSE would destroy
            // the window even when the model declined.
            return 0;
        case WM_QUERYENDSESSION:
            // Agreeing changes nothing yet, since another program may still cancel the end of the
            // session. WM_ENDSESSION then arrives with a wParam of FALSE, and the windows stay
            // where they are.
            return TRUE;
        case WM_ENDSESSION:
            // The session ends: every window comes home before the process is ended.
            if (wParam != FALSE) {
                model_.Gather();
            }
            return 0;
        case WM_DESTROY:
            // The child windows still exist at this point, so the list's subclass can be removed
            // below.
            RemoveTrayIcon();
            for (UINT_PTR timer : {kRefreshTimer, kClockTimer, kTopTimer, kLookTimer}) {
                ::KillTimer(window_, timer);
            }
            ::RemoveWindowSubclass(list_, &Win32Pager::ListProc, 1);
            // Cleared after the calls that need the handle. From here Closed() is true, later
            // messages get the default handling, and the destructor does not destroy the window
            // again.
            window_ = nullptr;
            ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Pager::Command(int id, int code, HWND control) {
    // Accepts ids 101 to 109, so a click with id 105 selects screen 5. The base id of 100 itself
    // is no button.
    if (id > pagerid::kScreenButton && id <= pagerid::kScreenButton + 9 && code == BN_CLICKED) {
        model_.ClickScreen(id - pagerid::kScreenButton);
        return;
    }
    if (control == list_) {
        // Sent when the user changes the selection; other list notifications are dropped by the
        // return below.
        if (code == LBN_SELCHANGE) {
            model_.EnterList();
        }
        return;
    }
    // What remains, such as menu choices and the clock line's notifications, is told apart by id
    // alone.
    MenuCommand(id);
}

}  // namespace tav
