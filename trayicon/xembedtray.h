// The notification area on X11: icons docked into the freedesktop system tray (XEmbed), drawn,
// with their tip on hover, and the mouse actions on them posted to the record's window.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/winsys/xcb/xcbconnection.h"
#include "trayicon/notifyicondata.h"

class QSocketNotifier;

namespace tav {

class XEmbedTray : public QObject {
  public:
    // Opens its own connection to the display of the program's connection (whose events it
    // handles itself) and takes the atoms from that connection's table. Without a display
    // every request fails quietly.
    explicit XEmbedTray(const XcbConnection& program, QObject* parent = nullptr);
    ~XEmbedTray() override;

    // NIM_ADD, NIM_MODIFY or NIM_DELETE for the icon of (hWnd, uID); non-zero on success. An add
    // with no tray running keeps the icon and docks it once a tray starts, but answers 0.
    std::int32_t ShellNotifyIcon(std::int32_t message, const NotifyIconData& data);

    bool Connected() const { return connection_ != nullptr; }
    // The icon's own window (0 if there is no such icon) and whether a tray holds it now.
    xcb_window_t IconWindow(std::uint32_t hWnd, std::uint32_t uID) const;
    bool Docked(std::uint32_t hWnd, std::uint32_t uID) const;
    // Reads and handles every event that has arrived; the socket notifier calls it too.
    void ProcessEvents();

  private:
    struct Icon {
        std::uint32_t hWnd = 0;
        std::uint32_t uID = 0;
        std::uint32_t callback = 0;
        QImage image;
        QString tip;
        xcb_window_t window = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        bool docked = false;
        // The last press that may start a double click: its button and server time.
        std::uint8_t pressButton = 0;
        xcb_timestamp_t pressTime = 0;
    };

    Icon* Find(std::uint32_t hWnd, std::uint32_t uID);
    const Icon* Find(std::uint32_t hWnd, std::uint32_t uID) const;
    Icon* FindWindow(xcb_window_t window);
    void Apply(Icon& icon, const NotifyIconData& data);
    bool CreateWindow(Icon& icon);
    // Asks the running tray to take the icon; false when no tray runs.
    bool Dock(Icon& icon);
    void Draw(const Icon& icon);
    void HandleEvent(xcb_generic_event_t* event);
    void HandleButton(Icon& icon, std::uint8_t button, bool press, xcb_timestamp_t time);
    void TrayGone();
    void Disconnect();
    xcb_window_t TrayOwner();

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t trayAtom_ = 0;     // _NET_SYSTEM_TRAY_S<screen>
    xcb_atom_t opcodeAtom_ = 0;   // _NET_SYSTEM_TRAY_OPCODE
    xcb_atom_t managerAtom_ = 0;  // MANAGER
    xcb_atom_t xembedInfoAtom_ = 0;
    xcb_window_t tray_ = 0;  // the tray that holds our icons, 0 if none
    xcb_gcontext_t gc_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<Icon>> icons_;
};

// The connection whose display and atoms the notification area uses; set by the program before
// the first icon is shown, and outliving the area. Without one the area opens its own on
// $DISPLAY.
void SetNotificationAreaConnection(const XcbConnection* program);

// The program's notification area, made on first use while the application object lives;
// nullptr without one.
XEmbedTray* NotificationArea();

}  // namespace tav
