/*
 * Sends one asynchronous ShowItems call over the session bus and passes its outcome to the
 * caller's callback. Both the early refusal and the D-Bus reply go through the same small wrapper,
 * and both arrive from the event loop after showItems has returned.
 */
#include "platform/FileManager.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QUrl>

namespace platform::FileManager {

void showItems(const QStringList& paths, std::function<void(bool shown)> done)
{
    // Lets the caller pass an empty function; the copies made for the timer or the watcher share
    // this check.
    const auto answer = [done = std::move(done)](bool shown) {
        if (done)
            done(shown);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (paths.isEmpty() || !bus.isConnected()) {
        // A zero timer instead of a direct call, so that done does not run inside showItems.
        QTimer::singleShot(0, QCoreApplication::instance(), [answer] { answer(false); });
        return;
    }

    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString(); // no start-up notification id
    // The watcher has no parent and frees itself after the answer; a timeout also arrives as an
    // error reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, answer] {
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError())
            systemLog(QStringLiteral("the file manager did not show the items: %1").arg(reply.error().name()),
                      LogLevel::Info);
        answer(!reply.isError());
        // Deferred, because the watcher is still emitting the signal that runs this lambda.
        watcher->deleteLater();
    });
}

} // namespace platform::FileManager
