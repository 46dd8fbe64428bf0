// The about box and the program's icon, offscreen: the box's texts and places, OK ending its
// modal showing while the box lives on, and the icon's size and colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "pager/about1.h"
#include "pager/tavrinthicon.h"
#include "scaling/resfix.h"

namespace tav {
namespace {

TEST(AboutBoxTest, ShowsTheNameAndBuildInItsPlaces) {
    TAboutdlg box;
    EXPECT_EQ(box.objectName(), QStringLiteral("Aboutdlg"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Tavrinth 2.5 "));
    EXPECT_EQ(box.size(), QSize(309, 217));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(box.windowIcon().isNull());

    struct Place {
        const char* name;
        QRect rect;
    };
    for (const Place& p : {Place{"Bevel1", {5, 8, 300, 161}}, Place{"Memo1", {68, 18, 175, 140}},
                           Place{"OKBtn", {118, 181, 77, 27}}}) {
        auto* w = box.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }

    EXPECT_EQ(
        box.Memo1->toPlainText().split(QLatin1Char('\n')),
        QStringList({QStringLiteral("Tavrinth 2.5 "), QStringLiteral("for"),
                     QStringLiteral("Windows '95"), QString(), QStringLiteral("Build: 2.5.02")}));
    EXPECT_FALSE(box.Memo1->isEnabled());
    EXPECT_EQ(box.Memo1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(box.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box.OKBtn->isDefault());

    const auto fixes = box.findChildren<TResolutionFix*>();
    ASSERT_EQ(fixes.size(), 1);
    EXPECT_EQ(fixes.front()->objectName(), QStringLiteral("ResolutionFix1"));
    EXPECT_EQ(fixes.front()->DesignRes(), 120);
}

TEST(AboutBoxTest, OkEndsTheModalShowingAndKeepsTheBoxForTheNextTime) {
    auto* box = new TAboutdlg;
    const QPointer<TAboutdlg> alive(box);
    for (int round = 0; round < 2; ++round) {
        bool wasShown = false;
        QRect shownAt;
        bool okHadFocus = false;
        QTimer::singleShot(0, box, [&] {
            wasShown = box->isVisible();
            shownAt = box->frameGeometry();
            okHadFocus = box->focusWidget() == box->OKBtn;
            QTest::mouseClick(box->OKBtn, Qt::LeftButton);
        });
        // A box that OK did not close would hang here; the watchdog turns that into a failure.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, box, [&] { box->done(-1); });
        watchdog.start(5000);
        const int result = box->exec();
        EXPECT_NE(result, -1) << "OK did not close the box in round " << round;
        EXPECT_TRUE(wasShown);
        EXPECT_TRUE(okHadFocus);
        ASSERT_FALSE(alive.isNull());
        EXPECT_FALSE(box->isVisible());

        const QRect display = QGuiApplication::primaryScreen()->geometry();
        EXPECT_LE(std::abs(shownAt.center().x() - display.center().x()), 1);
        EXPECT_LE(std::abs(shownAt.center().y() - display.center().y()), 1);
    }
    delete box;
}

TEST(IconTest, Is32By32InAtMost16Colours) {
    const QImage icon = TavrinthIconImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            // Every pixel is either fully clear or fully one of the colours.
            ASSERT_TRUE(qAlpha(pixel) == 0 || qAlpha(pixel) == 255) << x << ", " << y;
            if (qAlpha(pixel) == 255) {
                colours.insert(pixel);
            }
        }
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 2);
    EXPECT_FALSE(TavrinthIcon().isNull());
}

}  // namespace
}  // namespace tav

int main(int argc, char** argv) {
    // Never the user's display: the offscreen platform, also when the test list is read.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
