// The program's start: the command line, the application, the pager on the X11 window system,
// one running copy per display, and the close messages of the system (signals, the window manager's
// close request), all of which close the pager so that it gathers every window before the program
// ends.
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/winsys/xcb/clockface.h"
#include "engine/winsys/xcb/hotkeys.h"
#include "engine/winsys/xcb/pagerwindow.h"
#include "engine/winsys/xcb/recovery.h"
#include "engine/winsys/xcb/settingsfolder.h"
#include "engine/winsys/xcb/singleinstance.h"
#include "engine/winsys/xcb/watcher.h"
#include "engine/winsys/xcb/windowname.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "pager/dialogcloser.h"
#include "pager/gather.h"
#include "pager/main1.h"
#include "pager/options.h"
#include "pager/qtboxes.h"
#include "pager/tavrinthicon.h"
#include "pager/x11loop.h"
#include "settings/firststart.h"
#include "settings/settingsfile.h"
#include "settings/tavrinthconf.h"
#include "trayicon/bridge.h"
#include "trayicon/xembedtray.h"

namespace {

// The signal handlers only write a byte here; the UI thread reads it through a socket notifier
// and closes the pager from its own event loop.
int closeSignalPipe[2] = {-1, -1};

// The program's end of the watcher's pipe (-1 without a watcher).
int watcherPipe = -1;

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
    const tav::Options options = tav::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case tav::Options::Action::Help:
            std::fputs(tav::HelpText().c_str(), stdout);
            return 0;
        case tav::Options::Action::Version:
            std::printf("tavrinth %s\n", TAVRINTH_VERSION);
            return 0;
        case tav::Options::Action::Error:
            std::fprintf(stderr, "tavrinth: %s\n%s\n", options.error.c_str(),
                         tav::UsageLine().c_str());
            return 2;
        case tav::Options::Action::Run:
        case tav::Options::Action::Gather:
            break;
    }
    // Every connection of the program, the toolkit's included, and every program it starts
    // use the chosen display.
    if (!options.display.empty()) {
        setenv("DISPLAY", options.display.c_str(), 1);
    }

    // The settings are the user's own: without a home folder there is no place for them but one
    // other users share, so the pager does not start. (Gathering reads no settings.)
    if (options.action == tav::Options::Action::Run && !tav::ThisUsersSettingsFolder()) {
        std::fprintf(stderr,
                     "tavrinth: no folder for the settings: HOME is not set and the password "
                     "database has no home folder for this user\n");
        return 1;
    }

    // The pager moves X11 windows, so it runs on the X11 platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Before the application exists, so that a signal during the start is not lost; it is
    // acted on once the event loop runs.
    const bool signalsInstalled = InstallCloseSignals();

    // The program's connection to the display, whose atoms every X user of the program shares.
    // It is also the first contact with the display, so a missing one is reported plainly here
    // rather than by the toolkit's abort.
    tav::XcbWindowSystem ws;
    // One running copy per display: the first claims it, a later one only passes through.
    tav::SingleInstance instance(ws.Connection());
    if (!ws.Connected() || !instance.Connected()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tavrinth: cannot open the X display \"%s\"\n",
                     display != nullptr ? display : "");
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fprintf(stderr,
                         "tavrinth: this is a Wayland session; the pager needs an X11 display, "
                         "since under Wayland no program may move another's windows\n");
        }
        return 1;
    }
    if (options.action == tav::Options::Action::Gather) {
        return tav::RunGather(instance, ws);
    }
    if (instance.PreviousInstance()) {
        // A copy already runs on this display: bring its pager forward and start nothing, so
        // the user's start-up programs never run twice and one pager remains.
        if (!instance.Ask(tav::SingleInstance::Request::Activate)) {
            std::fprintf(stderr, "tavrinth: the running pager on this display did not answer\n");
            return 1;
        }
        return 0;
    }
    if (!ws.Connection().DisplayName().empty()) {
        tav::TellWatcherDisplay(watcherPipe, ws.Connection().DisplayName());
    }
    tav::TellWatcherKeeper(watcherPipe, ws.RecordKeeper());
    {
        // This copy holds the display's claim, so whoever kept a switch record here has ended;
        // had its watcher ended too, its windows are put back now, before the first census.
        const tav::Recovery recovery = tav::RecoverSwitchRecord(ws, std::nullopt);
        if (recovery.putBack > 0 || recovery.gathered) {
            std::fprintf(stderr, "tavrinth: the last pager ended without closing; %s\n",
                         tav::DescribeRecovery(recovery).c_str());
        }
    }

    // The toolkit gets no arguments of ours: they have been read, and it would take -display
    // as its own.
    int qtArgc = 1;
    // The pager takes no part in session saving: the autostart entry starts it with the
    // session, and a manager that also restored it would run Qt's restart command. Qt joins the
    // session manager named by SESSION_MANAGER while the application is made, so the variable is
    // hidden from it then and given back to the programs the pager starts.
    const char* sessionManagerSet = std::getenv("SESSION_MANAGER");
    const std::optional<std::string> sessionManager =
        sessionManagerSet != nullptr ? std::optional<std::string>(sessionManagerSet) : std::nullopt;
    unsetenv("SESSION_MANAGER");
    QApplication app(qtArgc, argv);
    if (sessionManager) {
        setenv("SESSION_MANAGER", sessionManager->c_str(), 1);
    }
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
    tav::WireEventLoop(ws, &app);
    // Before the loop waits: events of the claim's connection that a reply pulled into its
    // queue leave its socket quiet too, and what Qt's connection still holds goes out (a raise of
    // the covered pager would wait there, since the idle pager has Qt neither paint nor read).
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [&instance, x11] {
                         instance.ProcessEvents();
                         if (x11 != nullptr) {
                             tav::FlushToolkitRequests(x11->connection());
                         }
                     });
    ws.SetImageDecoder(&tav::ReadImageFile);
    tav::SetNotificationAreaConnection(&ws.Connection());

    // tavrinth.conf beside the settings files: the keyboard shortcuts and how windows of other
    // screens are hidden. TAVRINTH_HIDE wins over the file's [window-manager] hide.
    const tav::IniSections conf =
        tav::ReadIniFile(ws.GetWindowsDirectory() + "/" + tav::kTavrinthConfName)
            .value_or(tav::IniSections{});
    if (const char* hide = std::getenv("TAVRINTH_HIDE"); hide != nullptr && hide[0] != '\0') {
        if (const auto method = tav::HideMethodFromWord(hide)) {
            ws.SetHideMethod(*method);
        } else {
            std::fprintf(stderr, "tavrinth: TAVRINTH_HIDE=%s is not auto, move or desktop\n", hide);
        }
    } else {
        std::string unknown;
        ws.SetHideMethod(tav::HideSetting(conf, &unknown));
        if (!unknown.empty()) {
            std::fprintf(stderr, "tavrinth: %s: hide=%s is not auto, move or desktop\n",
                         tav::kTavrinthConfName, unknown.c_str());
        }
    }

    // The first start of an installed program finds an empty folder: lay down an untouched
    // setup before the start-up step reads it. Should that fail, the start-up step reports the
    // missing files as for any other setup.
    try {
        tav::CreateFirstStartSettings(tav::SettingsPrefix(ws));
    } catch (const tav::LibraryError&) {
    }

    // The close signals are heard from here on, also while the pager's creation shows a box:
    // whatever box, dialog or menu is open closes, and the pager closes once it exists, which
    // brings every window home before the program ends.
    tav::DialogCloser dialogCloser;
    tav::TTavrinthForm1* pager = nullptr;
    bool closeRequested = false;
    std::unique_ptr<QSocketNotifier> closeSignals;
    if (signalsInstalled) {
        closeSignals = std::make_unique<QSocketNotifier>(closeSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(closeSignals.get(), &QSocketNotifier::activated,
                         [&dialogCloser, &pager, &closeRequested] {
                             DrainCloseSignals();
                             closeRequested = true;
                             dialogCloser.CloseAll();
                             // The system's close: the pager closes as if the window manager had
                             // asked, so its close handler brings every window home; a close during
                             // a switch follows it. Before the pager exists the close waits for it.
                             if (pager != nullptr) {
                                 pager->close();
                             }
                         });
    }

    tav::QtMessageBoxes boxes;
    tav::XcbClockFace clockFace(ws.Connection());
    tav::TTavrinthForm1 form(ws, boxes);
    pager = &form;
    form.SetPagerMonitor(tav::PagerMonitorSetting(conf));

    // A native window that the toolkit makes anew (a change of the stay-on-top style does) gets
    // the program's name published once more after it is shown, so the title is cleared again
    // once the event loop has finished that showing: the pager must never count itself.
    // The same moment sets the hints that keep the pager frameless, floating, above the other
    // windows and off taskbars under every manager: before the window is mapped, and asked of
    // the manager again once it is shown.
    const tav::XcbAtoms& atoms = ws.Connection().Atoms();
    const std::uint32_t root = ws.Connection().Root();
    // The backend knows the pager's window, so that raising it costs no census and the pager
    // raises it only when something covers it.
    form.SetNativeTitleClearer([x11, &atoms, root, &ws](QWindow* window) {
        if (x11 == nullptr || window == nullptr) {
            return;
        }
        const auto id = static_cast<std::uint32_t>(window->winId());
        ws.SetOwnWindow(id);
        tav::ClearWindowName(x11->connection(), atoms, id);
        tav::SetPagerWindowHints(x11->connection(), atoms, root, id);
        QTimer::singleShot(0, window, [x11, &atoms, root, window, &ws] {
            const auto shown = static_cast<std::uint32_t>(window->winId());
            ws.SetOwnWindow(shown);
            tav::ClearWindowName(x11->connection(), atoms, shown);
            tav::SetPagerWindowHints(x11->connection(), atoms, root, shown);
        });
    });
    form.SetCoveredCheck([&ws] { return ws.OwnWindowCovered(); });
    // A restack that may cover the pager is looked at a moment later (the manager's own
    // restacks of the same click come together), not only at the next tick of its timer.
    QTimer stackingCheck;
    stackingCheck.setSingleShot(true);
    stackingCheck.setInterval(50);
    QObject::connect(&stackingCheck, &QTimer::timeout, &form, [&form] { form.StackingChanged(); });
    std::uint64_t stackingSeen = ws.StackingRevision();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &form, [&ws, &stackingCheck, &stackingSeen] {
                         if (ws.StackingRevision() != stackingSeen) {
                             stackingSeen = ws.StackingRevision();
                             if (!stackingCheck.isActive()) {
                                 stackingCheck.start();
                             }
                         }
                     });
    // A panel that comes, goes or changes its size moves the pager to its corner of the new
    // work area, and monitors that come, go or change move it to its monitor again; from the
    // event loop rather than in the middle of reading events.
    std::uint64_t workAreaSeen = ws.WorkAreaRevision();
    std::uint64_t monitorsSeen = ws.MonitorsRevision();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &form, [&ws, &form, &workAreaSeen, &monitorsSeen] {
                         if (ws.WorkAreaRevision() != workAreaSeen) {
                             workAreaSeen = ws.WorkAreaRevision();
                             QMetaObject::invokeMethod(
                                 &form, [&form] { form.WorkAreaChanged(); }, Qt::QueuedConnection);
                         }
                         if (ws.MonitorsRevision() != monitorsSeen) {
                             monitorsSeen = ws.MonitorsRevision();
                             QMetaObject::invokeMethod(
                                 &form, [&form] { form.MonitorsChanged(); }, Qt::QueuedConnection);
                         }
                     });
    form.SetClockFace(&clockFace);

    // The program ends once the pager has closed and gathered the windows. exit() ends every
    // event loop at once, a modal dialog's included, and asks no window to close.
    QObject::connect(
        &form, &tav::TTavrinthForm1::Closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);

    // A later copy asks for the pager (a start while this one runs) or for the close (--gather);
    // both are acted on from the event loop, not in the middle of reading the claim's events.
    instance.SetRequestHandler([&form](tav::SingleInstance::Request request) {
        QMetaObject::invokeMethod(
            &form,
            [&form, request] {
                if (request == tav::SingleInstance::Request::Close) {
                    form.close();
                } else {
                    form.BringForward();
                }
            },
            Qt::QueuedConnection);
    });

    // The backend's connection is the program's hold on the windows; without it nothing can
    // be moved back, so say so and end.
    ws.SetConnectionLost([] {
        std::fprintf(stderr, "tavrinth: the connection to the X display was lost\n");
        QCoreApplication::exit(1);
    });

    // The keyboard shortcuts of tavrinth.conf.
    tav::Hotkeys hotkeys(ws.Connection());
    std::unique_ptr<QSocketNotifier> keyEvents;
    if (hotkeys.Connected()) {
        std::vector<tav::Hotkeys::Key> keys;
        for (const tav::KeyBinding& binding : tav::KeyBindings(conf)) {
            const int screen = binding.screen;
            if (binding.action == tav::KeyBinding::Action::ShowScreen) {
                keys.push_back({binding.keys, [&form, screen] { form.ShowScreenKey(screen); }});
            } else {
                keys.push_back({binding.keys, [&form, &hotkeys, screen] {
                                    form.SendWindowKey(hotkeys.FocusedWindow(), screen);
                                }});
            }
        }
        hotkeys.Grab(keys);
        keyEvents = std::make_unique<QSocketNotifier>(hotkeys.Fd(), QSocketNotifier::Read);
        QObject::connect(keyEvents.get(), &QSocketNotifier::activated,
                         [&hotkeys] { hotkeys.ProcessEvents(); });
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &app,
                         [&hotkeys] { hotkeys.ProcessEvents(); });
        // The keys are let go as the pager closes, not only when the program ends.
        QObject::connect(&form, &tav::TTavrinthForm1::Closed, &app,
                         [&hotkeys] { hotkeys.Release(); });
    }

    if (closeRequested) {
        // A close signal came while the pager was being created: it closes without showing.
        form.close();
    } else {
        form.show();
    }
    return app.exec();
}

int main(int argc, char* argv[]) {
    // First of all, while the process has one thread and no toolkit.
    watcherPipe = tav::StartWatcher();
    // The bridge is ready before the pager's tray icon declares its shell call through it.
    tav::Call32Init();
    const int code = RunProgram(argc, argv);
    if (code == 0) {
        // The pager has closed and gathered (or never moved a window): nothing to put back.
        tav::EndWatcher(watcherPipe);
    }
    // The forms are gone now: release the bridge's libraries, the last declared first.
    tav::Call32Exit();
    return code;
}
