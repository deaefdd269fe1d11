// Inside the test desktop's private session bus: a stand-in file manager
// answers org.freedesktop.FileManager1.ShowItems from a thread of its own.
// The call never waits for it: its answer comes back on the event loop.
// The tests hold the "file-manager" lock: the service name is shared by every
// test process on the bus, and one test needs it absent while another owns it.
#include "platform/FileManager.h"
#include "support/DesktopLock.h"
#include "support/FakeFileManager.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

// The answer to one call, once it came.
std::optional<bool> answerTo(const QStringList& paths, bool* answeredWithinTheCall = nullptr)
{
    std::optional<bool> answer;
    platform::FileManager::showItems(paths, [&](bool shown) { answer = shown; });
    if (answeredWithinTheCall)
        *answeredWithinTheCall = answer.has_value();
    testenv::waitFor([&] { return answer.has_value(); }, platform::FileManager::kAnswerTimeoutMs + 5000);
    return answer;
}

} // namespace

TEST(FileManagerDesktop, NoFileManagerMeansNo)
{
    testenv::DesktopLock lock(QStringLiteral("file-manager"));
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
    bool within = true;
    EXPECT_EQ(answerTo({QStringLiteral("/tmp/clip.mp4")}, &within), std::optional<bool>(false));
    EXPECT_FALSE(within);
    EXPECT_EQ(answerTo({}, &within), std::optional<bool>(false));
    EXPECT_FALSE(within);
}

TEST(FileManagerDesktop, ShowItemsSendsFileUris)
{
    testenv::DesktopLock lock(QStringLiteral("file-manager"));
    testsupport::FakeFileManager fake;
    ASSERT_TRUE(fake.isServing());

    EXPECT_EQ(answerTo({QStringLiteral("/home/me/Videos/Screen Capture 1.mp4"), QStringLiteral("/tmp/a#b.mp4")}),
              std::optional<bool>(true));
    EXPECT_EQ(fake.calls(), 1);
    EXPECT_EQ(fake.receivedUris(), (QStringList{QStringLiteral("file:///home/me/Videos/Screen%20Capture%201.mp4"),
                                                QStringLiteral("file:///tmp/a%23b.mp4")}));
}

// A file manager slow to answer (one started on demand) is waited for
// without holding the caller up: the answer comes when it answers.
TEST(FileManagerDesktop, ASlowAnswerComesBackWithoutTheCallWaitingForIt)
{
    testenv::DesktopLock lock(QStringLiteral("file-manager"));
    testsupport::FakeFileManager fake(testsupport::FakeFileManager::Answer::WhenReleased);
    ASSERT_TRUE(fake.isServing());

    std::optional<bool> answer;
    platform::FileManager::showItems({QStringLiteral("/tmp/clip.mp4")}, [&](bool shown) { answer = shown; });
    ASSERT_TRUE(testenv::waitFor([&] { return fake.calls() == 1; }));
    // The call has long returned; the answer waits for the file manager.
    testenv::waitFor([] { return false; }, 1000);
    EXPECT_FALSE(answer.has_value());
    fake.release();
    ASSERT_TRUE(testenv::waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(fake.calls(), 1);
}
