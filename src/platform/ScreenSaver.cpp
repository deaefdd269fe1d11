/*
 * Resets the X idle timer over Qt's own XCB connection and, separately, asks the session bus to
 * hold off the screen saver. No state is kept here: the cookie from inhibit() is the only link
 * between the two bus calls, so the caller has to keep it and hand it to uninhibit().
 */
#include "platform/ScreenSaver.h"

#include "platform/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace platform::ScreenSaver {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// Desktops without the service answer with an error at once; this bounds a hung one.
constexpr int kCallTimeoutMs = 3000;

} // namespace

bool reset()
{
    xcb_connection_t* connection = X11Connection::qtConnection();
    if (!connection)
        return false;
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    // XCB only queues the request; unflushed, it could sit in the buffer while the idle timer runs
    // on.
    xcb_flush(connection);
    return true;
}

std::optional<quint32> inhibit(const QString& application, const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    message.setArguments({application, reason});
    const QDBusReply<quint32> reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
    // Covers an error reply, the timeout and a reply that is not a uint32.
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

void uninhibit(quint32 cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    message.setArguments({cookie});
    bus.call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace platform::ScreenSaver
