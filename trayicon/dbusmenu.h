// A QMenu served as a com.canonical.dbusmenu object: hosts that draw an item's menu themselves
// read its entries from the bus and send back the clicks, which trigger the matching actions.
#pragma once

#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>

class QAction;
class QDBusArgument;

namespace tav {

// A menu node with its children, (ia{sv}av).
struct DbusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DbusMenuLayout> children;
};

// One node's properties, (ia{sv}).
struct DbusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DbusMenuItemPropertiesList = QList<DbusMenuItemProperties>;

// One event of a group, (isvu).
struct DbusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    std::uint32_t timestamp = 0;
};
using DbusMenuEventList = QList<DbusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuEvent& event);

inline constexpr const char* kDbusMenuInterface = "com.canonical.dbusmenu";
inline constexpr const char* kDbusMenuPath = "/MenuBar";

// A QMenu label in the bus's form: '_' marks the mnemonic instead of '&', "&&" is a plain '&'
// and a plain '_' is doubled.
QString DbusMenuLabel(const QString& text);

// The menu's entries under stable ids (0 is the menu itself), read when asked, so the host
// always sees the actions as they are now. Any change to the menu's actions bumps the revision
// and is announced with LayoutUpdated.
class DbusMenuExporter : public QObject {
    Q_OBJECT

  public:
    explicit DbusMenuExporter(QObject* parent = nullptr);

    // The menu to serve; nullptr serves a menu without entries.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return menu_.data(); }
    std::uint32_t Revision() const { return revision_; }

    // The node parentId with its children to depth levels (-1: all); names limits the
    // properties (empty: all). An unknown id gives an empty root.
    DbusMenuLayout Layout(int parentId, int depth, const QStringList& names);
    DbusMenuItemPropertiesList GroupProperties(const QList<int>& ids, const QStringList& names);
    // A "clicked" on an enabled entry triggers its action once control is back in the event
    // loop, after the host has its reply; false for an unknown id.
    bool HandleEvent(int id, const QString& eventId);
    bool Known(int id) const;

  signals:
    void LayoutUpdated(uint revision, int parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int IdOf(QAction* action);
    QAction* ActionOf(int id) const;
    QVariantMap Properties(int id, const QStringList& names);
    DbusMenuLayout Node(int id, int depth, const QStringList& names);
    void Watch(QMenu* menu);
    void Changed();

    QPointer<QMenu> menu_;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    int nextId_ = 1;
    std::uint32_t revision_ = 1;
    bool pending_ = false;
};

}  // namespace tav

Q_DECLARE_METATYPE(tav::DbusMenuLayout)
Q_DECLARE_METATYPE(tav::DbusMenuItemProperties)
Q_DECLARE_METATYPE(tav::DbusMenuEvent)
