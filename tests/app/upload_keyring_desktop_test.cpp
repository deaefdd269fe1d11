// The main window's upload settings with a keyring the user locks (GNOME
// Keyring on a private bus, its prompt on the test desktop): a password the
// keyring did not take, because its unlocking was dismissed, is told with an
// alert on the window and lasts for the session.

#include "app/MainWindow.h"
#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTVideoUploadSettingController.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/support/PrivateKeyring.h"
#include "support/DesktopLock.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

AlertSheet* shownAlert(MainWindow& window)
{
    AlertSheet* found = nullptr;
    testenv::waitFor([&] {
        for (AlertSheet* sheet : window.findChildren<AlertSheet*>())
            if (sheet->isVisible())
                found = sheet;
        return found != nullptr;
    });
    return found;
}

} // namespace

TEST(UploadKeyringDesktop, APasswordTheLockedKeyringDidNotTakeIsToldAndLastsForTheSession)
{
    testenv::DesktopLock input(QStringLiteral("input")); // the windows show and the prompt takes keys
    testsupport::PrivateKeyring keyring;
    QString why;
    ASSERT_TRUE(keyring.start(&why)) << why.toStdString();
    AppSettings::setClientLanguage(QStringLiteral("English"));
    ZTFTPUploadEntity::setHostName(QStringLiteral("ftp.example.org"));
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    ASSERT_TRUE(ZTFTPUploadEntity::setPassword(QStringLiteral("old-pass")));

    MainWindow window;
    window.show();
    window.actionForOpenUploadSettings();
    ZTVideoUploadSettingController* sheet = window.uploadSettingWindow();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(testenv::waitFor([&] { return sheet->passwordField()->text() == QStringLiteral("old-pass"); }));
    EXPECT_TRUE(sheet->sessionOnlyNote()->isHidden());

    // The keyring is locked meanwhile, and its unlocking dismissed.
    ASSERT_TRUE(keyring.lock(&why)) << why.toStdString();
    sheet->passwordField()->setText(QStringLiteral("new-pass"));
    sheet->actionForSure();
    ASSERT_TRUE(keyring.dismissPrompt());

    AlertSheet* alert = shownAlert(window);
    ASSERT_NE(alert, nullptr) << "nothing said the password was not kept";
    EXPECT_EQ(alert->informativeText(), text("Upload:PasswordNotSaved"));
    alert->buttons().first()->click();
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("new-pass")) << "kept for the session";
}
