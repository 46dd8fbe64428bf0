// A private session bus for tests: a dbus-daemon of the test's own, its address, and a small
// StatusNotifierWatcher that records what registers with it. The test sets
// DBUS_SESSION_BUS_ADDRESS to Address() before anything asks for the session bus.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <sys/prctl.h>

#include <csignal>
#include <string>

namespace tav::test {

class SessionBus {
  public:
    SessionBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        // A test that crashes or is killed takes its bus with it.
        daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            problem_ = "dbus-daemon did not start (package dbus-daemon)";
            return;
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = daemon_.readLine().trimmed().toStdString();
        if (address_.empty()) {
            problem_ = "dbus-daemon printed no address";
        }
    }
    ~SessionBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) {
            daemon_.kill();
            daemon_.waitForFinished(3000);
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool Ready() const { return !address_.empty(); }
    const std::string& Problem() const { return problem_; }
    const std::string& Address() const { return address_; }

  private:
    QProcess daemon_;
    std::string address_;
    std::string problem_;
};

// The watcher side of the protocol, on a bus connection of its own: it takes the watcher's name
// when started and gives it up when stopped, and keeps every item service registered with it.
class TestWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

  public:
    explicit TestWatcher(const std::string& address)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                                    QStringLiteral("test-watcher"))) {}
    ~TestWatcher() override {
        Stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-watcher"));
    }

    bool Start() {
        return connection_.registerObject(
                   QStringLiteral("/StatusNotifierWatcher"), this,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    void Stop() {
        connection_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return services_; }
    // Service names in the order they registered, and the unique name each came from.
    QStringList services_;
    QStringList senders_;
    QDBusConnection& Connection() { return connection_; }

  public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        services_.append(service);
        senders_.append(message.service());
    }
    void RegisterStatusNotifierHost(const QString&) {}

  private:
    QDBusConnection connection_;
};

}  // namespace tav::test
