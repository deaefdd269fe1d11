// Quitting while uploads and a password wait for a slow keyring (a locked
// one waits for the user; the stand-in on a private bus answers, refusing,
// after a while): the main thread never stops for it, the quit ends only
// once the keyring's queue has run what it was given, and the window's end
// waits for nothing.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ZTRightMenuTableView.h"
#include "platform/FtpUploader.h"
#include "sharing/CommUpload.h"
#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTVideoUploadSettingController.h"
#include "sharing/support/VideoSiteFixture.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/support/SlowKeyringFixture.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>

#include <csignal>

namespace {

constexpr int kKeyringAnswersAfterMs = 1500;

class MainWindowQuitTest : public testsupport::SlowKeyringFixture {
protected:
    MainWindowQuitTest() : SlowKeyringFixture(kKeyringAnswersAfterMs) {}
};

void select(MainWindow& window, int row)
{
    auto* selection = window.recordTable()->selectionModel();
    selection->clearSelection();
    selection->select(window.recordListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

TEST_F(MainWindowQuitTest, TheQuitWaitsForTheKeyringWithoutStoppingTheMainThread)
{
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.isRunning());
    AppSettings::setYoututbeShowVideoInfoBeforeUpload(false);
    const QString ftpRoot = QDir(testenv::home()).filePath(QStringLiteral("ftp"));
    testsupport::FixtureServer ftp(QStringLiteral("ftp/ftp_server.py"),
                                   {ftpRoot, QStringLiteral("--throttle"), QStringLiteral("65536")});
    ASSERT_TRUE(ftp.isRunning()) << ftp.errors().toStdString();
    ZTFTPUploadEntity::setHostName(QStringLiteral("127.0.0.1"));
    ZTFTPUploadEntity::setPort(ftp.port());
    ZTUploadEntity::setUserName(QString()); // anonymous: the check passes without the keyring

    const QString folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
    QDir().mkpath(folder);
    auto window = std::make_unique<MainWindow>();
    for (const char* name : {"video.mp4", "ftp.mp4"}) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        testfiles::writeFile(path, QByteArray(2 * 1024 * 1024, 'v'));
        window->recordListModel()->append(RecordedVideoInfo::initWithFileName(path, 4));
    }
    // A video upload whose thread waits for the keyring, an FTP upload, and
    // a password saved on the settings sheet, all queued for the keyring.
    select(*window, 0);
    window->actionForUploadToYouTube();
    select(*window, 1);
    window->actionForUploadToFTP();
    ASSERT_TRUE(testenv::waitFor([&] { return window->recordListModel()->entryAt(1)->isUploading(); }, 30000));
    window->actionForOpenUploadSettings();
    ZTVideoUploadSettingController* sheet = window->uploadSettingWindow();
    ASSERT_NE(sheet, nullptr);
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    sheet->userNameField()->setText(QStringLiteral("writer"));
    sheet->passwordField()->setText(QStringLiteral("typed at quit"));
    sheet->actionForSure();
    const qint64 logged = testfiles::readText(CommLog::LogFile()).size();

    longestPause();
    bool quit = false;
    window->finishRecordingThen([&] { quit = true; });
    // What the keyring was given runs before the end: the password is
    // offered to it, and its refusal told (the window has gone: on its own).
    AlertSheet* alert = nullptr;
    ASSERT_TRUE(testenv::waitFor([&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<AlertSheet*>(shown); sheet && sheet->isVisible())
                alert = sheet;
        return alert != nullptr || quit;
    }, 60000));
    ASSERT_NE(alert, nullptr) << "the quit ended before the keyring had the password";
    EXPECT_EQ(alert->informativeText(), Lang::LangWithKeys(QStringLiteral("Upload:PasswordNotSaved")));
    EXPECT_TRUE(testfiles::readText(CommLog::LogFile()).mid(logged).contains(QStringLiteral("did not take the FTP password")));
    EXPECT_FALSE(quit) << "the alert was not waited for";
    alert->buttons().first()->click();
    ASSERT_TRUE(testenv::waitFor([&] { return quit; }, 10000));
    EXPECT_LT(longestPause(), kKeyringAnswersAfterMs / 2) << "the quit waited on the main thread";
    EXPECT_EQ(CommUpload::runningUploads(), 0);
    EXPECT_EQ(platform::FtpUploader::runningTransfers(), 0);

    QElapsedTimer ending;
    ending.start();
    window.reset();
    EXPECT_LT(ending.elapsed(), kKeyringAnswersAfterMs / 2) << "the window's end waited";
}

TEST_F(MainWindowQuitTest, TheWindowsEndNeverWaitsForAnUploadThatWaitsForTheKeyring)
{
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.isRunning());
    AppSettings::setYoututbeShowVideoInfoBeforeUpload(false);
    const QString folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
    QDir().mkpath(folder);
    auto window = std::make_unique<MainWindow>();
    const QString path = QDir(folder).filePath(QStringLiteral("video.mp4"));
    testfiles::writeFile(path, QByteArray(4096, 'v'));
    window->recordListModel()->append(RecordedVideoInfo::initWithFileName(path, 4));
    select(*window, 0);
    window->actionForUploadToYouTube();
    ASSERT_TRUE(testenv::waitFor([&] { return CommUpload::runningUploads() == 1; }, 5000));

    QElapsedTimer ending;
    ending.start();
    window.reset();
    EXPECT_LT(ending.elapsed(), kKeyringAnswersAfterMs / 2) << "the window's end waited for the keyring";
}
