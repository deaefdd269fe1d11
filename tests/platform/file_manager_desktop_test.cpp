// Inside the test desktop's private session bus: a stand-in file manager
// answers org.freedesktop.FileManager1.ShowItems from a thread of its own
// (the caller blocks on the main thread while it waits for the reply).
// Both tests hold the "file-manager" lock: the service name is shared by every
// test process on the bus, and one test needs it absent while the other owns it.
#include "platform/FileManager.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSemaphore>
#include <QThread>

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList receivedUris() const
    {
        QMutexLocker lock(&m_mutex);
        return m_uris;
    }
    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        m_uris = uris;
        ++m_calls;
    }

private:
    mutable QMutex m_mutex; // guards m_uris and m_calls
    QStringList m_uris;
    int m_calls = 0;
};

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kConnectionName = QStringLiteral("fake-file-manager");

} // namespace

TEST(FileManagerDesktop, NoFileManagerMeansNo)
{
    testenv::DesktopLock lock(QStringLiteral("file-manager"));
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
    EXPECT_FALSE(platform::FileManager::showItems({QStringLiteral("/tmp/clip.mp4")}));
    EXPECT_FALSE(platform::FileManager::showItems({}));
}

TEST(FileManagerDesktop, ShowItemsSendsFileUris)
{
    testenv::DesktopLock lock(QStringLiteral("file-manager"));
    QThread thread;
    FakeFileManager fake;
    fake.moveToThread(&thread);
    thread.start();

    bool registered = false;
    QSemaphore ready;
    QMetaObject::invokeMethod(&fake, [&] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
        registered = bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                        QDBusConnection::ExportAllSlots)
                  && bus.registerService(kService);
        ready.release();
    });
    ready.acquire();
    ASSERT_TRUE(registered);

    EXPECT_TRUE(platform::FileManager::showItems(
        {QStringLiteral("/home/me/Videos/Screen Capture 1.mp4"), QStringLiteral("/tmp/a#b.mp4")}));
    EXPECT_EQ(fake.calls(), 1);
    EXPECT_EQ(fake.receivedUris(), (QStringList{QStringLiteral("file:///home/me/Videos/Screen%20Capture%201.mp4"),
                                                QStringLiteral("file:///tmp/a%23b.mp4")}));

    // The name is given back with a reply before the lock is, so the next test
    // never sees it still owned.
    QMetaObject::invokeMethod(
        &fake,
        [] {
            QDBusConnection(kConnectionName).unregisterService(kService);
            QDBusConnection::disconnectFromBus(kConnectionName);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

#include "file_manager_desktop_test.moc"
