// Inside the test desktop's private session bus: a stand-in file manager
// answers org.freedesktop.FileManager1.ShowItems from a thread of its own
// (the caller blocks on the main thread while it waits for the reply).
// Both tests hold the "file-manager" lock: the service name is shared by every
// test process on the bus, and one test needs it absent while the other owns it.
#include "platform/FileManager.h"
#include "support/DesktopLock.h"
#include "support/FakeFileManager.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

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
    testsupport::FakeFileManager fake;
    ASSERT_TRUE(fake.isServing());

    EXPECT_TRUE(platform::FileManager::showItems(
        {QStringLiteral("/home/me/Videos/Screen Capture 1.mp4"), QStringLiteral("/tmp/a#b.mp4")}));
    EXPECT_EQ(fake.calls(), 1);
    EXPECT_EQ(fake.receivedUris(), (QStringList{QStringLiteral("file:///home/me/Videos/Screen%20Capture%201.mp4"),
                                                QStringLiteral("file:///tmp/a%23b.mp4")}));
}
