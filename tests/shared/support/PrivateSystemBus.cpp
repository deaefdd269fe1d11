#include "PrivateSystemBus.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

PrivateSystemBus::~PrivateSystemBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSystemBus::start(QString* why, const char* addressVariable)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    QString config = testenv::fixturePath(QStringLiteral("dbus/private-system-bus.conf"));
    if (!m_serviceDirectory.isEmpty()) {
        QFile fixture(config);
        if (!fixture.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read ") + config;
            return false;
        }
        QByteArray text = fixture.readAll();
        // The folder goes in just before the closing tag, escaped because a path may hold "&" or
        // "<", which would break the XML. The copy is flushed and closed when this block ends,
        // before the daemon reads it.
        text.replace("</busconfig>", "  <servicedir>" + m_serviceDirectory.toHtmlEscaped().toUtf8() + "</servicedir>\n</busconfig>");
        config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile own(config);
        if (!own.open(QIODevice::WriteOnly) || own.write(text) != text.size()) {
            *why = QStringLiteral("cannot write ") + config;
            return false;
        }
    }
    // Keeps warnings on standard error out of standard output, whose first line is taken as the
    // address. With --nofork the daemon stays this QProcess's own child, so the destructor's
    // kill() reaches it.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    if (!m_daemon.waitForStarted(10000)) {
        *why = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // Ends on a full line, on the daemon's exit or after 20 s; in the last two cases the address
    // normally comes out empty and start() fails with what the daemon wrote to standard error.
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }
    qputenv(addressVariable, m_address.toUtf8());
    return true;
}

namespace {

// Serves the object on a connection of its own, from a thread of its own, so
// the code under test can make blocking calls to it from the main thread.
bool serveOnBus(QObject* service, QThread& thread, const QString& connectionName, const QString& busAddress,
                const QString& path, const QString& serviceName, QString* why)
{
    thread.setObjectName(connectionName);
    thread.start();
    service->moveToThread(&thread);

    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName);
    if (!bus.isConnected()) {
        *why = QStringLiteral("cannot connect to the private bus: ") + bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(path, service, QDBusConnection::ExportAllSlots)) {
        *why = QStringLiteral("cannot export ") + path;
        return false;
    }
    // The name is claimed after the object is exported, so a client that sees the name can call
    // the object at once. On failure the thread is left running for the service's destructor to
    // stop.
    if (!bus.registerService(serviceName)) {
        *why = QStringLiteral("cannot own %1: %2").arg(serviceName, bus.lastError().message());
        return false;
    }
    return true;
}

// Runs from the services' destructors while their members still exist, since destroying a running
// QThread aborts the process. Also works when publish() was never called: the name is empty and
// wait() returns at once for a thread that never started.
void stopServing(QThread& thread, const QString& connectionName)
{
    if (!connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName);
    thread.quit();
    thread.wait();
}

} // namespace

FakeLogind::~FakeLogind()
{
    stopServing(m_thread, m_connectionName);
    // The thread has ended by now, so nothing else touches the list and no lock is taken.
    for (const InhibitCall& call : m_inhibits)
        ::close(call.readEnd);
}

bool FakeLogind::publish(const QString& busAddress, QString* why)
{
    m_connectionName = QStringLiteral("fake-logind");
    return serveOnBus(this, m_thread, m_connectionName, busAddress, QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1"), why);
}

bool FakeLogind::isClosed(int readEnd)
{
    // A zero timeout makes this a peek: no event means that a writer still holds the pipe open and
    // has written nothing. Otherwise a hang-up, or a read of 0 bytes (end of file), means closed.
    pollfd p{readEnd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte = 0;
    return (p.revents & POLLHUP) || ::read(readEnd, &byte, 1) == 0;
}

void FakeLogind::Suspend(bool interactive)
{
    std::lock_guard lock(m_mutex);
    // Stays true when no inhibitor was handed out. With two handed out and one still open, false
    // is recorded. The result goes in at the same index as the call's flag in m_suspends.
    bool allClosed = true;
    for (const InhibitCall& call : m_inhibits)
        allClosed = allClosed && isClosed(call.readEnd);
    m_suspends.push_back(interactive);
    m_closedAtSuspend.push_back(allClosed);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    int ends[2] = {-1, -1};
    // Close-on-exec keeps programs started later from inheriting the write end, which would make
    // the inhibitor look held after its owner let go. If no pipe can be made, the caller gets an
    // invalid descriptor and nothing is recorded.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    QDBusUnixFileDescriptor handedOut(ends[1]); // keeps a copy of its own
    ::close(ends[1]);
    std::lock_guard lock(m_mutex);
    m_inhibits.push_back({what, who, why, mode, ends[0]});
    return handedOut;
}

std::vector<bool> FakeLogind::suspendCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_suspends;
}

std::vector<FakeLogind::InhibitCall> FakeLogind::inhibitCalls() const
{
    // Returns a copy, but the descriptors in it still belong to this object: they may be passed to
    // isClosed() while it lives and must not be closed by the test.
    std::lock_guard lock(m_mutex);
    return m_inhibits;
}

std::vector<bool> FakeLogind::inhibitorsClosedAtSuspend() const
{
    std::lock_guard lock(m_mutex);
    return m_closedAtSuspend;
}

FakeScreenSaver::~FakeScreenSaver()
{
    stopServing(m_thread, m_connectionName);
}

bool FakeScreenSaver::publish(const QString& busAddress, QString* why)
{
    m_connectionName = QStringLiteral("fake-screensaver");
    return serveOnBus(this, m_thread, m_connectionName, busAddress, QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), why);
}

quint32 FakeScreenSaver::Inhibit(const QString&, const QString&)
{
    std::lock_guard lock(m_mutex);
    // Cookies run 1000, 1001, 1002 and stay unique because UnInhibit() keeps its own list and
    // never shrinks this one.
    const quint32 cookie = 1000 + quint32(m_inhibited.size());
    m_inhibited.push_back(cookie);
    return cookie;
}

void FakeScreenSaver::UnInhibit(quint32 cookie)
{
    std::lock_guard lock(m_mutex);
    m_uninhibited.push_back(cookie);
}

std::vector<quint32> FakeScreenSaver::inhibited() const
{
    std::lock_guard lock(m_mutex);
    return m_inhibited;
}

std::vector<quint32> FakeScreenSaver::uninhibited() const
{
    std::lock_guard lock(m_mutex);
    return m_uninhibited;
}

SlowSecretService::~SlowSecretService()
{
    stopServing(m_thread, m_connectionName);
}

bool SlowSecretService::publish(const QString& busAddress, QString* why)
{
    m_connectionName = QStringLiteral("slow-secret-service");
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    if (!bus.isConnected()) {
        *why = QStringLiteral("cannot connect to the private bus: ") + bus.lastError().message();
        return false;
    }
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this,
                                   QDBusConnection::SubPath)) {
        *why = QStringLiteral("cannot export /org/freedesktop/secrets");
        return false;
    }
    if (!bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        *why = QStringLiteral("cannot own org.freedesktop.secrets: ") + bus.lastError().message();
        return false;
    }
    // The answers wait on a thread of their own, after what registering made.
    m_thread.setObjectName(m_connectionName);
    m_thread.start();
    moveToThread(&m_thread);
    return true;
}

bool SlowSecretService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning true below tells Qt that the call is taken, so it sends no error of its own and
    // the client keeps waiting. Each call gets its own timer: with a 3000 ms delay, calls at 0 and
    // 100 ms are answered at about 3000 and 3100 ms.
    ++m_calls;
    const QDBusMessage reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                       QStringLiteral("the keyring is locked"));
    // Called on the bus's own thread: the wait runs on this object's.
    QMetaObject::invokeMethod(
        this,
        [this, reply, connection] {
            QTimer::singleShot(m_answerAfterMs, this, [reply, connection] { connection.send(reply); });
        },
        Qt::QueuedConnection);
    return true;
}

bool waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(20000);
    // The condition is tested before the deadline, so one that already holds returns at once
    // without running any events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace testsupport
