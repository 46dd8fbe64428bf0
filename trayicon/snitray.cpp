// StatusNotifierItem icons: one bus connection, bus name and item object per icon, so each icon
// lives at the path every host looks at.
#include "trayicon/snitray.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "trayicon/dbusmenu.h"
#include "trayicon/icon.h"
#include "trayicon/utilwindow.h"

namespace tav {

// The order of the fields makes the D-Bus type (iiay). The reading operator below has to take them
// in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// The list of pixmaps is written through the SniPixmap operator above, which puts the a(iiay) part
// inside the tip's structure.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

SniPixmapList ToSniPixmaps(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // The conversion guarantees 32-bit pixels with colours not multiplied by alpha, which the cast
    // to QRgb and the colour functions below rely on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    pixmap.bytes.reserve(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = row[x];
            // Writing the four parts one by one gives alpha, red, green, blue on any processor,
            // whatever its byte order. The pixel 0x80FF0000 becomes the bytes 80 FF 00 00, and a
            // 16 by 16 image gives 1024 bytes.
            pixmap.bytes.append(static_cast<char>(qAlpha(p)));
            pixmap.bytes.append(static_cast<char>(qRed(p)));
            pixmap.bytes.append(static_cast<char>(qGreen(p)));
            pixmap.bytes.append(static_cast<char>(qBlue(p)));
        }
    }
    return {pixmap};
}

// What an item shows and where its clicks go.
struct SniTray::Item {
    std::uint32_t hWnd = 0;
    std::uint32_t uID = 0;
    // While this is 0, clicks on the item are dropped. It is set by a record that carries
    // NIF_MESSAGE.
    std::uint32_t callback = 0;
    QImage image;
    QString tip;
    // Not empty from the start of Register until Unregister has dropped the connection, which is
    // how Unregister knows that there is one to close.
    QString connectionName;
    QString service;
    // This object keeps a pointer back to the Item, so an Item must stay at one address for its
    // whole life. SniTray holds each through a unique_ptr for that reason.
    std::unique_ptr<SniItemObject> object;
    std::unique_ptr<DbusMenuExporter> menu;
};

// The object at /StatusNotifierItem; its adaptor carries the interface.
class SniItemObject : public QObject {
  public:
    // The pointer is borrowed: the Item owns this object and so outlives it.
    explicit SniItemObject(const SniTray::Item* item) : item_(item) {}
    const SniTray::Item& item() const { return *item_; }

  private:
    const SniTray::Item* item_;
};

// The D-Bus face of one item. Properties are read from the Item at the moment a host asks, so a
// change needs no copying here, only a signal that tells the host to read again. Calls from the
// host go the other way, through Click to the icon's window.
class SniItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyName)
    Q_PROPERTY(tav::SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(tav::SniPixmapList OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(tav::SniPixmapList AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(tav::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

  public:
    // The object is the adaptor's parent: it deletes the adaptor, and ShellNotifyIcon finds the
    // adaptor as its child.
    explicit SniItemAdaptor(SniItemObject* object) : QDBusAbstractAdaptor(object), item_(object) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tavrinth"); }
    QString title() const {
        return item_->item().tip.isEmpty() ? QStringLiteral("Tavrinth") : item_->item().tip;
    }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyName() const { return {}; }
    SniPixmapList iconPixmap() const { return ToSniPixmaps(item_->item().image); }
    SniPixmapList noPixmap() const { return {}; }
    // The tip text goes into the title field, and the description stays empty.
    SniToolTip toolTip() const { return {QString(), {}, item_->item().tip, QString()}; }
    // Not a menu of its own: a host that draws no menu asks for it with ContextMenu, which the
    // pager answers; a host that draws menus finds the pager's entries at the Menu path.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const {
        const SniTray::Item& item = item_->item();
        // An object path cannot be empty, so an item without a menu names a path at which Register
        // puts no object. The exporter itself exists for every registered item, hence the second
        // test for a QMenu inside it.
        return QDBusObjectPath(item.menu != nullptr && item.menu->Menu() != nullptr
                                   ? QString::fromLatin1(kDbusMenuPath)
                                   : QStringLiteral("/NO_DBUSMENU"));
    }

  public slots:
    // Hosts call Activate for the icon's primary action, on one left click: it comes as the
    // double click that shows and hides the pager, since a host reports no double click at all.
    void Activate(int, int) {
        // With the releases that Click adds, the window gets 0x201, 0x202, 0x203, 0x202, the order
        // of a real double click.
        Click(WM_LBUTTONDOWN);
        Click(WM_LBUTTONDBLCLK);
    }
    void ContextMenu(int, int) { Click(WM_RBUTTONDOWN); }
    void SecondaryActivate(int, int) { Click(WM_MBUTTONDOWN); }
    void Scroll(int, const QString&) {}

  signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

  private:
    // A press (WM_xBUTTONDOWN, or the second press of a double click, WM_xBUTTONDBLCLK) and
    // its release, posted like the ones the X11 tray posts: the icon's component reads the
    // pointer at each and so sees a click where the pointer is.
    void Click(std::uint32_t press) {
        const SniTray::Item& item = item_->item();
        // Each button's release code follows its press code: 0x204 gives 0x205. The left double
        // click needs its own case, because 0x203 + 1 is 0x204, the press of the right button.
        const std::uint32_t up = press == WM_LBUTTONDBLCLK ? WM_LBUTTONUP : press + 1;
        if (item.callback != 0) {
            PostMessage(item.hWnd, item.callback, item.uID, static_cast<std::intptr_t>(press));
            PostMessage(item.hWnd, item.callback, item.uID, static_cast<std::intptr_t>(up));
        }
    }

    SniItemObject* item_;
};

namespace {

// A session bus that is there to be used: an address given, or the user's bus socket. Asking Qt
// for the session bus without either may start a bus of its own, which nothing would watch.
bool HaveSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An address that is set but empty counts as no address, and the socket is tried next.
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // This only tests that the socket's path exists. Whether a bus answers there shows later, in
    // the constructor's isConnected test.
    return runtime != nullptr && *runtime != '\0' &&
           QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

QDBusConnection SessionBusIfAny() {
    if (!HaveSessionBus()) {
        // No connection was ever opened under this name, so the object is a disconnected one, and
        // the constructor stops at its isConnected test.
        return QDBusConnection(QStringLiteral("tavrinth-no-bus"));
    }
    return QDBusConnection::sessionBus();
}

}  // namespace

SniTray::SniTray(QObject* parent) : QObject(parent), bus_(SessionBusIfAny()) {
    // Qt can carry these types over the bus only once they are registered, so this has to come
    // before any item is exported.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmapList>();
    qDBusRegisterMetaType<SniToolTip>();
    if (!bus_.isConnected()) {
        return;
    }
    const QString service = QString::fromLatin1(kSniWatcherService);
    // The subscription comes before the question for the current state below, so that a watcher
    // appearing between the two is still reported.
    watcher_ =
        new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means that the name has left the bus.
                SetWatcherPresent(!newOwner.isEmpty());
            });
    // Set directly and without a callback, since none can be installed yet. Callers read the first
    // state from WatcherPresent. A failed query yields false.
    watcherPresent_ = bus_.interface()->isServiceRegistered(service).value();
}

SniTray::~SniTray() {
    // Qt keeps a named connection open until it is disconnected by name, so destroying the items
    // alone would leave their connections on the bus.
    for (const auto& item : items_) {
        Unregister(*item);
    }
}

void SniTray::SetWatcherPresent(bool present) {
    if (present == watcherPresent_) {
        return;
    }
    // The field changes before the callback runs, so a callback that adds its icon at once passes
    // the watcher test in NIM_ADD.
    watcherPresent_ = present;
    if (changed_) {
        changed_(present);
    }
}

// The result is owned by items_ and is valid until NIM_DELETE erases the item. Adding other icons
// does not move it.
SniTray::Item* SniTray::Find(std::uint32_t hWnd, std::uint32_t uID) const {
    for (const auto& item : items_) {
        if (item->hWnd == hWnd && item->uID == uID) {
            return item.get();
        }
    }
    return nullptr;
}

QString SniTray::ServiceName(std::uint32_t hWnd, std::uint32_t uID) const {
    const Item* item = Find(hWnd, uID);
    return item != nullptr ? item->service : QString();
}

bool SniTray::Register(Item& item) {
    // The number is used up even when registration fails, so no two attempts share a name. In
    // process 4242 the second attempt gets the connection tavrinth-sni-2 and the service
    // org.kde.StatusNotifierItem-4242-2.
    const int number = ++nextItem_;
    item.connectionName = QStringLiteral("tavrinth-sni-%1").arg(number);
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, item.connectionName);
    item.object = std::make_unique<SniItemObject>(&item);
    // Owned by the object, so no pointer is kept. It has to exist before registerObject, which
    // exports the adaptors it finds.
    new SniItemAdaptor(item.object.get());
    item.menu = std::make_unique<DbusMenuExporter>();
    // Picks up a menu that was set before the icon was added, or during an earlier stay on the
    // bus.
    item.menu->SetMenu(MenuOf(item.hWnd, item.uID));
    item.service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(number);
    // The tests run in order and stop at the first failure: both objects are in place before the
    // name is taken, and the watcher hears of the name last, so a host that looks it up finds the
    // item ready. Unregister takes back whatever part was done.
    if (!connection.isConnected() ||
        !connection.registerObject(QString::fromLatin1(kSniItemPath), item.object.get(),
                                   QDBusConnection::ExportAdaptors) ||
        !connection.registerObject(QString::fromLatin1(kDbusMenuPath), item.menu.get(),
                                   QDBusConnection::ExportAdaptors) ||
        !connection.registerService(item.service)) {
        Unregister(item);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kSniWatcherService), QString::fromLatin1(kSniWatcherPath),
        QString::fromLatin1(kSniWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << item.service;
    // No reply is awaited: the watcher may be this program's own thread's (in tests) or slow.
    return connection.send(call);
}

// Copes with an item that is only partly registered. It clears what it releases, so a second call
// does nothing. The objects leave the bus before they are destroyed.
void SniTray::Unregister(Item& item) {
    if (!item.connectionName.isEmpty()) {
        QDBusConnection connection(item.connectionName);
        if (connection.isConnected()) {
            connection.unregisterObject(QString::fromLatin1(kSniItemPath));
            connection.unregisterObject(QString::fromLatin1(kDbusMenuPath));
            if (!item.service.isEmpty()) {
                connection.unregisterService(item.service);
            }
        }
        QDBusConnection::disconnectFromBus(item.connectionName);
        item.connectionName.clear();
    }
    item.service.clear();
    item.object.reset();
    item.menu.reset();
}

namespace {
quint64 MenuKey(std::uint32_t hWnd, std::uint32_t uID) {
    // The cast must come before the shift, as a 32-bit value cannot be shifted by 32. Window 1
    // with icon 2 gives 0x100000002, so each pair has its own key.
    return (static_cast<quint64>(hWnd) << 32) | uID;
}
}  // namespace

QMenu* SniTray::MenuOf(std::uint32_t hWnd, std::uint32_t uID) const {
    // Gives nullptr for an unknown icon and also for a menu deleted in the meantime, since the
    // table holds QPointers.
    return menus_.value(MenuKey(hWnd, uID)).data();
}

void SniTray::SetMenu(std::uint32_t hWnd, std::uint32_t uID, QMenu* menu) {
    // Stored whether or not the icon is on the bus now. Register reads it when the icon arrives.
    menus_.insert(MenuKey(hWnd, uID), menu);
    if (Item* item = Find(hWnd, uID); item != nullptr && item->menu != nullptr) {
        item->menu->SetMenu(menu);
    }
}

std::int32_t SniTray::ShellNotifyIcon(std::int32_t message, const NotifyIconData& data) {
    Item* item = Find(data.hWnd, data.uID);
    // Takes over only the fields whose flag is set, so a record with NIF_TIP alone leaves the
    // image and callback as they were. A new item passes no adaptor: it is not on the bus yet, and
    // no host needs a signal.
    auto apply = [&data](Item& into, SniItemAdaptor* adaptor) {
        if (data.uFlags & NIF_MESSAGE) {
            into.callback = data.uCallbackMessage;
        }
        if (data.uFlags & NIF_ICON) {
            const QImage* image = TIcon::FromHandle(data.hIcon);
            into.image = image != nullptr ? *image : QImage();
            if (adaptor != nullptr) {
                emit adaptor->NewIcon();
            }
        }
        if (data.uFlags & NIF_TIP) {
            // The search for the end stops at 64 bytes, so a tip that fills the whole array is not
            // read past its end.
            into.tip = QString::fromUtf8(data.szTip,
                                         static_cast<qsizetype>(strnlen(data.szTip, kTipBytes)));
            if (adaptor != nullptr) {
                emit adaptor->NewToolTip();
                // The title property returns the tip, so a new tip changes both.
                emit adaptor->NewTitle();
            }
        }
    };
    switch (message) {
        case NIM_ADD: {
            // A second add for the same icon is refused, and so is any add while no watcher is
            // there to take it.
            if (item != nullptr || !watcherPresent_) {
                return 0;
            }
            auto added = std::make_unique<Item>();
            added->hWnd = data.hWnd;
            added->uID = data.uID;
            // The item is filled before it is registered, so the first host to read it already
            // gets the image and tip.
            apply(*added, nullptr);
            if (!Register(*added)) {
                return 0;
            }
            // Only the unique_ptr moves. The Item stays where it is, and the pointer in its
            // SniItemObject remains good.
            items_.push_back(std::move(added));
            return 1;
        }
        case NIM_MODIFY:
            if (item == nullptr) {
                return 0;
            }
            apply(*item, item->object->findChild<SniItemAdaptor*>());
            return 1;
        case NIM_DELETE:
            if (item == nullptr) {
                return 0;
            }
            // Has to come before the erase, which destroys the Item.
            Unregister(*item);
            items_.erase(std::find_if(items_.begin(), items_.end(),
                                      [item](const auto& i) { return i.get() == item; }));
            return 1;
        default:
            return 0;
    }
}

SniTray* SniArea() {
    static QPointer<SniTray> area;
    static bool made = false;  // one try per run, as for the X11 tray
    // A call before the application object exists does not use up the one try. After the
    // application has deleted the area, the QPointer is null and made stays true, so later calls
    // get nullptr.
    if (!made && QCoreApplication::instance() != nullptr) {
        made = true;
        area = new SniTray(QCoreApplication::instance());
    }
    return area.data();
}

}  // namespace tav

#include "snitray.moc"
