// The pager window on Windows: a Win32-native view of the pager model. One borderless topmost
// window at the corner of the work area holds the nine screen buttons, the clock line and the
// window list (a multi-select list box); the pager's menu, the list's Move To menu, the tray
// icon (Shell_NotifyIconW) and the timers (SetTimer) belong to it. What the events mean is the
// model's; this class shows what the model asks for and hands it the events.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/boxes.h"
#include "engine/lines.h"
#include "engine/winsys/windowsystem.h"
#include "pager/core/pagermodel.h"
#include "pager/core/pagerview.h"
#include "pager/win32/win32boxes.h"
#include "pager/win32/win32listbox.h"

namespace tav {

// The pager window's class name, by which tests and a later copy find it.
inline constexpr const wchar_t* kPagerWindowClass = L"TavrinthPager";

// The command identifiers of the pager's controls and menus (WM_COMMAND), shared with the tests.
namespace pagerid {
inline constexpr int kScreenButton = 100;  // + screen (1..9)
inline constexpr int kClockLine = 110;
inline constexpr int kWindowList = 111;
inline constexpr int kShow = 200;
inline constexpr int kList = 201;
inline constexpr int kConfigure = 202;
inline constexpr int kClock = 203;
inline constexpr int kScreenSaver = 204;
inline constexpr int kTop = 205;
inline constexpr int kAbout = 206;
inline constexpr int kClose = 207;
inline constexpr int kMoveTo = 300;  // + screen (1..9)
inline constexpr int kCancel = 310;
}  // namespace pagerid

// The tray icon's callback message.
inline constexpr UINT kTrayMessage = 1124;

class Win32Pager : private PagerView {
  public:
    // Creates the pager's window (hidden) and runs the model's creation: the settings folder
    // and the start-up programs. `ws` is the program's window system (the Win32 backend).
    Win32Pager(WindowSystem& ws, Win32MessageBoxes& boxes);
    ~Win32Pager() override;
    Win32Pager(const Win32Pager&) = delete;
    Win32Pager& operator=(const Win32Pager&) = delete;

    // Shows the pager as at the program's start; the first showing activates it.
    void Start();
    // True once the pager window has closed (every window gathered).
    bool Closed() const { return window_ == nullptr; }

    HWND Window() const { return window_; }
    HMENU PagerMenu() const { return pagerMenu_; }
    PagerModel& Model() { return model_; }
    // Runs before the messages waiting are handled, in the program's loop and inside the
    // model's steps: the backend sends its queued moves there.
    void SetIdleHook(std::function<void()> hook) { idle_ = std::move(hook); }
    // Handles the messages waiting, keys but for the hot keys (those are the program loop's, so
    // that a key's action never runs inside another handler). False once the quit message came.
    bool PumpMessages();

    // Another copy of the program was started: the pager shows and comes forward.
    void BringForward() { model_.BringForward(); }
    // The pager's keys that no control takes: Alt+L (and L on the buttons) opens or closes the
    // window list. True when the message was one of them.
    bool TranslateKey(const MSG& message);
    // The close that gathers every window, asked from outside (another copy, the session's
    // end): as the pager's own "Close" without the home wallpaper.
    void RequestClose();

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleList(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HitTest(UINT message, WPARAM wParam, LPARAM lParam);
    void ContextMenu(HWND source, LPARAM lParam);
    void Command(int id, int code, HWND control);
    // The screen (1..9) whose button lies under a point of the display, 0 for none.
    int ScreenButtonAt(POINT onDisplay) const;
    bool StartDrag(HWND list, POINT inList);
    void EndDrag(bool drop);
    void MenuCommand(int id);
    void TrayEvent(UINT event);
    void Timer(UINT_PTR id);
    void Paint();

    void CreateControls();
    void BuildMenus();
    void SetFonts();
    void MakeIcon();
    void Configure();
    void About();
    void LayOut();
    void Place(int x, int y);
    void ResizeTo(int width, int height);
    int Px(int logical) const;
    SIZE PhysicalSize() const;
    Rect PlacementArea();
    void SetCornerPosition();
    void UpdateClock();
    void AddTrayIcon();
    void RemoveTrayIcon();
    bool Covered() const;
    void Activated(HWND from);

    // --- PagerView ---
    void ShowButton(int screen, const std::string& caption, bool enabled) override;
    void ShowChecked(MenuEntry entry, bool checked) override;
    void SetRefreshTimer(bool on) override;
    void SetClockTimer(bool on) override;
    bool IsLineSelected(int index) override;
    void ClearListSelection() override;
    int PagerWidth() override { return width_; }
    void FocusButtons() override;
    void ShowNarrow() override;
    void ShowList(bool open) override;
    void ShowClockLine(bool shown) override;
    void ShowPager(bool shown) override;
    bool PagerVisible() override;
    void ComeForward() override;
    void Raise() override;
    void SetStayOnTop(bool on) override;
    void PopUpMenu(int x, int y) override;
    void Close() override;
    bool IsOwnWindow(WindowHandle window) override;
    void LookLater(int milliseconds) override;
    void ProcessMessages() override;

    WindowSystem& ws_;
    Win32MessageBoxes& boxes_;
    ListBoxControlLines windowList_;  // ListBox1
    TextList entries_;                // ListBox2 (never shown)
    TextList backdrops_;
    TextList saver_;
    PagerModel model_;

    HWND window_ = nullptr;
    HWND buttons_[9] = {};
    HWND clock_ = nullptr;
    HWND list_ = nullptr;
    HMENU pagerMenu_ = nullptr;
    HMENU listMenu_ = nullptr;
    HFONT buttonFont_ = nullptr;
    HFONT clockFont_ = nullptr;
    HFONT listFont_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbarCreated_ = 0;
    bool trayAdded_ = false;
    POINT trayDown_{};  // where the cursor was at the last press on the tray icon
    std::function<void()> idle_;

    static constexpr int kNarrowWidth = 112;  // buttons only
    static constexpr int kWideWidth = 464;    // with the window list
    // Sizes are kept in the design's pixels (96 dpi) and scaled to the window's dpi.
    int width_ = 460;
    int height_ = 133;
    UINT dpi_ = 96;
    int left_ = 0;
    int top_ = 0;
    bool refreshOn_ = false;
    bool clockOn_ = false;
    bool activatedOnce_ = false;
    bool dragging_ = false;  // selected lines being dragged from the list
    std::wstring clockText_;
};

}  // namespace tav
