/*
 * Drives the upload settings sheet and the video info sheet through their fields and actions, then
 * checks what the program has stored. Passwords travel over the secrets queue, so tests call
 * settle() before they rely on a password the sheet has loaded or saved; the port, by contrast, is
 * read straight after OK. Tests that need an account or a category list create a VideoSiteFixture
 * and sign in against it before opening a sheet. Settings and the environment belong to the whole
 * process, so tests store the values they depend on first.
 */
#include "sharing/CommUpload.h"
#include "sharing/SecretsQueue.h"
#include "sharing/UploadControls.h"
#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTUploadVideoInfoWindowController.h"
#include "sharing/ZTVideoUploadSettingController.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include "platform/UserDefaults.h"
#include "support/TestFiles.h"
#include "support/VideoSiteFixture.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Until what the keyring's queue answered so far has reached the sheets.
void settle()
{
    // The empty job waits behind the work already queued, and processing events then delivers what
    // that work posted to this thread. In the reverse order an answer still being worked out would
    // be missed.
    SecretsQueue::queue().sync([] {});
    QCoreApplication::processEvents();
}

// Sets the starting state through the entities' setters, without a sheet. An empty password
// removes the stored one. The user name is set on the base upload entity, not on the FTP one.
void storeFtp(const QString& host, qint64 port, const QString& user, const QString& password, const QString& folder)
{
    ZTFTPUploadEntity::setHostName(host);
    ZTFTPUploadEntity::setPort(port);
    ZTUploadEntity::setUserName(user);
    ZTFTPUploadEntity::setPassword(password);
    ZTFTPUploadEntity::setRemoteFolderPath(folder);
}

// The event goes straight to the window, so the test needs neither focus nor an active window.
// sendEvent returns after the window has handled the key, and callers can check the result at
// once.
void pressEscape(QWidget* window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
}

} // namespace

TEST(UploadSettingsSheet, OpensOnTheAskedTabWithTheStoredSettings)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    storeFtp(QStringLiteral("ftp.example.org"), 2121, QStringLiteral("writer"), QStringLiteral("s3cret"), QStringLiteral("/in"));
    // Only this switch is written. The info switch is expected on below without being set, so the
    // test needs settings in which nothing has turned it off before.
    AppSettings::setYoututbeOpenURLAfterUpload(false);
    // The fields of both tabs must be filled whichever tab is opened, so the same checks run for
    // tab 0 and tab 1.
    for (const qint64 tab : {0, 1}) {
        ZTVideoUploadSettingController sheet(tab);
        settle();
        EXPECT_EQ(sheet.tabView()->currentIndex(), tab);
        EXPECT_EQ(sheet.hostField()->text(), QStringLiteral("ftp.example.org"));
        EXPECT_EQ(sheet.portField()->text(), QStringLiteral("2121"));
        EXPECT_EQ(sheet.userNameField()->text(), QStringLiteral("writer"));
        EXPECT_EQ(sheet.passwordField()->text(), QStringLiteral("s3cret"));
        EXPECT_EQ(sheet.passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(sheet.remoteFolderField()->text(), QStringLiteral("/in"));
        EXPECT_TRUE(sheet.showInfoSwitch()->isChecked());
        EXPECT_FALSE(sheet.openPageSwitch()->isChecked());
        EXPECT_EQ(sheet.showInfoSwitch()->text(), Lang::LangWithKeys(QStringLiteral("Upload:YouTubeSetVideoInfoBeforeUpload")));
        // The sheet is never shown here, so isVisible() would be false for every control.
        // isHidden() tells whether this one was hidden on its own account.
        EXPECT_TRUE(sheet.logOutButton()->isHidden()) << "nobody is signed in";
        EXPECT_EQ(sheet.uploadPageLink(), nullptr) << "no upload page is set up";
        EXPECT_EQ(sheet.logOutButton()->titleColor(1), QColor::fromRgbF(0, 0, 1, 0.667f));
    }
}

TEST(UploadSettingsSheet, AnAnonymousLoginShowsNoNameOrPassword_ExactlyAnonymous)
{
    // The stored name "anonymous" is shown as two blank fields, and OK saves what the fields hold,
    // so the placeholder name and the mail address are both gone afterwards.
    storeFtp(QStringLiteral("h"), 21, QStringLiteral("anonymous"), QStringLiteral("mail@example.org"), QString());
    {
        ZTVideoUploadSettingController sheet(1);
        EXPECT_EQ(sheet.userNameField()->text(), QString());
        EXPECT_EQ(sheet.passwordField()->text(), QString());
        sheet.actionForSure();
    }
    settle(); // the keyring's queue has stored what OK saved
    EXPECT_EQ(ZTUploadEntity::getUserName(), QString());
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QString());
    // A blank name and password still pass, so an anonymous login counts as complete settings.
    EXPECT_TRUE(ZTFTPUploadEntity::check());

    // The comparison is case-sensitive: with a capital A this is an ordinary user name, and both
    // name and password are shown.
    storeFtp(QStringLiteral("h"), 21, QStringLiteral("Anonymous"), QStringLiteral("pw"), QString());
    ZTVideoUploadSettingController sheet(1);
    settle();
    EXPECT_EQ(sheet.userNameField()->text(), QStringLiteral("Anonymous"));
    EXPECT_EQ(sheet.passwordField()->text(), QStringLiteral("pw"));
}

TEST(UploadSettingsSheet, WithoutAKeyringTheFtpTabSaysThePasswordLastsForThisSessionOnly)
{
    // No session bus: no Secret Service.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-session-bus");
    AppSettings::setClientLanguage(QStringLiteral("English"));
    // The bus address has to be changed before this call, which is the first one in the test to
    // store a password.
    storeFtp(QStringLiteral("h"), 21, QStringLiteral("writer"), QStringLiteral("pw"), QString());
    ZTVideoUploadSettingController sheet(1);
    sheet.show();
    // isVisible() needs the sheet shown, hence show() above. The note appears only once the queue
    // has reported back, so the test waits for it.
    ASSERT_TRUE(testenv::waitFor([&] { return sheet.sessionOnlyNote()->isVisible(); }, 10000));
    EXPECT_EQ(sheet.sessionOnlyNote()->text(), Lang::LangWithKeys(QStringLiteral("Upload:PasswordForSessionOnly")));
    EXPECT_EQ(sheet.passwordField()->text(), QStringLiteral("pw"));
}

// Without a keyring the password typed or emptied on the sheet is the one
// of this session and of the next start, not the copy an older version left
// in the settings file.
TEST(UploadSettingsSheet, WithoutAKeyringAChangedOrClearedPasswordIsTheOneKept)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-session-bus");
    const auto defaults = platform::UserDefaults::standard();
    for (const char* typed : {"new-secret", ""}) {
        // Clears the password the previous round left in the session; otherwise the second round
        // would find "new-secret" instead of the old copy planted next.
        storeFtp(QStringLiteral("h"), 21, QStringLiteral("writer"), QString(), QString());
        defaults->setObject(ZTFTPUploadEntity::UserDefaultPasswordKeyName(), QStringLiteral("old-secret"));
        // Writes the old copy to disk, so that its absence from the file at the end of the round
        // means it was removed.
        ASSERT_TRUE(defaults->synchronize());
        {
            ZTVideoUploadSettingController sheet(1);
            settle();
            EXPECT_EQ(sheet.passwordField()->text(), QStringLiteral("old-secret"));
            EXPECT_FALSE(sheet.sessionOnlyNote()->isHidden());
            sheet.passwordField()->setText(QString::fromLatin1(typed));
            sheet.actionForSure();
        }
        settle();
        // In the second round the field was emptied, so an empty password is expected here, not a
        // fallback to "old-secret".
        EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QString::fromLatin1(typed));
        // Looks at the file itself rather than the defaults object, since the old password must be
        // gone from disk too.
        EXPECT_FALSE(testfiles::readFile(defaults->filePath()).contains("old-secret")) << typed;
    }
}

TEST(UploadSettingsSheet, OkSavesBothTabsAndCancelNothing)
{
    storeFtp(QStringLiteral("old.example.org"), 21, QStringLiteral("old"), QStringLiteral("oldpw"), QStringLiteral("old"));
    struct Case {
        const char* port;
        qint64 saved;
    };
    // The port is read as a leading number: " 80x" skips the space, stops at the x and gives 80,
    // while "letters" has no digits and gives 0. The last case must stay last, because the check()
    // after the loop relies on the stored port being 0.
    for (const Case& c : {Case{"2121", 2121}, Case{" 80x", 80}, Case{"letters", 0}}) {
        ZTVideoUploadSettingController sheet(0);
        QWidget parent;
        sheet.setSuperModalWindow(&parent);
        // Codes are collected in a list instead of a flag, so a sheet that finished twice would be
        // noticed.
        std::vector<int> finished;
        QObject::connect(&sheet, &QDialog::finished, [&](int code) { finished.push_back(code); });
        sheet.hostField()->setText(QStringLiteral("new.example.org"));
        sheet.portField()->setText(QString::fromLatin1(c.port));
        sheet.userNameField()->setText(QStringLiteral("writer"));
        sheet.passwordField()->setText(QStringLiteral("newpw"));
        sheet.remoteFolderField()->setText(QStringLiteral("uploads/2026"));
        sheet.showInfoSwitch()->setChecked(false);
        sheet.openPageSwitch()->setChecked(false);
        sheet.actionForSure();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front(), ZTVideoUploadSettingController::kReturnOK);
        EXPECT_EQ(ZTFTPUploadEntity::getPort(), c.saved) << c.port;
    }
    // The password saved by OK is still on its way through the queue, so it can be compared only
    // after this.
    settle();
    EXPECT_EQ(ZTFTPUploadEntity::getHostName(), QStringLiteral("new.example.org"));
    EXPECT_EQ(ZTUploadEntity::getUserName(), QStringLiteral("writer"));
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("newpw"));
    EXPECT_EQ(ZTFTPUploadEntity::getRemoteFolderPath(), QStringLiteral("uploads/2026"));
    EXPECT_FALSE(AppSettings::getYoutubeShowVideoInfoBeforeUpload());
    EXPECT_FALSE(AppSettings::getYoutbubeOpenURLAfterUpload());
    EXPECT_FALSE(ZTFTPUploadEntity::check()) << "port 0 is no port";

    // The next sheet shows what was kept; Cancel and Escape change nothing.
    for (int way = 0; way < 2; ++way) {
        // Round 0 uses the Cancel action and round 1 the Escape key; both have to finish the sheet
        // exactly once with the same code. One field from each tab is altered, so a partial save
        // would show on either.
        ZTVideoUploadSettingController sheet(1);
        QWidget parent;
        sheet.setSuperModalWindow(&parent);
        std::vector<int> finished;
        QObject::connect(&sheet, &QDialog::finished, [&](int code) { finished.push_back(code); });
        EXPECT_EQ(sheet.hostField()->text(), QStringLiteral("new.example.org"));
        sheet.hostField()->setText(QStringLiteral("changed"));
        sheet.showInfoSwitch()->setChecked(true);
        if (way == 0)
            sheet.actionForCancel();
        else
            pressEscape(&sheet);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front(), ZTVideoUploadSettingController::kReturnCancel);
    }
    EXPECT_EQ(ZTFTPUploadEntity::getHostName(), QStringLiteral("new.example.org"));
    EXPECT_FALSE(AppSettings::getYoutubeShowVideoInfoBeforeUpload());
}

TEST(UploadSettingsSheet, TheSignedInAccountShowsWithItsPictureAndSignsOut)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.signIn());
    // The account becomes known with the first upload's sign-in.
    UploadVideoMeta meta;
    bool ended = false;
    meta.setMetaFileName(QStringLiteral("/nonexistent/none.mp4"));
    // The file does not exist, so nothing can be uploaded; the call is made for the sign-in that
    // comes with it. All three callbacks set the flag because only the end matters, not the
    // outcome. They capture a local by reference, which is why the test waits for the end before
    // going on.
    ASSERT_TRUE(CommUpload().uploadVideoToYouTubeWithVideoMeta(
        meta, {}, [&](const QVariant&, const QString&) { ended = true; },
        [&](const QVariant&, const platform::Error&) { ended = true; }, [&](const QVariant&, const platform::Error&) { ended = true; }));
    ASSERT_TRUE(testenv::waitFor([&] { return ended; }));

    ZTVideoUploadSettingController sheet(0);
    EXPECT_FALSE(sheet.logOutButton()->isHidden());
    EXPECT_EQ(sheet.emailLabel()->text(), QStringLiteral("maker@example.org"));
    EXPECT_EQ(sheet.nameLabel()->text(), QStringLiteral("Ada Maker"));
    ASSERT_NE(sheet.uploadPageLink(), nullptr);
    EXPECT_EQ(sheet.uploadPageLink()->linkUrl(), site.base() + QStringLiteral("/upload-page"));
    // The picture arrives after the sheet has opened, unlike the name and mail address, which are
    // there at once.
    ASSERT_TRUE(testenv::waitFor([&] { return !sheet.accountPicture()->pixmap().isNull(); }));
    const QImage picture = sheet.accountPicture()->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(64, 64));
    // In a 64 by 64 picture the circle has radius 32 around the middle. Pixel (1, 1) lies about 44
    // away from it and must be transparent, while the middle pixel keeps the picture's colour.
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0) << "cut to a circle";
    EXPECT_EQ(QColor(picture.pixel(32, 32)), QColor(47, 111, 237));

    sheet.actionForYoutubeLogOut();
    EXPECT_TRUE(sheet.logOutButton()->isHidden());
    EXPECT_TRUE(sheet.emailLabel()->isHidden());
    EXPECT_TRUE(sheet.nameLabel()->isHidden());
    EXPECT_TRUE(sheet.accountPicture()->isHidden());
    // Signing out takes effect at once and is not one of the edits that Cancel drops: the account
    // is still gone afterwards.
    sheet.actionForCancel();
    EXPECT_TRUE(CommUpload::getYouTubeAccountInfo().isEmpty());
}

TEST(VideoInfoSheet, StartsWithTheFileNamePrivateAndThePeopleCategory)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.signIn());
    ZTUploadVideoInfoWindowController sheet;
    sheet.setLocalFilePath(QStringLiteral("/Users/me/Movies/Screen Capture 3.mp4"));
    // The title is the file name without its folder and extension.
    EXPECT_EQ(sheet.title(), QStringLiteral("Screen Capture 3"));
    EXPECT_EQ(sheet.filePathLabel()->text(), QStringLiteral("/Users/me/Movies/Screen Capture 3.mp4"));
    EXPECT_EQ(sheet.permissionState(), 1);
    EXPECT_TRUE(sheet.privateButton()->isChecked());
    ASSERT_EQ(sheet.categoryPopUp()->count(), 3);
    EXPECT_EQ(sheet.categoryPopUp()->currentIndex(), 1);
    EXPECT_EQ(sheet.categoryPopUp()->currentText(), QStringLiteral("People & Blogs"));
    // The ID follows the selected entry and is not its index: entry 1 gives 22, and entry 2 gives
    // 10 below.
    EXPECT_EQ(sheet.categoryID(), 22);
    sheet.categoryPopUp()->setCurrentIndex(2);
    EXPECT_EQ(sheet.categoryID(), 10);
    // Checking the public button is enough to change the state from 1 to 0; the private button is
    // not touched.
    sheet.publicButton()->setChecked(true);
    EXPECT_EQ(sheet.permissionState(), 0);
    sheet.descriptionField()->setPlainText(QStringLiteral("What changed"));
    sheet.tagsField()->setText(QStringLiteral("demo, settings"));
    sheet.actionForSure();
    // The values stay readable after the sheet has closed.
    EXPECT_EQ(sheet.description(), QStringLiteral("What changed"));
    EXPECT_EQ(sheet.keywords(), QStringLiteral("demo, settings"));
    EXPECT_EQ(sheet.categoryID(), 10);
}

TEST(VideoInfoSheet, TitlesTheSameGiveTheFirstCategory_NoListGivesNone)
{
    testsupport::VideoSiteFixture site;
    // The list is replaced before signing in, so that the program gets this one. Two entries share
    // a title on purpose.
    ASSERT_TRUE(site.control(R"({"categories": [["5", "Gaming"], ["22", "Gaming"], ["10", "Music"]]})"));
    ASSERT_TRUE(site.signIn());
    {
        ZTUploadVideoInfoWindowController sheet;
        sheet.setLocalFilePath(QStringLiteral("/tmp/a.b.mp4"));
        // Only the last extension is cut, so the inner dot stays.
        EXPECT_EQ(sheet.title(), QStringLiteral("a.b"));
        EXPECT_EQ(sheet.categoryPopUp()->currentIndex(), 1);
        // The preselected entry is the second, listed with ID 22, but its title "Gaming" also
        // belongs to the first. The first match decides, which gives 5.
        EXPECT_EQ(sheet.categoryID(), 5);
    }
    // Without an account there is no category list, so the next sheet has an empty pop-up and
    // reports ID 0.
    CommUpload::cleanYouTubeAccountInfo();
    ZTUploadVideoInfoWindowController sheet;
    sheet.setLocalFilePath(QStringLiteral("/tmp/b.mp4"));
    EXPECT_EQ(sheet.categoryPopUp()->count(), 0);
    EXPECT_EQ(sheet.categoryID(), 0);
}

TEST(VideoInfoSheet, TheDontShowBoxCountsOnlyOnOk)
{
    // Starts from a known value, since a sheet confirmed with the box ticked leaves this setting
    // off.
    AppSettings::setYoututbeShowVideoInfoBeforeUpload(true);
    {
        ZTUploadVideoInfoWindowController sheet;
        QWidget parent;
        sheet.setSuperModalWindow(&parent);
        sheet.loadWindow();
        std::vector<int> finished;
        QObject::connect(&sheet, &QDialog::finished, [&](int code) { finished.push_back(code); });
        EXPECT_FALSE(sheet.dontShowAgainBox()->isChecked());
        sheet.dontShowAgainBox()->setChecked(true);
        // The box is ticked at this point, but leaving with Escape must not store it, as the check
        // after this block confirms.
        pressEscape(&sheet);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front(), ZTUploadVideoInfoWindowController::kReturnCancel);
    }
    EXPECT_TRUE(AppSettings::getYoutubeShowVideoInfoBeforeUpload());
    {
        ZTUploadVideoInfoWindowController sheet;
        QWidget parent;
        sheet.setSuperModalWindow(&parent);
        sheet.loadWindow();
        std::vector<int> finished;
        QObject::connect(&sheet, &QDialog::finished, [&](int code) { finished.push_back(code); });
        sheet.dontShowAgainBox()->setChecked(true);
        sheet.actionForSure();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front(), ZTUploadVideoInfoWindowController::kReturnOK);
    }
    // The box is the inverse of the setting: ticked and confirmed, it turns the setting off.
    EXPECT_FALSE(AppSettings::getYoutubeShowVideoInfoBeforeUpload());
    ZTUploadVideoInfoWindowController sheet;
    sheet.loadWindow();
    // A new sheet reads the stored setting back, so the box starts out ticked.
    EXPECT_TRUE(sheet.dontShowAgainBox()->isChecked());
}
