#pragma once
// A private D-Bus daemon for one test, standing in for the system bus, and a
// fake logind on it that records what it is asked.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace testsupport {

class PrivateSystemBus {
public:
    PrivateSystemBus() = default;
    ~PrivateSystemBus();

    // Starts dbus-daemon with tests/fixtures/dbus/private-system-bus.conf and
    // points the variable (DBUS_SYSTEM_BUS_ADDRESS, or DBUS_SESSION_BUS_ADDRESS
    // for a private session bus) at it, before the code under test first
    // opens that bus. False with the reason when it could not start.
    bool start(QString* why, const char* addressVariable = "DBUS_SYSTEM_BUS_ADDRESS");
    QString address() const { return m_address; }
    // Before start(): the bus starts services on demand from the .service
    // files of that folder (as a desktop's session bus does).
    void setServiceDirectory(const QString& folder) { m_serviceDirectory = folder; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_serviceDirectory;
};

// org.freedesktop.login1.Manager, exported on its own connection and served
// on a thread of its own, so blocking calls from the test thread get answers.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct InhibitCall {
        QString what, who, why, mode;
        int readEnd = -1; // our end of the pipe whose other end was handed out
    };

    ~FakeLogind() override;

    // Claims org.freedesktop.login1 on the bus and exports the manager object.
    bool publish(const QString& busAddress, QString* why);

    std::vector<bool> suspendCalls() const;
    std::vector<InhibitCall> inhibitCalls() const;
    // For each Suspend: whether every inhibitor handed out was closed by then.
    std::vector<bool> inhibitorsClosedAtSuspend() const;

    // True when every writer of that inhibitor's pipe has closed it.
    static bool isClosed(int readEnd);

public slots:
    void Suspend(bool interactive);
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    QThread m_thread;
    QString m_connectionName;
    mutable std::mutex m_mutex; // guards the records below
    std::vector<bool> m_suspends;
    std::vector<bool> m_closedAtSuspend;
    std::vector<InhibitCall> m_inhibits;
};

// org.freedesktop.ScreenSaver as desktops offer it on the session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    ~FakeScreenSaver() override;
    bool publish(const QString& busAddress, QString* why);

    std::vector<quint32> inhibited() const;   // cookies handed out
    std::vector<quint32> uninhibited() const; // cookies given back

public slots:
    quint32 Inhibit(const QString& application, const QString& reason);
    void UnInhibit(quint32 cookie);

private:
    QThread m_thread;
    QString m_connectionName;
    mutable std::mutex m_mutex; // guards the records below
    std::vector<quint32> m_inhibited;
    std::vector<quint32> m_uninhibited;
};

// A Secret Service (org.freedesktop.secrets) as a locked keyring looks to
// its clients: it takes every call and answers it, with an error, only
// after a while.
class SlowSecretService : public QDBusVirtualObject {
public:
    explicit SlowSecretService(int answerAfterMs)
        : m_answerAfterMs(answerAfterMs)
    {
    }
    ~SlowSecretService() override;
    bool publish(const QString& busAddress, QString* why);
    int callsTaken() const { return m_calls.load(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    const int m_answerAfterMs;
    std::atomic<int> m_calls{0};
    QThread m_thread;
    QString m_connectionName;
};

// Processes events until the condition holds or about 20 s have passed.
bool waitUntil(const std::function<bool()>& condition);

} // namespace testsupport
