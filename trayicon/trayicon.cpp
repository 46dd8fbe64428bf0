// TTrayIcon: registration with the notification area, the record, and the mouse-message rules.
#include "trayicon/trayicon.h"

#include <QCursor>
#include <QMenu>

#include <cstring>

#include "engine/shortstring.h"
#include "trayicon/bridge.h"
#include "trayicon/snitray.h"
#include "trayicon/trayservices.h"

namespace tav {

namespace {

// The mouse message in a notification's lParam: which button, and what happened to it.
enum class MouseAction { Down, Up, DblClick };
struct MouseMessage {
    std::uint32_t message;
    Qt::MouseButton button;
    MouseAction action;
};
// WndProc searches this table for the message code. A code that is not listed, such as a mouse
// move, calls no handler.
constexpr MouseMessage kMouseMessages[] = {
    {WM_LBUTTONDOWN, Qt::LeftButton, MouseAction::Down},
    {WM_LBUTTONUP, Qt::LeftButton, MouseAction::Up},
    {WM_LBUTTONDBLCLK, Qt::LeftButton, MouseAction::DblClick},
    {WM_RBUTTONDOWN, Qt::RightButton, MouseAction::Down},
    {WM_RBUTTONUP, Qt::RightButton, MouseAction::Up},
    {WM_RBUTTONDBLCLK, Qt::RightButton, MouseAction::DblClick},
    {WM_MBUTTONDOWN, Qt::MiddleButton, MouseAction::Down},
    {WM_MBUTTONUP, Qt::MiddleButton, MouseAction::Up},
    {WM_MBUTTONDBLCLK, Qt::MiddleButton, MouseAction::DblClick},
};

}  // namespace

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner) {
    // The program's loader learns the notification area and the Yes/No box before the first
    // declaration needs them.
    InstallTrayServices();
    // This line and the declaration below describe the same call, made as message, record,
    // FNotifyId_. A change to its arguments has to be made in both.
    FShellNotify_ = &Call32<std::int32_t, NotifyIconData*, std::int32_t>;
    FNotifyId_ = DeclareProc32("Shell_NotifyIcon", "shell32", "ip");
    if (DeclareFailed()) {
        // Without the notification area's entry the program cannot run: end quietly.
        GlobalBridge().Platform().Exit(0);
    }
    // The callback holds this object's address, so the destructor has to give the window back.
    window_ = AllocateHWnd([this](TMessage& message) { WndProc(message); });
    FWindowHandle_ = window_->Handle();
    FData_.cbSize = sizeof(NotifyIconData);
    FDownX_ = 0;
    FDownY_ = 0;
    FEnabled_ = false;
    // Has to follow the creation of the window, because it copies the window's handle into the
    // record.
    UpdateData();
    FData_.szTip[0] = '\0';
}

TTrayIcon::~TTrayIcon() {
    // The icon is removed while its window still exists, since the record names that window as the
    // receiver of its messages.
    if (FEnabled_) {
        SetEnabled(false);
    }
    DeallocateHWnd(window_);
}

void TTrayIcon::SetEnabled(bool value) {
    if (value == FEnabled_) {
        return;
    }
    if (value) {
        // Refreshes the flags, so that the add carries the icon and tip set while the icon was
        // off.
        UpdateData();
        FShellNotify_(NIM_ADD, &FData_, FNotifyId_);
    } else {
        FShellNotify_(NIM_DELETE, &FData_, FNotifyId_);
    }
    // The notification area's answer is not examined: the state follows the request.
    FEnabled_ = value;
}

void TTrayIcon::SetIcon(const TIcon* value) {
    FIcon_.Assign(value);
    UpdateIcon();
}

void TTrayIcon::SetPopupMenu(QMenu* menu) {
    FPopupMenu_ = menu;
    if (SniTray* area = SniArea()) {
        // Filed under the same window and icon number that NIM_ADD sends, so the menu may be set
        // before or after the icon is shown. Without an application object there is no area, and
        // only the field is set.
        area->SetMenu(FData_.hWnd, FData_.uID, menu);
    }
}

std::string TTrayIcon::GetTip() const {
    return std::string(FData_.szTip, strnlen(FData_.szTip, kTipBytes));
}

void TTrayIcon::SetTip(std::string_view value) {
    // One byte is kept back for the terminating zero. The copy below relies on getting at most 63
    // bytes, so that the zero lands inside the 64-byte array.
    const std::string tip = Utf8PrefixBytes(value, kTipBytes - 1);
    std::memcpy(FData_.szTip, tip.data(), tip.size());
    FData_.szTip[tip.size()] = '\0';
    UpdateIcon();
}

void TTrayIcon::UpdateData() {
    // The flags are built up from zero and each is added at most once, so adding works like
    // combining bits: with icon and tip they come to 2 + 1 + 4 = 7.
    FData_.uFlags = 0;
    if (FIcon_.Empty()) {
        FData_.hIcon = 0;
    } else {
        FData_.hIcon = FIcon_.Handle() & 0xFFFF;
        FData_.uFlags = NIF_ICON;
    }
    FData_.hWnd = FWindowHandle_;
    FData_.uCallbackMessage = kTrayCallbackMessage;
    FData_.uFlags += NIF_MESSAGE;
    if (FData_.szTip[0] != '\0') {
        FData_.uFlags += NIF_TIP;
    }
}

void TTrayIcon::UpdateIcon() {
    UpdateData();
    // While the icon is off only the record changes, and the next SetEnabled(true) sends it.
    if (FEnabled_) {
        FShellNotify_(NIM_MODIFY, &FData_, FNotifyId_);
    }
}

QPoint TTrayIcon::GetCursorPos() const {
    // A function in cursor_ takes the place of the real pointer.
    return cursor_ ? cursor_() : QCursor::pos();
}

void TTrayIcon::WndProc(TMessage& message) {
    if (message.Msg != kTrayCallbackMessage) {
        message.Result = DefWindowProc(FWindowHandle_, message.Msg, message.WParam, message.LParam);
        return;
    }
    // The notification carries no position: the cursor is read now.
    const QPoint cursor = GetCursorPos();
    // Coordinates are cut to signed 16 bits, so 40000 becomes -25536. Press and release are cut
    // alike, which keeps their comparison in MouseUp valid.
    const int x = static_cast<std::int16_t>(cursor.x());
    const int y = static_cast<std::int16_t>(cursor.y());
    // Only the low 16 bits of the parameter hold the mouse message.
    const auto mouse = static_cast<std::uint32_t>(message.LParam & 0xFFFF);
    for (const auto& entry : kMouseMessages) {
        if (entry.message != mouse) {
            continue;
        }
        switch (entry.action) {
            case MouseAction::Down:
                MouseDown(this, entry.button, Qt::NoModifier, x, y);
                break;
            case MouseAction::Up:
                MouseUp(this, entry.button, Qt::NoModifier, x, y);
                break;
            case MouseAction::DblClick:
                DblClick(this, entry.button, Qt::NoModifier, x, y);
                break;
        }
        return;
    }
}

void TTrayIcon::MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          int x, int y) {
    // The position is kept even without a handler, because MouseUp needs it to recognise a click.
    FDownX_ = x;
    FDownY_ = y;
    if (FOnMouseDown_) {
        FOnMouseDown_(sender, button, shift, x, y);
    }
}

void TTrayIcon::MouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                        int y) {
    // The release handler runs before the click handler. A press and release at 10, 20 give both
    // calls, while a release at 11, 20 gives only the first.
    if (FOnMouseUp_) {
        FOnMouseUp_(sender, button, shift, x, y);
    }
    // A click is a release where the press was; the buttons of the two are not compared.
    if (x == FDownX_ && y == FDownY_) {
        Click(sender, button, shift, x, y);
    }
    // Forgets the press, so that it counts for one release only. In a double click the second
    // press arrives as DblClick, which stores no position. Away from 0, 0 the sequence down, up,
    // double click, up therefore gives one Click and one DblClick.
    FDownX_ = 0;
    FDownY_ = 0;
}

void TTrayIcon::Click(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                      int y) {
    if (FOnClick_) {
        FOnClick_(sender, button, shift, x, y);
    }
}

void TTrayIcon::DblClick(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                         int x, int y) {
    if (FOnDblClick_) {
        FOnDblClick_(sender, button, shift, x, y);
    }
}

}  // namespace tav
