#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace platform::FileManager {
namespace {
// A file manager that is started on demand can take a moment to answer.
constexpr int kCallTimeoutMs = 5000;
} // namespace

bool showItems(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;

    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString(); // no start-up notification id
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace platform::FileManager
