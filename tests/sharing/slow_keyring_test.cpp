// A keyring that takes its time (a locked one waits for the user): the
// upload settings sheet and the FTP upload never wait for it on the main
// thread; what it answers arrives when it does.

#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTVideoUploadSettingController.h"

#include "shared/AppSettings.h"

#include "support/FixtureServer.h"
#include "shared/support/SlowKeyringFixture.h"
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

class SlowKeyringTest : public testsupport::SlowKeyringFixture {
protected:
    SlowKeyringTest() : SlowKeyringFixture(kKeyringAnswersAfterMs) {}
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
