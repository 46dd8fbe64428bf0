// Shows the configuration dialog with sample settings, for looking at it under a window manager
// (tests/config/screenshot.sh). Usage: config_preview <settings folder> [misc]
#include <QApplication>
#include <QTabWidget>

#include "engine/winsys/fakedesktop.h"
#include "settings/config.h"
#include "settings/configdialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    tav::FakeDesktop desktop;
    desktop.SetWindowsDirectory(argv[1]);
    tav::QtConfigDialogs pieces;
    tav::TConfigDialog dialog(nullptr, desktop, pieces);
    if (argc > 2 && QByteArray(argv[2]) == "misc") {
        dialog.findChild<QTabWidget*>(QStringLiteral("TabbedNotebook1"))->setCurrentIndex(1);
    }
    dialog.Present();
    return app.exec();
}
