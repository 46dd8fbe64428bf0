// The notification area of desktops that show StatusNotifierItem icons: every icon becomes an
// item on the session bus, registered with the bus's org.kde.StatusNotifierWatcher, and the
// host's Activate, ContextMenu and SecondaryActivate come back as the mouse messages of a left
// double click, a right and a middle click posted to the record's window.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "trayicon/notifyicondata.h"

class QDBusArgument;
class QDBusServiceWatcher;

namespace tav {

// One image of an item: width, height and ARGB32 pixels in network byte order, (iiay).
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniPixmapList = QList<SniPixmap>;

// An item's tip: icon name, icon images, title and description, (sa(iiay)ss).
struct SniToolTip {
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip);

// The image as an item carries it; an empty image gives no pixmap at all.
SniPixmapList ToSniPixmaps(const QImage& image);

inline constexpr const char* kSniWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kSniWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kSniItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kSniItemPath = "/StatusNotifierItem";

class SniItemObject;

class SniTray : public QObject {
  public:
    // Follows the watcher on the session bus. A program without a session bus (no
    // DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus) never starts one and sees no watcher.
    explicit SniTray(QObject* parent = nullptr);
    ~SniTray() override;

    bool WatcherPresent() const { return watcherPresent_; }
    // Called with the new state whenever the watcher appears on the bus or leaves it.
    void SetWatcherChanged(std::function<void(bool)> changed) { changed_ = std::move(changed); }

    // NIM_ADD, NIM_MODIFY or NIM_DELETE for the icon of (hWnd, uID); non-zero on success. An add
    // succeeds once the item is on the bus and its registration has been sent to the watcher.
    std::int32_t ShellNotifyIcon(std::int32_t message, const NotifyIconData& data);

    // The popup menu of the icon (hWnd, uID), served at the item's Menu path for hosts that
    // draw the menu themselves; nullptr leaves the item without a menu object, so that hosts
    // call ContextMenu. Kept across the icon leaving the bus and coming back.
    void SetMenu(std::uint32_t hWnd, std::uint32_t uID, QMenu* menu);

    // The item's bus name, empty if there is no such item.
    QString ServiceName(std::uint32_t hWnd, std::uint32_t uID) const;

  private:
    friend class SniItemObject;
    friend class SniItemAdaptor;
    struct Item;
    Item* Find(std::uint32_t hWnd, std::uint32_t uID) const;
    bool Register(Item& item);
    void Unregister(Item& item);
    void SetWatcherPresent(bool present);
    QMenu* MenuOf(std::uint32_t hWnd, std::uint32_t uID) const;

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool watcherPresent_ = false;
    std::function<void(bool)> changed_;
    std::vector<std::unique_ptr<Item>> items_;
    QHash<quint64, QPointer<QMenu>> menus_;
    int nextItem_ = 0;
};

// The program's StatusNotifierItem area, made on first use while the application object lives;
// nullptr without one.
SniTray* SniArea();

}  // namespace tav

Q_DECLARE_METATYPE(tav::SniPixmap)
Q_DECLARE_METATYPE(tav::SniToolTip)
