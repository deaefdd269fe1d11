/*
 * Plays the file manager's end of ShowItems on a worker thread. The constructor registers the
 * service there and waits for the outcome; each call is then recorded under the mutex and either
 * answered when the slot returns or held for release(). The destructor gives the name up on that
 * same thread before stopping it.
 */
#include "FakeFileManager.h"

#include <QDBusConnection>
#include <QMutexLocker>
#include <QSemaphore>

namespace testsupport {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kConnectionName = QStringLiteral("fake-file-manager");

} // namespace

QStringList FileManagerService::receivedUris() const
{
    QMutexLocker lock(&m_mutex);
    return m_uris;
}

int FileManagerService::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void FileManagerService::ShowItems(const QStringList& uris, const QString& startupId, const QDBusMessage& message)
{
    Q_UNUSED(startupId);
    QMutexLocker lock(&m_mutex);
    m_uris = uris;
    ++m_calls;
    if (m_answer == Answer::AtOnce)
        return;
    // Stops Qt from sending its own empty reply when the slot returns; the caller stays blocked
    // until the stored one is sent.
    message.setDelayedReply(true);
    m_held.append(message.createReply());
}

void FileManagerService::release()
{
    QList<QDBusMessage> held;
    {
        QMutexLocker lock(&m_mutex);
        m_answer = Answer::AtOnce;
        // Swapping empties m_held, so a second release() cannot send the same replies again.
        held.swap(m_held);
    }
    for (const QDBusMessage& reply : held)
        QDBusConnection(kConnectionName).send(reply);
}

FakeFileManager::FakeFileManager(Answer answer)
    : m_service(answer)
{
    m_service.moveToThread(&m_thread);
    m_thread.start();
    QSemaphore ready;
    QMetaObject::invokeMethod(&m_service, [this, &ready] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
        m_serving = bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_service,
                                       QDBusConnection::ExportAllSlots)
                 && bus.registerService(kService);
        ready.release();
    });
    // Without this wait the constructor could return before m_serving is set, and the queued
    // lambda would hold a dangling reference to ready.
    ready.acquire();
}

void FakeFileManager::release()
{
    QMetaObject::invokeMethod(&m_service, [this] { m_service.release(); }, Qt::BlockingQueuedConnection);
}

FakeFileManager::~FakeFileManager()
{
    QMetaObject::invokeMethod(
        &m_service,
        [] {
            QDBusConnection(kConnectionName).unregisterService(kService);
            QDBusConnection::disconnectFromBus(kConnectionName);
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace testsupport
