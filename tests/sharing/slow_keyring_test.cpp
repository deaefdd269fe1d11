// A keyring that takes its time (a locked one waits for the user): the
// upload settings sheet and the FTP upload never wait for it on the main
// thread; what it answers arrives when it does.

#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTVideoUploadSettingController.h"

#include "shared/AppSettings.h"

#include "support/FixtureServer.h"
#include "shared/support/PrivateSystemBus.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

namespace {

constexpr int kKeyringAnswersAfterMs = 1500;

struct Listener : ZTUploaderEntityDelegate {
    std::optional<qint64> code;
    void UploaderUploadSuccess(ZTUploadEntity*, const QVariant&) override { code = 0; }
    void UploaderUploadFailed(ZTUploadEntity*, const platform::Error*, qint64 failure) override { code = failure; }
};

class SlowKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(m_bus.start(&why, "DBUS_SESSION_BUS_ADDRESS")) << why.toStdString();
        ASSERT_TRUE(m_keyring.publish(m_bus.address(), &why)) << why.toStdString();
        // The main thread's own beat, to see that it never stops.
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestPause = std::max(m_longestPause, now - m_lastBeat);
            m_lastBeat = now;
        });
        m_clock.start();
        m_beat.start(20);
    }
    void TearDown() override
    {
        // GLib ends a process whose session bus goes away (the keyring's
        // connection is made "exit on close"); this bus goes with the test.
        std::signal(SIGTERM, SIG_IGN);
    }
    // The longest the main thread went without a beat since the last call.
    qint64 longestPause()
    {
        QCoreApplication::processEvents();
        const qint64 pause = std::max(m_longestPause, m_clock.elapsed() - m_lastBeat);
        m_longestPause = 0;
        return pause;
    }

    testsupport::PrivateSystemBus m_bus;
    testsupport::SlowSecretService m_keyring{kKeyringAnswersAfterMs};
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_lastBeat = 0;
    qint64 m_longestPause = 0;
};

} // namespace

TEST_F(SlowKeyringTest, TheSettingsSheetOpensAtOnceAndHearsTheKeyringLater)
{
    ZTFTPUploadEntity::setHostName(QStringLiteral("ftp.example.org"));
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    longestPause();
    {
        ZTVideoUploadSettingController sheet(1);
        sheet.show();
        EXPECT_LT(longestPause(), kKeyringAnswersAfterMs / 2) << "the sheet waited for the keyring";
        // The keyring's refusal comes later: the password lasts for the session
        // only, and the one stored, if any, could not be read.
        ASSERT_TRUE(testenv::waitFor([&] { return sheet.sessionOnlyNote()->isVisible(); }, 30000));
        EXPECT_TRUE(sheet.unreadableNote()->isVisible());
        EXPECT_LT(longestPause(), kKeyringAnswersAfterMs / 2);
        sheet.passwordField()->setText(QStringLiteral("typed"));
        sheet.actionForSure();
        EXPECT_LT(longestPause(), kKeyringAnswersAfterMs / 2) << "OK waited for the keyring";
    }
    EXPECT_GT(m_keyring.callsTaken(), 0);
}

TEST_F(SlowKeyringTest, AnFtpUploadStartsAtOnceAndLooksThePasswordUpOnTheKeyringsQueue)
{
    QTemporaryDir dir;
    testsupport::FixtureServer ftp(QStringLiteral("ftp/ftp_server.py"), {dir.filePath(QStringLiteral("ftp"))});
    ASSERT_TRUE(ftp.isRunning()) << ftp.errors().toStdString();
    ZTFTPUploadEntity::setHostName(QStringLiteral("127.0.0.1"));
    ZTFTPUploadEntity::setPort(ftp.port());
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'a'));
    }
    longestPause();
    bool checked = false;
    ZTFTPUploadEntity::checkLater([&](bool) { checked = true; });
    auto listener = std::make_shared<Listener>();
    auto entity = ZTFTPUploadEntity::create();
    entity->setLocalFilePath(file);
    entity->setDelegate(listener);
    entity->Authentication({});
    EXPECT_TRUE(entity->startUpload());
    EXPECT_LT(longestPause(), kKeyringAnswersAfterMs / 2) << "the upload waited for the keyring";

    // The keyring had no password for the server: it refuses the login.
    ASSERT_TRUE(testenv::waitFor([&] { return checked && listener->code.has_value(); }, 30000));
    EXPECT_EQ(*listener->code, platform::FtpFailure::LoginDenied);
    EXPECT_LT(longestPause(), kKeyringAnswersAfterMs / 2);
}
