// What the pager model asks its front end to show: the window that holds the nine screen
// buttons, the window list, the menus' marks and the two timers. The Qt pager form implements
// it; tests record the calls. Only plain types cross it (UTF-8 strings, ints, enums), so another
// toolkit's front end is one class over the same model.
#pragma once

#include <string>

#include "engine/winsys/windowsystem.h"

namespace tav {

// The menu entries that carry a check mark.
enum class MenuEntry { Show, List, Clock, Top };

// Wider than this, the pager shows the window list beside its buttons.
constexpr int kListShownWidth = 200;

// The mouse buttons the tray icon reports.
enum class MouseButton { Left, Right, Middle, Other };

class PagerView {
  public:
    virtual ~PagerView() = default;

    // --- the screen buttons (1..9) and the menus' marks ---
    virtual void ShowButton(int screen, const std::string& caption, bool enabled) = 0;
    virtual void ShowChecked(MenuEntry entry, bool checked) = 0;

    // --- the timers: switching on one that runs keeps its next tick where it was ---
    virtual void SetRefreshTimer(bool on) = 0;  // the window list's refresh, once a second
    virtual void SetClockTimer(bool on) = 0;

    // --- the window list's lines (their text is the model's Lines) ---
    virtual bool IsLineSelected(int index) = 0;
    virtual void ClearListSelection() = 0;
    // The pager's width in pixels: over kListShownWidth while it shows the window list.
    virtual int PagerWidth() = 0;

    // --- the pager window ---
    // Gives the focus to the buttons' panel.
    virtual void FocusButtons() = 0;
    // Only the buttons, in the pager's corner (the list stays marked as it was).
    virtual void ShowNarrow() = 0;
    // Widened into the window list, or back to the buttons in the corner.
    virtual void ShowList(bool open) = 0;
    // The clock line below the buttons shown or not; the pager grows or shrinks by it.
    virtual void ShowClockLine(bool shown) = 0;
    // Shown (above other windows, asking for the focus) or hidden.
    virtual void ShowPager(bool shown) = 0;
    virtual bool PagerVisible() = 0;
    // A shown pager comes forward: restored when minimized, raised, asking for the focus.
    virtual void ComeForward() = 0;
    virtual void Raise() = 0;
    virtual void SetStayOnTop(bool on) = 0;
    // The pager's menu at a point of the display.
    virtual void PopUpMenu(int x, int y) = 0;
    // Asks the pager window to close (the close comes back as PagerModel::CloseRequested).
    virtual void Close() = 0;
    // Whether the window is one of the program's own top-level windows.
    virtual bool IsOwnWindow(WindowHandle window) = 0;

    // Calls PagerModel::LookInSight once, that many milliseconds from now.
    virtual void LookLater(int milliseconds) = 0;

    // Handles the messages waiting in the event loop.
    virtual void ProcessMessages() = 0;
};

}  // namespace tav
