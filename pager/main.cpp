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
#include "engine/posix/settingsfolder.h"
#include "engine/posix/watcher.h"
#include "engine/screenfollow.h"
#include "engine/winsys/xcb/clockface.h"
#include "engine/winsys/xcb/hotkeys.h"
#include "engine/winsys/xcb/pagerwindow.h"
#include "engine/winsys/xcb/recovery.h"
#include "engine/winsys/xcb/singleinstance.h"
#include "engine/winsys/xcb/windowname.h"
#include "engine/winsys/xcb/xcbwindowsystem.h"
#include "pager/dialogcloser.h"
#include "pager/gather.h"
#include "pager/main1.h"
#include "pager/options.h"
#include "pager/tavrinthicon.h"
#include "pager/x11loop.h"
#include "qtboxes/qtboxes.h"
#include "settings/firststart.h"
#include "settings/settingsfile.h"
#include "settings/tavrinthconf.h"
#include "settings/toldmanagers.h"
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

// What the command line decides before anything connects: the exit code when the program ends
// here (help, version, a mistake, no settings folder), nothing when it goes on.
std::optional<int> ActOnCommandLine(const tav::Options& options) {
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
    return std::nullopt;
}

// What the connection and the display's one-copy claim decide: the exit code when this process
// ends here (no display, a gather, a copy already running), nothing when it runs the pager.
std::optional<int> ClaimTheDisplay(const tav::Options& options, tav::XcbWindowSystem& ws,
                                   tav::SingleInstance& instance) {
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
    return std::nullopt;
}

// The watcher learns the display and the keeper; a dead pager's windows come back before the
// first census.
void RecoverAtStart(tav::XcbWindowSystem& ws) {
    if (!ws.Connection().DisplayName().empty()) {
        tav::TellWatcherDisplay(watcherPipe, ws.Connection().DisplayName());
    }
    tav::TellWatcherKeeper(watcherPipe, ws.RecordKeeper());
    // This copy holds the display's claim, so whoever kept a switch record here has ended;
    // had its watcher ended too, its windows are put back now, before the first census.
    const tav::Recovery recovery = tav::RecoverSwitchRecord(ws, std::nullopt);
    if (recovery.putBack > 0 || recovery.gathered) {
        std::fprintf(stderr, "tavrinth: the last pager ended without closing; %s\n",
                     tav::DescribeRecovery(recovery).c_str());
    }
    // From now on the hiding desktop's record is this copy's: held true on the root, and each
    // one told to the watcher, which takes it over the root's after a death.
    ws.HoldHidingDesktopRecord([](const std::optional<tav::HidingDesktopRecord>& desktop) {
        std::optional<tav::WatcherDesktop> told;
        if (desktop) {
            told = tav::WatcherDesktop{desktop->manager, desktop->userDesktops, desktop->desktop,
                                       desktop->icons   ? 2u
                                       : desktop->added ? 1u
                                                        : 0u};
        }
        tav::TellWatcherDesktop(watcherPipe, told);
    });
}

// The pager takes no part in session saving: the autostart entry starts it with the session,
// and a manager that also restored it would run Qt's restart command. Qt joins the session
// manager named by SESSION_MANAGER while the application is made, so the variable is hidden
// from it then (TakeSessionManager) and given back to the programs the pager starts
// (GiveBackSessionManager).
std::optional<std::string> TakeSessionManager() {
    const char* set = std::getenv("SESSION_MANAGER");
    std::optional<std::string> sessionManager =
        set != nullptr ? std::optional<std::string>(set) : std::nullopt;
    unsetenv("SESSION_MANAGER");
    return sessionManager;
}

void GiveBackSessionManager(const std::optional<std::string>& sessionManager) {
    if (sessionManager) {
        setenv("SESSION_MANAGER", sessionManager->c_str(), 1);
    }
}

// The backend's and the claim's connections read and written from Qt's event loop, and the
// toolkit's parts the backend and the tray are handed.
void JoinEventLoop(QApplication& app, tav::XcbWindowSystem& ws, tav::SingleInstance& instance,
                   QSocketNotifier& instanceEvents, QNativeInterface::QX11Application* x11) {
    QObject::connect(&instanceEvents, &QSocketNotifier::activated,
                     [&instance] { instance.ProcessEvents(); });
    tav::WireEventLoop(ws, &app);
    // Before the loop waits: events of the claim's connection that a reply pulled into its
    // queue leave its socket quiet too, and what Qt's connection still holds goes out (a raise of
    // the covered pager would wait there, since the idle pager has Qt neither paint nor read).
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [&instance, x11] {
                         instance.ProcessEvents();
                         if (x11 != nullptr) {
                             tav::FlushToolkitRequests(x11->connection());
                         }
                     });
    ws.SetImageDecoder(&tav::ReadImageFile);
    tav::SetNotificationAreaConnection(&ws.Connection());
}

// How windows of other screens are hidden: TAVRINTH_HIDE wins over tavrinth.conf's
// [window-manager] hide. Returns the method in effect.
tav::HideMethod ApplyHideSetting(tav::XcbWindowSystem& ws, const tav::IniSections& conf) {
    if (const char* hide = std::getenv("TAVRINTH_HIDE"); hide != nullptr && hide[0] != '\0') {
        if (const auto method = tav::HideMethodFromWord(hide)) {
            ws.SetHideMethod(*method);
            return *method;
        }
        std::fprintf(stderr, "tavrinth: TAVRINTH_HIDE=%s is not auto, move, desktop or desktops\n",
                     hide);
        return tav::HideMethod::Auto;
    }
    std::string unknown;
    const tav::HideMethod method = tav::HideSetting(conf, &unknown);
    ws.SetHideMethod(method);
    if (!unknown.empty()) {
        std::fprintf(stderr, "tavrinth: %s: hide=%s is not auto, move, desktop or desktops\n",
                     tav::kTavrinthConfName, unknown.c_str());
    }
    return method;
}

// The close signals, heard from here on, also while the pager's creation shows a box: whatever
// box, dialog or menu is open closes, and the pager closes once it exists (`pager` set), which
// brings every window home before the program ends; before, `closeRequested` keeps the close
// for it.
std::unique_ptr<QSocketNotifier> HearCloseSignals(tav::DialogCloser& dialogCloser,
                                                  tav::TTavrinthForm1*& pager,
                                                  bool& closeRequested) {
    auto closeSignals =
        std::make_unique<QSocketNotifier>(closeSignalPipe[0], QSocketNotifier::Read);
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
    return closeSignals;
}

// The backend knows the pager's window, so that raising it costs no census and the pager raises
// it only when something covers it; the published name is cleared, since the pager must never
// count itself, and the hints keep it frameless, floating, above the other windows and off
// taskbars under every manager.
void ClaimPagerWindow(tav::XcbWindowSystem& ws, QNativeInterface::QX11Application* x11,
                      std::uint32_t window) {
    const tav::XcbAtoms& atoms = ws.Connection().Atoms();
    ws.SetOwnWindow(window);
    tav::ClearWindowName(x11->connection(), atoms, window);
    tav::SetPagerWindowHints(x11->connection(), atoms, ws.Connection().Root(), window);
}

// Under managers that frame or tile the pager whatever its hints ask, its window is kept away
// from the manager altogether: placed and raised by the program only.
void ChooseHowThePagerIsManaged(QWidget& form, tav::XcbWindowSystem& ws) {
    const char* forced = std::getenv("TAVRINTH_PAGER");
    const tav::PagerManaging choice = tav::ChoosePagerManaging(ws.ManagerNameNow(), forced);
    if (!choice.valid) {
        std::fprintf(stderr, "tavrinth: TAVRINTH_PAGER=%s is not managed or unmanaged\n", forced);
    }
    form.setWindowFlag(Qt::BypassWindowManagerHint, choice.bypass);
}

// What the pager's window asks of the backend and hears from it: its native window claimed,
// whether it is covered, the restacks and work-area changes the event loop finds, and the clock
// face.
void HookPagerWindow(tav::TTavrinthForm1& form, tav::XcbWindowSystem& ws,
                     QNativeInterface::QX11Application* x11, tav::XcbClockFace& clockFace,
                     QTimer& stackingCheck) {
    // A native window that the toolkit makes anew (a change of the stay-on-top style does) gets
    // the program's name published once more after it is shown, so the window is claimed again
    // once the event loop has finished that showing: before the window is mapped, and asked of
    // the manager again once it is shown.
    form.SetNativeTitleClearer([x11, &ws](QWindow* window) {
        if (x11 == nullptr || window == nullptr) {
            return;
        }
        ClaimPagerWindow(ws, x11, static_cast<std::uint32_t>(window->winId()));
        QTimer::singleShot(0, window, [x11, window, &ws] {
            ClaimPagerWindow(ws, x11, static_cast<std::uint32_t>(window->winId()));
        });
    });
    form.SetCoveredCheck([&ws] { return ws.OwnWindowCovered(); });
    // A restack that may cover the pager is looked at a moment later (the manager's own
    // restacks of the same click come together), not only at the next tick of its timer.
    stackingCheck.setSingleShot(true);
    stackingCheck.setInterval(50);
    QObject::connect(&stackingCheck, &QTimer::timeout, &form, [&form] { form.StackingChanged(); });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &form, [&ws, &stackingCheck, seen = ws.StackingRevision()]() mutable {
                         if (ws.StackingRevision() != seen) {
                             seen = ws.StackingRevision();
                             if (!stackingCheck.isActive()) {
                                 stackingCheck.start();
                             }
                         }
                     });
    // A panel that comes, goes or changes its size moves the pager to its corner of the new
    // work area, and monitors that come, go or change move it to its monitor again; from the
    // event loop rather than in the middle of reading events.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &form,
                     [&ws, &form, workAreaSeen = ws.WorkAreaRevision(),
                      monitorsSeen = ws.MonitorsRevision()]() mutable {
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
    // Where the screens are the manager's desktops, a desktop shown by other means (a panel's
    // switcher, the manager's keys, a taskbar click) is followed as a click on its button. The
    // follower lives as long as the connection that polls it.
    auto follower = std::make_shared<tav::ScreenFollower>(
        ws, [&form] { return form.ScreenShown(); },
        [&form](int screen) {
            QMetaObject::invokeMethod(
                &form, [&form, screen] { form.ShowScreenKey(screen); }, Qt::QueuedConnection);
        });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &form, [follower] { follower->Poll(); });
}

// The program's end and the requests from outside: the pager's close, a later copy's request,
// the loss of the display.
void HookProgramEnd(QApplication& app, tav::TTavrinthForm1& form, tav::XcbWindowSystem& ws,
                    tav::SingleInstance& instance) {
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
}

// The keyboard shortcuts of tavrinth.conf, grabbed on the keys' own connection and read from the
// event loop; nothing (no notifier) when that connection could not be made.
std::unique_ptr<QSocketNotifier> GrabKeys(QApplication& app, tav::TTavrinthForm1& form,
                                          tav::Hotkeys& hotkeys, const tav::IniSections& conf) {
    if (!hotkeys.Connected()) {
        return nullptr;
    }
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
    auto keyEvents = std::make_unique<QSocketNotifier>(hotkeys.Fd(), QSocketNotifier::Read);
    QObject::connect(keyEvents.get(), &QSocketNotifier::activated,
                     [&hotkeys] { hotkeys.ProcessEvents(); });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [&hotkeys] { hotkeys.ProcessEvents(); });
    // The keys are let go as the pager closes, not only when the program ends.
    QObject::connect(&form, &tav::TTavrinthForm1::Closed, &app, [&hotkeys] { hotkeys.Release(); });
    return keyEvents;
}

}  // namespace

// The application and its forms live here, so that they are destroyed when this returns.
int RunProgram(int argc, char* argv[]) {
    const tav::Options options = tav::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> code = ActOnCommandLine(options)) {
        return *code;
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
    if (const std::optional<int> code = ClaimTheDisplay(options, ws, instance)) {
        return *code;
    }
    RecoverAtStart(ws);

    // The toolkit gets no arguments of ours: they have been read, and it would take -display
    // as its own.
    int qtArgc = 1;
    const std::optional<std::string> sessionManager = TakeSessionManager();
    QApplication app(qtArgc, argv);
    GiveBackSessionManager(sessionManager);
    // Only the pager's close ends the program, whatever dialog is open or closes last.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tav::TavrinthIcon());
    if (!signalsInstalled) {
        std::fprintf(stderr,
                     "tavrinth: close signals cannot be caught; a kill will not bring "
                     "the windows back\n");
    }

    QSocketNotifier instanceEvents(instance.Fd(), QSocketNotifier::Read);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    JoinEventLoop(app, ws, instance, instanceEvents, x11);

    // tavrinth.conf beside the settings files: the keyboard shortcuts and how windows of other
    // screens are hidden.
    const std::string confPath = ws.GetWindowsDirectory() + "/" + tav::kTavrinthConfName;
    const tav::IniSections conf = tav::ReadIniFile(confPath).value_or(tav::IniSections{});
    const tav::HideMethod hideMethod = ApplyHideSetting(ws, conf);

    // The first start of an installed program finds an empty folder: lay down an untouched
    // setup before the start-up step reads it. Should that fail, the start-up step reports the
    // missing files as for any other setup.
    try {
        tav::CreateFirstStartSettings(tav::SettingsPrefix(ws));
    } catch (const tav::LibraryError&) {
    }

    tav::DialogCloser dialogCloser;
    tav::TTavrinthForm1* pager = nullptr;
    bool closeRequested = false;
    std::unique_ptr<QSocketNotifier> closeSignals;
    if (signalsInstalled) {
        closeSignals = HearCloseSignals(dialogCloser, pager, closeRequested);
    }

    tav::QtMessageBoxes boxes;
    // Where the manager keeps windows of other screens in sight the user is told so, once per
    // run on stderr and once per manager in a box.
    tav::ConfToldManagers told(confPath);
    tav::InSightWatch inSight(
        ws, boxes, told,
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
        {hideMethod, confPath});
    tav::XcbClockFace clockFace(ws.Connection());
    tav::TTavrinthForm1 form(ws, boxes);
    pager = &form;
    form.SetPagerMonitor(tav::PagerMonitorSetting(conf));
    form.UseInSightWatch(&inSight);
    QTimer stackingCheck;
    ChooseHowThePagerIsManaged(form, ws);
    HookPagerWindow(form, ws, x11, clockFace, stackingCheck);
    HookProgramEnd(app, form, ws, instance);
    tav::Hotkeys hotkeys(ws.Connection());
    const std::unique_ptr<QSocketNotifier> keyEvents = GrabKeys(app, form, hotkeys, conf);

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
    watcherPipe = tav::StartWatcher([](const tav::WatcherNotes& notes) {
        std::optional<std::optional<tav::HidingDesktopRecord>> told;
        if (notes.desktop) {
            told.emplace();
            if (const auto& d = *notes.desktop) {
                *told = tav::HidingDesktopRecord{d->manager, d->userDesktops, d->desktop,
                                                 d->kind == 1, d->kind == 2};
            }
        }
        return tav::RecoverAfterDeath(notes.display, notes.keeper, told);
    });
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
