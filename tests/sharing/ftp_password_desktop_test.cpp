#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTVideoUploadSettingController.h"

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include "support/DesktopLock.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

struct Listener : ZTUploaderEntityDelegate {
    std::optional<qint64> code;
    void UploaderUploadSuccess(ZTUploadEntity*, const QVariant&) override { code = 0; }
    void UploaderUploadFailed(ZTUploadEntity*, const platform::Error*, qint64 failure) override { code = failure; }
};

// Every file under the folder that holds the text.
QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (testfiles::readFile(path).contains(text))
            found << path;
    }
    return found;
}

} // namespace

// The password typed into the settings sheet lives in the session's keyring,
// in no settings file, and the upload that uses it works.
TEST(FtpPasswordDesktop, ThePasswordOfTheSheetIsInTheKeyringAndTheUploadUsesIt)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("ftp"));
    testsupport::FixtureServer ftp(QStringLiteral("ftp/ftp_server.py"), {root});
    ASSERT_TRUE(ftp.isRunning()) << ftp.errors().toStdString();
    // The keyring holds an older password, which the sheet shows once the
    // keyring has answered; a keyring keeps it, so no note says otherwise.
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    ASSERT_TRUE(ZTFTPUploadEntity::setPassword(QStringLiteral("older-pass")));
    {
        testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the sheet shows
        ZTVideoUploadSettingController sheet(1);
        sheet.show();
        ASSERT_TRUE(testenv::waitFor([&] { return sheet.passwordField()->text() == QStringLiteral("older-pass"); }));
        EXPECT_TRUE(sheet.sessionOnlyNote()->isHidden()) << "the keyring keeps the password";
        EXPECT_TRUE(sheet.unreadableNote()->isHidden());
        sheet.hostField()->setText(QStringLiteral("127.0.0.1"));
        sheet.portField()->setText(QString::number(ftp.port()));
        sheet.passwordField()->setText(QStringLiteral("writer-pass"));
        sheet.actionForSure();
    }
    EXPECT_TRUE(platform::SecretStore::isPersistent());
    EXPECT_TRUE(filesHolding(testenv::home(), "writer-pass").isEmpty()) << filesHolding(testenv::home(), "writer-pass").join(u' ').toStdString();

    // Read back as a fresh start would: from the keyring, once the keyring's
    // queue has stored it.
    EXPECT_TRUE(testenv::waitFor([] {
        return platform::SecretStore::lookup(ZTFTPUploadEntity::UserDefaultPasswordKeyName()) == QStringLiteral("writer-pass");
    }));
    const QString file = dir.filePath(QStringLiteral("Screen Capture 5.mp4"));
    testfiles::writeFile(file, QByteArray(200000, 'v'));
    auto listener = std::make_shared<Listener>();
    auto entity = ZTFTPUploadEntity::create();
    entity->setLocalFilePath(file);
    entity->setDelegate(listener);
    ASSERT_TRUE(ZTFTPUploadEntity::check());
    entity->Authentication([&](bool granted, const QVariant&) {
        if (granted)
            entity->startUpload();
    });
    ASSERT_TRUE(testenv::waitFor([&] { return listener->code.has_value(); }));
    EXPECT_EQ(*listener->code, 0);
    EXPECT_EQ(testfiles::readFile(root + QStringLiteral("/writer/Screen Capture 5.mp4")), QByteArray(200000, 'v'));
}

// An old edition kept the password in the settings file: the keyring of the
// desktop takes it over, and only then does it leave the file.
TEST(FtpPasswordDesktop, APasswordInTheSettingsFileIsMovedIntoTheKeyringOnce)
{
    const auto defaults = platform::UserDefaults::standard();
    defaults->setObject(ZTFTPUploadEntity::UserDefaultPasswordKeyName(), QStringLiteral("old-secret"));
    ASSERT_TRUE(defaults->synchronize());

    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("old-secret"));
    EXPECT_FALSE(defaults->contains(ZTFTPUploadEntity::UserDefaultPasswordKeyName()));
    EXPECT_FALSE(testfiles::readFile(defaults->filePath()).contains("old-secret"));
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("old-secret"));
    EXPECT_EQ(platform::SecretStore::lookup(ZTFTPUploadEntity::UserDefaultPasswordKeyName()), QStringLiteral("old-secret"));
}
