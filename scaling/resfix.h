// TResolutionFix: the non-visual component every form carries; it holds the resolution its form
// was designed at and nothing else. No code reads the number and it moves or scales nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tav {

class TResolutionFix : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint16 DesignRes READ DesignRes WRITE SetDesignRes)

  public:
    static constexpr qint16 kDefaultDesignRes = 120;

    explicit TResolutionFix(QObject* owner = nullptr) : QObject(owner) {}

    qint16 DesignRes() const { return designRes_; }
    // Stores the value; nothing else happens.
    void SetDesignRes(qint16 value) { designRes_ = value; }

    // The lines a form stores for this component, "Name = value": DesignRes only when it is not
    // the default 120, so a component that holds 120 stores nothing.
    QStringList StoredProperties() const;
    // Loads lines of that form through the property system, so each value reaches the
    // component through its write method (SetDesignRes). Unknown names and values that are not
    // numbers are skipped; false when any line was skipped.
    bool LoadStoredProperties(const QStringList& lines);

  private:
    qint16 designRes_ = kDefaultDesignRes;
};

}  // namespace tav
