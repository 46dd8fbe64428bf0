// The test program of the dialog tests: one QApplication on the offscreen platform for all cases.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Never draw on a display the test did not start.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
