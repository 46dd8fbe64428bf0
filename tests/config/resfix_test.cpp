// The resolution-fix component: it holds its number, stores it only when not 120, loads it
// through SetDesignRes, and changes nothing on the form it sits on.
#include <gtest/gtest.h>

#include <QMetaProperty>

#include "engine/winsys/fakedesktop.h"
#include "scaling/resfix.h"
#include "settings/config.h"
#include "tests/config/recorder.h"

namespace tav {
namespace {

TEST(ResolutionFix, HoldsTheDefaultAndStoresOnlyOtherValues) {
    TResolutionFix fix;
    EXPECT_EQ(fix.DesignRes(), 120);
    EXPECT_TRUE(fix.StoredProperties().isEmpty());
    fix.SetDesignRes(96);
    EXPECT_EQ(fix.StoredProperties(), QStringList{QStringLiteral("DesignRes = 96")});
    fix.SetDesignRes(120);
    EXPECT_TRUE(fix.StoredProperties().isEmpty());

    // Published: reachable by name through the property system, as a form loads it.
    EXPECT_TRUE(fix.setProperty("DesignRes", QVariant::fromValue<qint16>(-5)));
    EXPECT_EQ(fix.DesignRes(), -5);
}

TEST(ResolutionFix, LoadingAFormsValueMovesNothing) {
    FakeDesktop desktop;
    test::Recorder boxes;
    TConfigDialog dialog(nullptr, desktop, boxes);
    QList<QRect> before;
    const QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        before << w->geometry();
    }
    const QRect form = dialog.geometry();

    EXPECT_TRUE(dialog.ResolutionFix1()->LoadStoredProperties({QStringLiteral("DesignRes = 96")}));
    EXPECT_EQ(dialog.ResolutionFix1()->DesignRes(), 96);
    EXPECT_EQ(dialog.geometry(), form);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        EXPECT_EQ(widgets[i]->geometry(), before[i]) << widgets[i]->objectName().toStdString();
    }
}

TEST(ResolutionFix, LoadSkipsWhatItCannotUse) {
    TResolutionFix fix;
    const QStringList bad = {QStringLiteral("DesignRes = ninety"), QStringLiteral("objectName = x"),
                             QStringLiteral("Missing = 3"), QStringLiteral("DesignRes = 40000"),
                             QStringLiteral("no equals sign")};
    for (const QString& line : bad) {
        EXPECT_FALSE(fix.LoadStoredProperties({line})) << line.toStdString();
    }
    EXPECT_EQ(fix.DesignRes(), 120);
    EXPECT_TRUE(fix.objectName().isEmpty());
}

}  // namespace
}  // namespace tav
