// The menu exporter and its bus interface.
#include "trayicon/dbusmenu.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMenu>
#include <QTimer>

namespace tav {

// Serves a QMenu to D-Bus hosts: the stream operators marshal the nodes, the adaptor forwards bus
// calls, and the exporter answers from the live actions. Reading the layout hands out ids, and
// later property requests and clicks are resolved through the same two tables, so an id means
// something only after its entry was read. Changes to watched menus arrive through the event
// filter, which bumps the revision at once and posts a single LayoutUpdated for the whole burst.
QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DbusMenuLayout& child : layout.children) {
        // A D-Bus signature cannot contain itself, so each child travels as a variant; marshalling
        // that variant comes back to this operator for the next level.
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // The loop below appends, so a reused target must be emptied first.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The received variant still holds an unread QDBusArgument; the cast runs this operator on
        // it and so reads the subtree recursively.
        layout.children.append(qdbus_cast<DbusMenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DbusMenuEvent& event) {
    argument.beginStructure();
    // An empty variant cannot be sent, and a default event is one.
    const QDBusVariant data =
        event.data.variant().isValid() ? event.data : QDBusVariant(QVariant(0));
    argument << event.id << event.eventId << data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DbusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

QString DbusMenuLabel(const QString& text) {
    QString label;
    label.reserve(text.size());
    // "&Cut_it" becomes "_Cut__it" and "R&&D" becomes "R&D". A single '&' at the very end has no
    // letter to mark and is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                label += u'&';
                ++i;
            } else if (i + 1 < text.size()) {
                label += u'_';
            }
        } else if (c == u'_') {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

namespace {

class DbusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

  public:
    explicit DbusMenuAdaptor(DbusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
        // Relays the exporter's signal through the adaptor, because QtDBus sends out the signals
        // declared on the adaptor.
        connect(exporter, &DbusMenuExporter::LayoutUpdated, this, &DbusMenuAdaptor::LayoutUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

  public slots:
    // QtDBus puts the return value first in the reply and the reference parameter after it, so the
    // host receives the revision, then the layout.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   tav::DbusMenuLayout& layout) {
        layout = exporter_->Layout(parentId, recursionDepth, propertyNames);
        return exporter_->Revision();
    }
    tav::DbusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                       const QStringList& propertyNames) {
        return exporter_->GroupProperties(ids, propertyNames);
    }
    QDBusVariant GetProperty(int id, const QString& name) {
        const DbusMenuItemPropertiesList found = exporter_->GroupProperties({id}, {name});
        // An unknown id or a property the entry lacks is answered with an empty string, since an
        // invalid variant cannot be marshalled.
        if (found.isEmpty() || !found.first().properties.contains(name)) {
            return QDBusVariant(QVariant(QString()));
        }
        return QDBusVariant(found.first().properties.value(name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
        exporter_->HandleEvent(id, eventId);
    }
    // Spelled out, not the alias: the bus looks the parameter type up by its name.
    QList<int> EventGroup(const QList<tav::DbusMenuEvent>& events) {
        QList<int> errors;
        // One unknown id does not stop the group: it is reported back and the remaining events are
        // still handled.
        for (const DbusMenuEvent& event : events) {
            if (!exporter_->HandleEvent(event.id, event.eventId)) {
                errors.append(event.id);
            }
        }
        return errors;
    }
    // The entries are read when asked, so nothing is ever stale before the menu opens.
    bool AboutToShow(int) { return false; }
    // The returned list names menus needing a refresh and is always empty, as in AboutToShow;
    // unknown ids go into the second output.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        idErrors.clear();
        for (int id : ids) {
            if (!exporter_->Known(id)) {
                idErrors.append(id);
            }
        }
        return {};
    }

  signals:
    void LayoutUpdated(uint revision, int parent);

  private:
    DbusMenuExporter* exporter_;
};

}  // namespace

DbusMenuExporter::DbusMenuExporter(QObject* parent) : QObject(parent) {
    // The types must be known to QtDBus before a call or reply carrying them can be marshalled, so
    // they are registered ahead of creating the adaptor.
    qDBusRegisterMetaType<DbusMenuLayout>();
    qDBusRegisterMetaType<DbusMenuItemProperties>();
    qDBusRegisterMetaType<DbusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DbusMenuEvent>();
    qDBusRegisterMetaType<DbusMenuEventList>();
    // The exporter owns the adaptor as its child, which is also how QtDBus finds it when the
    // object is registered.
    new DbusMenuAdaptor(this);
}

void DbusMenuExporter::SetMenu(QMenu* menu) {
    // Setting the same menu again keeps its ids valid and announces nothing.
    if (menu == menu_) {
        return;
    }
    if (menu_ != nullptr) {
        menu_->removeEventFilter(this);
    }
    // The ids belong to the old menu's actions. nextId_ is not reset, so an id the host still
    // remembers cannot hit an entry of the new menu.
    ids_.clear();
    actions_.clear();
    menu_ = menu;
    if (menu != nullptr) {
        Watch(menu);
    }
    Changed();
}

void DbusMenuExporter::Watch(QMenu* menu) {
    // Installing twice moves the filter to the front, it is not called twice.
    menu->installEventFilter(this);
}

bool DbusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
            // A submenu sends its action events to itself, not to its parent, so it needs the
            // filter too. Giving an existing action a menu arrives here as ActionChanged.
            if (QMenu* sub = static_cast<QActionEvent*>(event)->action()->menu()) {
                Watch(sub);
            }
            Changed();
            break;
        case QEvent::ActionRemoved: {
            QAction* action = static_cast<QActionEvent*>(event)->action();
            // The id has to be looked up before the next line forgets it. An action never read by
            // a host has none, and -1 matches nothing because ids start at 1.
            actions_.remove(ids_.value(action, -1));
            ids_.remove(action);
            Changed();
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// Several changes in one go (a menu being built, a handler setting marks) make one update.
void DbusMenuExporter::Changed() {
    // Three changes in a row starting at revision 1 leave it at 4 and cause one LayoutUpdated(4,
    // 0), as the revision is read when the timer fires. Parent 0 means the whole layout is to be
    // read again.
    ++revision_;
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before emitting, so a change made by a receiver of the signal schedules its own
        // update.
        pending_ = false;
        emit LayoutUpdated(revision_, 0);
    });
}

int DbusMenuExporter::IdOf(QAction* action) {
    auto found = ids_.constFind(action);
    if (found != ids_.constEnd()) {
        return found.value();
    }
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    return id;
}

QAction* DbusMenuExporter::ActionOf(int id) const {
    // Gives nullptr both for an id never handed out and for an action destroyed since, because the
    // table holds QPointers.
    return actions_.value(id).data();
}

bool DbusMenuExporter::Known(int id) const {
    // The root counts as known even with no menu set.
    return id == 0 || ActionOf(id) != nullptr;
}

QVariantMap DbusMenuExporter::Properties(int id, const QStringList& names) {
    QVariantMap all;
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction* action = ActionOf(id)) {
        if (action->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            all.insert(QStringLiteral("label"), DbusMenuLabel(action->text()));
        }
        all.insert(QStringLiteral("enabled"), action->isEnabled());
        all.insert(QStringLiteral("visible"), action->isVisible());
        if (action->isCheckable()) {
            // Only membership in an exclusive group makes a radio entry; a checkable action in a
            // non-exclusive group is still a checkmark.
            all.insert(QStringLiteral("toggle-type"),
                       action->actionGroup() != nullptr && action->actionGroup()->isExclusive()
                           ? QStringLiteral("radio")
                           : QStringLiteral("checkmark"));
            all.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
        if (action->menu() != nullptr) {
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        }
    }
    if (names.isEmpty()) {
        return all;
    }
    QVariantMap wanted;
    // Names the entry has no value for are left out of the answer, not sent empty.
    for (const QString& name : names) {
        if (all.contains(name)) {
            wanted.insert(name, all.value(name));
        }
    }
    return wanted;
}

DbusMenuLayout DbusMenuExporter::Node(int id, int depth, const QStringList& names) {
    DbusMenuLayout node;
    node.id = id;
    node.properties = Properties(id, names);
    // Depth 0 means properties only. With depth 1 the children are built with depth 0 and so come
    // without their own; a negative depth is passed on as -1 and never reaches 0.
    if (depth == 0) {
        return node;
    }
    QMenu* menu = id == 0 ? menu_.data() : nullptr;
    if (id != 0) {
        if (QAction* action = ActionOf(id)) {
            menu = action->menu();
        }
    }
    if (menu == nullptr) {
        return node;
    }
    for (QAction* child : menu->actions()) {
        // IdOf gives a child its id on first reading and returns the same one on later readings.
        node.children.append(Node(IdOf(child), depth < 0 ? -1 : depth - 1, names));
    }
    return node;
}

DbusMenuLayout DbusMenuExporter::Layout(int parentId, int depth, const QStringList& names) {
    if (!Known(parentId)) {
        return Node(0, 0, names);
    }
    return Node(parentId, depth, names);
}

DbusMenuItemPropertiesList DbusMenuExporter::GroupProperties(const QList<int>& ids,
                                                             const QStringList& names) {
    // A host may ask before it has read the layout: the ids are handed out by reading it.
    if (ids_.isEmpty() && menu_ != nullptr) {
        // The result is thrown away; the full walk is made for the ids it assigns.
        Node(0, -1, {});
    }
    DbusMenuItemPropertiesList found;
    for (int id : ids) {
        // Unknown ids are skipped, so the answer can be shorter than the request and must be
        // matched by id, not by position.
        if (Known(id)) {
            found.append({id, Properties(id, names)});
        }
    }
    return found;
}

bool DbusMenuExporter::HandleEvent(int id, const QString& eventId) {
    if (!Known(id)) {
        return false;
    }
    if (eventId == QLatin1String("clicked") && id != 0) {
        QPointer<QAction> action = ActionOf(id);
        // Known has already ruled out a null action. A click on a disabled entry, a separator or a
        // submenu does nothing, yet still returns true because the id exists.
        if (action->isEnabled() && !action->isSeparator() && action->menu() == nullptr) {
            // With the action as context, the timer is dropped if the action is destroyed first.
            // Enabled is tested again since it may have changed in the meantime.
            QTimer::singleShot(0, action, [action] {
                if (action != nullptr && action->isEnabled()) {
                    action->trigger();
                }
            });
        }
    }
    return true;
}

}  // namespace tav

#include "dbusmenu.moc"
