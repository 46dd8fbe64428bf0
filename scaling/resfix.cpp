// TResolutionFix: storing and loading its one property.
#include "scaling/resfix.h"

#include <QMetaProperty>
#include <limits>

namespace tav {

// Turns the component's property into text lines and back, loading through Qt's meta-object
// system; a default value yields no line.
QStringList TResolutionFix::StoredProperties() const {
    QStringList lines;
    if (designRes_ != kDefaultDesignRes) {
        lines << QStringLiteral("DesignRes = %1").arg(designRes_);
    }
    return lines;
}

bool TResolutionFix::LoadStoredProperties(const QStringList& lines) {
    bool all = true;
    const QMetaObject* meta = metaObject();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = line.left(eq).trimmed();
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        // Only this class's own published properties, not QObject's objectName.
        const int index = eq < 0 ? -1 : meta->indexOfProperty(name.toLatin1().constData());
        // An unknown name gives index -1 and inherited properties lie below propertyOffset, so one
        // comparison rejects both. The range test comes before the cast: 40000 parses as an int
        // but is skipped, not wrapped to a negative qint16.
        if (!ok || index < meta->propertyOffset() || value < std::numeric_limits<qint16>::min() ||
            value > std::numeric_limits<qint16>::max()) {
            all = false;
            continue;
        }
        meta->property(index).write(this, QVariant::fromValue(static_cast<qint16>(value)));
    }
    return all;
}

}  // namespace tav
