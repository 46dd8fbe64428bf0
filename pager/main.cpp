// The program's start: the application, the pager on the X11 window system, one running copy per
// display, and the close messages of the system (signals, the window manager's close request),
// all of which close the pager so that it gathers every window before the program ends.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/winsys/singleinstance.h"
#include "engine/winsys/windowname.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "pager/main1.h"
#include "pager/qtboxes.h"
#include "pager/tavrinthicon.h"
#include "trayicon/bridge.h"

namespace {

// The signal handlers only write a byte here; the UI thread reads it through a socket notifier
// and closes the pager from its own event loop.
int closeSignalPipe[2] = {-1, -1};

void OnCloseSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(closeSignalPipe[1], &byte, 1);
    errno = saved;
}

bool InstallCloseSignals() {
    if (pipe2(closeSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A logout hangs up, a desktop's session end terminates, Ctrl+C interrupts: each must bring
    // the parked windows home rather than leave them off the display.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(sig, &action, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

void DrainCloseSignals() {
    char buffer[64];
    while (read(closeSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

// The application and its forms live here, so that they are destroyed when this returns.
int RunProgram(int argc, char* argv[]) {
    // The pager moves X11 windows, so it runs on the X11 platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Before the application exists, so that a signal during the start is not lost; it is
    // acted on once the event loop runs.
    const bool signalsInstalled = InstallCloseSignals();

    // One running copy per display: the first claims it, a later one only passes through. It is
    // also the first contact with the display, so a missing one is reported plainly here rather
    // than by the toolkit's abort.
    tav::SingleInstance instance;
    if (!instance.Connected()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tavrinth: cannot open the X display \"%s\"\n",
                     display != nullptr ? display : "");
        return 1;
    }

    QApplication app(argc, argv);
    // Only the pager's close ends the program, whatever dialog is open or closes last.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tav::TavrinthIcon());
    if (!signalsInstalled) {
        std::fprintf(stderr,
                     "tavrinth: close signals cannot be caught; a kill will not bring "
                     "the windows back\n");
    }

    QSocketNotifier instanceEvents(instance.Fd(), QSocketNotifier::Read);
    QObject::connect(&instanceEvents, &QSocketNotifier::activated,
                     [&instance] { instance.ProcessEvents(); });
    const bool previousInstance = instance.PreviousInstance();

    tav::XcbWindowSystem ws;
    if (!ws.Connected()) {
        std::fprintf(stderr, "tavrinth: cannot open the X display\n");
        return 1;
    }
    QSocketNotifier wsEvents(ws.Fd(), QSocketNotifier::Read);
    QObject::connect(&wsEvents, &QSocketNotifier::activated, [&ws] { ws.ProcessEvents(); });
    // Events that arrive while a call waits for its reply are read into the connection's queue
    // and leave the socket quiet, so the notifier alone would not see them; take them each time
    // the event loop is about to wait.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [&ws, &instance] {
                         ws.ProcessEvents();
                         instance.ProcessEvents();
                     });

    tav::QtMessageBoxes boxes;
    tav::TTavrinthForm1 form(ws, boxes);

    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    // A native window that the toolkit makes anew (a change of the stay-on-top style does) gets
    // the program's name published once more after it is shown, so the title is cleared again
    // once the event loop has finished that showing: the pager must never count itself.
    form.SetNativeTitleClearer([x11](QWindow* window) {
        if (x11 == nullptr || window == nullptr) {
            return;
        }
        tav::ClearWindowName(x11->connection(), static_cast<std::uint32_t>(window->winId()));
        QTimer::singleShot(0, window, [x11, window] {
            tav::ClearWindowName(x11->connection(), static_cast<std::uint32_t>(window->winId()));
        });
    });

    // The program ends once the pager has closed and gathered the windows. exit() ends every
    // event loop at once, a modal dialog's included, and asks no window to close.
    QObject::connect(
        &form, &tav::TTavrinthForm1::Closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);

    if (previousInstance) {
        // A second copy has done everything of its creation, start-up programs included; it
        // shows once and ends after that first activation, without closing the pager, so it
        // gathers nothing and the first copy's screens stay as they are.
        QObject::connect(
            &form, &tav::TTavrinthForm1::Activated, &app, [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);
    }

    std::unique_ptr<QSocketNotifier> closeSignals;
    if (signalsInstalled) {
        closeSignals = std::make_unique<QSocketNotifier>(closeSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(closeSignals.get(), &QSocketNotifier::activated,
                         [&form, previousInstance] {
                             DrainCloseSignals();
                             if (previousInstance) {
                                 QCoreApplication::exit(0);
                                 return;
                             }
                             // The system's close: the pager closes as if the window manager had
                             // asked, so its close handler brings every window home; a close during
                             // a switch follows it.
                             form.close();
                         });
    }

    // The backend's connection is the program's hold on the windows; without it nothing can
    // be moved back, so say so and end.
    ws.SetConnectionLost([] {
        std::fprintf(stderr, "tavrinth: the connection to the X display was lost\n");
        QCoreApplication::exit(1);
    });

    form.show();
    return app.exec();
}

int main(int argc, char* argv[]) {
    // The bridge is ready before the pager's tray icon declares its shell call through it.
    tav::Call32Init();
    const int code = RunProgram(argc, argv);
    // The forms are gone now: release the bridge's libraries, the last declared first.
    tav::Call32Exit();
    return code;
}
