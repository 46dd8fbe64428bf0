// TTrayIcon: one icon with a tip in the notification area, reached through the call bridge, and
// the mouse actions on it reported as events from a hidden window's queue.
#pragma once

#include <QObject>
#include <QPoint>
#include <Qt>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QMenu;

#include "trayicon/icon.h"
#include "trayicon/notifyicondata.h"
#include "trayicon/utilwindow.h"

namespace tav {

// Sender, button, shift state, x, y (the cursor in screen coordinates).
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift, int x, int y)>;

// The notification area's entry, called through the bridge as (message, record, identifier).
using ShellNotifyProc = std::int32_t (*)(std::int32_t message, NotifyIconData* data,
                                         std::int32_t identifier);

class TTrayIcon : public QObject {
  public:
    // Declares Shell_NotifyIcon through the bridge; if any declaration in the bridge has failed,
    // the program ends with exit code 0 here. The icon starts unregistered, empty, without tip.
    explicit TTrayIcon(QObject* owner);
    // Removes a registered icon from the notification area first.
    ~TTrayIcon() override;

    // The stored properties, in the order a form stores and loads them.
    bool Enabled() const { return FEnabled_; }
    void SetEnabled(bool value);
    TIcon* Icon() { return &FIcon_; }
    void SetIcon(const TIcon* value);
    const TMouseEvent& OnClick() const { return FOnClick_; }
    void SetOnClick(TMouseEvent handler) { FOnClick_ = std::move(handler); }
    const TMouseEvent& OnDblClick() const { return FOnDblClick_; }
    void SetOnDblClick(TMouseEvent handler) { FOnDblClick_ = std::move(handler); }
    const TMouseEvent& OnMouseDown() const { return FOnMouseDown_; }
    void SetOnMouseDown(TMouseEvent handler) { FOnMouseDown_ = std::move(handler); }
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp_; }
    void SetOnMouseUp(TMouseEvent handler) { FOnMouseUp_ = std::move(handler); }
    // The tip keeps at most 63 bytes (never half a UTF-8 character); GetTip reads them back.
    std::string GetTip() const;
    void SetTip(std::string_view value);
    // The menu the owner opens on a right click. Hosts that draw an icon's menu themselves and
    // never report the right click get its entries, and their clicks trigger its actions.
    QMenu* PopupMenu() const { return FPopupMenu_; }
    void SetPopupMenu(QMenu* menu);

    // Refills the record from the icon, the tip and the hidden window.
    void UpdateData();
    // UpdateData, then tells a registered icon's changes to the notification area.
    void UpdateIcon();

    // The hidden window's method: message 1124 carries a mouse message in lParam's low word.
    void WndProc(TMessage& message);
    void MouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                   int y);
    void MouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                 int y);
    void Click(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void DblClick(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                  int y);

    const NotifyIconData& Data() const { return FData_; }
    std::uint16_t WindowHandle() const { return FWindowHandle_; }
    // Where the cursor is; the screen's cursor unless a test puts it elsewhere.
    void SetCursorSource(std::function<QPoint()> source) { cursor_ = std::move(source); }

  private:
    QPoint GetCursorPos() const;

    bool FEnabled_ = false;
    std::uint16_t FWindowHandle_ = 0;
    UtilWindow* window_ = nullptr;
    TIcon FIcon_;
    TMouseEvent FOnClick_;
    TMouseEvent FOnDblClick_;
    TMouseEvent FOnMouseDown_;
    TMouseEvent FOnMouseUp_;
    std::int32_t FNotifyId_ = -1;
    ShellNotifyProc FShellNotify_ = nullptr;
    int FDownX_ = 0;
    int FDownY_ = 0;
    NotifyIconData FData_;
    std::function<QPoint()> cursor_;
    QMenu* FPopupMenu_ = nullptr;
};

}  // namespace tav
