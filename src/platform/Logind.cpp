/*
 * Asks logind over the system bus to suspend the machine or to hand out an inhibitor lock. Both
 * requests go through one blocking helper, which turns a missing bus into an error message, so
 * callers have a single failure path to check. An inhibitor arrives as a file descriptor inside
 * the reply; a duplicate of it is moved into an InhibitLock, whose release ends the hold.
 */
#include "platform/Logind.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::Logind {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
// logind answers at once; a missing or hung service must not hold a caller long.
constexpr int kCallTimeoutMs = 10000;

Error dbusError(const QDBusError& e)
{
    return Error::make(QStringLiteral("org.freedesktop.DBus.Error"), int(e.type()), e.message(), e.name());
}

QDBusMessage callManager(const QString& method, const QList<QVariant>& arguments)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return QDBusMessage::createError(bus.lastError().isValid() ? bus.lastError()
                                                                   : QDBusError(QDBusError::Disconnected,
                                                                                QStringLiteral("no system bus")));
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace

int suspend(Error* error)
{
    // The argument is logind's "interactive" flag; false means no authorisation prompt.
    const QDBusMessage reply = callManager(QStringLiteral("Suspend"), {QVariant(false)});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError e(reply);
        setError(error, dbusError(e));
        const int type = int(e.type());
        // 0 is the success value here, so an error whose type is 0 is reported as Failed instead.
        return type != 0 ? type : int(QDBusError::Failed);
    }
    return 0;
}

InhibitLock& InhibitLock::operator=(InhibitLock&& other) noexcept
{
    if (this != &other) {
        // Our own lock goes first, since overwriting the descriptor would leave it open and the
        // inhibitor held with no owner.
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void InhibitLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second release, such as the destructor's after an explicit call, do nothing.
    m_fd = -1;
}

InhibitLock inhibit(const QString& what, const QString& who, const QString& why, const QString& mode, Error* error)
{
    const QDBusMessage reply = callManager(QStringLiteral("Inhibit"), {what, who, why, mode});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        setError(error, dbusError(QDBusError(reply)));
        return {};
    }
    const QDBusReply<QDBusUnixFileDescriptor> value(reply);
    // A reply can be a proper answer and still carry no usable descriptor, so both are tested.
    if (!value.isValid() || !value.value().isValid()) {
        setError(error, Error::make(QStringLiteral("org.freedesktop.DBus.Error"), int(QDBusError::InvalidSignature),
                                    QStringLiteral("logind sent no inhibitor descriptor")));
        return {};
    }
    // The reply's descriptor closes with the reply; keep a copy of our own.
    const int fd = ::fcntl(value.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // Close-on-exec matters here: a program started later would otherwise inherit the descriptor
    // and keep the inhibitor alive after our release.
    if (fd < 0) {
        setError(error, Error::make(QStringLiteral("NSPOSIXErrorDomain"), errno,
                                    QStringLiteral("the inhibitor descriptor could not be kept")));
        return {};
    }
    return InhibitLock(fd);
}

} // namespace platform::Logind
