// The notification area and the Yes/No box as the program's real loader provides them.
#include "trayicon/trayservices.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

#include "trayicon/loader.h"
#include "trayicon/trayrouter.h"

namespace tav {

namespace {

// Connects the bridge's real loader to the program's tray router and to a Qt message box.
// InstallTrayServices registers ShellNotifyIcon as the shell32 export and QtYesNoBox as the
// question box. Without a QApplication the box prints its text to stderr and answers No; without a
// router a request returns 0.
int QtYesNoBox(std::string_view text, std::string_view caption) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%.*s: %.*s No\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
        return kIdNo;
    }
    QMessageBox box(QMessageBox::Question,
                    QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Yes | QMessageBox::No);
    // Closing the box also gives No, since Qt takes the only button with the No role as the escape
    // button.
    return box.exec() == QMessageBox::No ? kIdNo : kIdYes;
}

}  // namespace

std::int32_t ShellNotifyIcon(std::int32_t message, NotifyIconData* data) {
    if (data == nullptr) {
        return 0;
    }
    // Without an application object there is no notification area: requests fail quietly.
    TrayRouter* router = ProgramTrayRouter();
    return router != nullptr ? router->ShellNotifyIcon(message, *data) : 0;
}

void InstallTrayServices() {
    static bool installed = false;
    if (installed) {
        return;
    }
    // The flag makes every later call return before it registers anything.
    installed = true;
    RealLoader().RegisterExport("shell32", "Shell_NotifyIcon",
                                reinterpret_cast<ExportedFunction>(&ShellNotifyIcon));
    RealLoader().SetYesNoBox(&QtYesNoBox);
}

}  // namespace tav
