// The pager's window list: its lines chosen and cleared, opening it, the press, the pointer
// over it, its focus, and dragging the chosen lines onto a screen button.
#include "pager/win32/win32pager.h"

#include <commctrl.h>

#include "engine/monitors.h"
#include "pager/core/placement.h"

namespace tav {

bool Win32Pager::IsLineSelected(int index) {
    return ::SendMessageW(list_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void Win32Pager::ClearListSelection() {
    ::SendMessageW(list_, LB_SETSEL, FALSE, -1);
}

void Win32Pager::ShowList(bool open) {
    if (open) {
        width_ = kWideWidth;
        Place(WideLeft(model_.Monitor(), PhysicalSize().cx), top_);
    } else {
        width_ = kNarrowWidth;
        SetCornerPosition();
    }
}

LRESULT CALLBACK Win32Pager::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR /*id*/, DWORD_PTR self) {
    return reinterpret_cast<Win32Pager*>(self)->HandleList(window, message, wParam, lParam);
}

int Win32Pager::ScreenButtonAt(POINT onDisplay) const {
    // A disabled button (the shown screen's) is no window under the point, and takes no drop.
    const HWND under = ::WindowFromPoint(onDisplay);
    for (int screen = 1; screen <= 9; ++screen) {
        if (under != nullptr && under == buttons_[screen - 1]) {
            return screen;
        }
    }
    return 0;
}

bool Win32Pager::StartDrag(HWND list, POINT inList) {
    // A press on a chosen line, without Shift or Ctrl, drags the chosen lines once the pointer
    // leaves the system's drag rectangle; otherwise the press selects as usual.
    const LRESULT hit = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
    if (HIWORD(hit) != 0 || ::SendMessageW(list, LB_GETSEL, LOWORD(hit), 0) <= 0 ||
        ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0) {
        return false;
    }
    POINT onDisplay = inList;
    ::ClientToScreen(list, &onDisplay);
    if (::DragDetect(list, onDisplay) == 0) {
        // Released where it was pressed: the press and its release go to the list as a click.
        ::DefSubclassProc(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inList.x, inList.y));
        ::DefSubclassProc(list, WM_LBUTTONUP, 0, MAKELPARAM(inList.x, inList.y));
        return true;
    }
    dragging_ = true;
    ::SetCapture(list);
    return true;
}

void Win32Pager::EndDrag(bool drop) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    POINT at{};
    ::GetCursorPos(&at);
    if (::GetCapture() == list_) {
        ::ReleaseCapture();
    }
    const int screen = drop ? ScreenButtonAt(at) : 0;
    if (screen != 0 && model_.AcceptsDrag(true)) {
        model_.DropOn(screen);
    }
}

LRESULT Win32Pager::HandleList(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            model_.PressOnList();
            if (StartDrag(list, {static_cast<short>(LOWORD(lParam)),
                                 static_cast<short>(HIWORD(lParam))})) {
                return 0;
            }
            break;
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
            model_.PressOnList();
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            // The right button opens the list's menu for the lines already chosen.
            model_.PressOnList();
            return 0;
        case WM_MOUSEMOVE:
            if (dragging_) {
                POINT at{};
                ::GetCursorPos(&at);
                const bool over = ScreenButtonAt(at) != 0 && model_.AcceptsDrag(true);
                ::SetCursor(::LoadCursorW(nullptr, over ? IDC_ARROW : IDC_NO));
                return 0;
            }
            model_.MouseOverList();
            break;
        case WM_LBUTTONUP:
            if (dragging_) {
                EndDrag(true);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (dragging_ && wParam == VK_ESCAPE) {
                EndDrag(false);
                return 0;
            }
            break;
        case WM_CAPTURECHANGED:
            if (dragging_ && reinterpret_cast<HWND>(lParam) != list) {
                dragging_ = false;  // another window took the mouse: the drag is off
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // Only the focus moving between the pager's own controls enters or leaves the list;
            // another program's activation, or this program's menu, does neither.
            const auto other = reinterpret_cast<HWND>(wParam);
            const LRESULT result = ::DefSubclassProc(list, message, wParam, lParam);
            if (other != nullptr && (other == window_ || ::GetParent(other) == window_)) {
                if (message == WM_SETFOCUS) {
                    model_.EnterList();
                } else {
                    model_.LeaveList();
                }
            }
            return result;
        }
        default:
            break;
    }
    return ::DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace tav
