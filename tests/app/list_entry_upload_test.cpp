// The end of a list entry's upload: the processing flag afterwards in every
// conversion state, the status the result leaves, the notification the list
// redraws on, and the failure messages handed to the window.

#include "platform/NotificationCenter.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/RecordedVideoInfo.h"
#include "shared/UploadErrorTexts.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Ends uploads on a list entry and checks what the entry, its observers and the user are left
// with. The fixture routes alerts into m_alerts and progress notifications into m_posted, and
// uploadingEntry() builds an entry halfway through an upload. A test then ends or advances that
// upload, through the video-site state setter or the FTP uploader callbacks, and compares the
// entry's flags and status text with the two recorded lists.
QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

class ListEntryUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::setClientLanguage(QStringLiteral("English"));
        m_path = QDir(testenv::home()).filePath(QStringLiteral("Screen Capture 7.mp4"));
        testfiles::writeFile(m_path, "frames");
        // Message and detail are joined with a bar so that one comparison covers both: "Upload
        // failed:" with "No connection" is recorded as "Upload failed:|No connection".
        RecordedVideoInfo::setUploadAlertPresenter([this](const QString& message, const QString& informative) {
            m_alerts << message + QLatin1Char('|') + informative;
        });
        m_observer = platform::ScopedObserver(QString::fromLatin1(kRecordVideoInfoProgressChangedNotification),
                                              [this](const platform::Notification& notification) {
                                                  m_posted.push_back(notification.object.value<std::shared_ptr<RecordedVideoInfo>>());
                                              });
    }
    // The presenter is static and its lambda holds this fixture's pointer, so it must be emptied
    // before the fixture is destroyed.
    void TearDown() override { RecordedVideoInfo::setUploadAlertPresenter({}); }

    // The setters used here must post no notification, since the tests count m_posted from zero
    // after calling this. Progress 0.5 is what shows as "50%" in the status.
    std::shared_ptr<RecordedVideoInfo> uploadingEntry(qint32 convertStatus)
    {
        auto entry = RecordedVideoInfo::initWithFileName(m_path, 3);
        entry->setConvertStatus(convertStatus);
        entry->setIsUploading(true);
        entry->setUploadProgress(0.5);
        return entry;
    }

    QString m_path;
    QStringList m_alerts;
    std::vector<std::shared_ptr<RecordedVideoInfo>> m_posted;
    // Declared after m_posted, so it is destroyed first and its callback cannot write into a list
    // that is already gone.
    platform::ScopedObserver m_observer;
};

TEST_F(ListEntryUploadTest, TheEndOfAnUploadLeavesProcessingOnlyToAConversion)
{
    // Waiting and Converting still have work ahead, so the entry stays processing after the
    // upload; in the other three states nothing else holds the flag.
    const struct {
        qint32 convertStatus;
        bool processing;
    } cases[] = {
        {ConvertStatus::Waiting, true},  {ConvertStatus::Converting, true}, {ConvertStatus::Converted, false},
        {ConvertStatus::Failed, false},  {ConvertStatus::None, false},
    };
    for (const auto& c : cases) {
        auto entry = uploadingEntry(c.convertStatus);
        EXPECT_EQ(entry->getStatus(), text("Upload:Uploading") + QStringLiteral("... 50%")) << c.convertStatus;
        entry->setYoutubeUploadState(UploadStatus::Success, QString());
        EXPECT_FALSE(entry->isUploading()) << c.convertStatus;
        EXPECT_EQ(entry->isProcessing(), c.processing) << c.convertStatus;
        // The upload's own text is expected only where no conversion is pending; for the first two
        // cases the status is left unchecked.
        if (!c.processing)
            EXPECT_EQ(entry->getStatus(), text("Upload:UploadSucc")) << c.convertStatus;
    }
    EXPECT_EQ(m_posted.size(), std::size(cases));
    EXPECT_TRUE(m_alerts.isEmpty()) << "a success says nothing";
}

TEST_F(ListEntryUploadTest, EachResultIsPostedWithTheEntryAndFailuresAreWorded)
{
    struct Case {
        const char* what;
        std::function<void(RecordedVideoInfo&)> end;
        QString status;
        QString alert; // empty: none
    };
    const QString failed = text("Upload:UploadFailed");
    const Case cases[] = {
        {"video site failed", [](RecordedVideoInfo& e) { e.setYoutubeUploadState(UploadStatus::Failed, QStringLiteral("No connection")); },
         failed, failed + QStringLiteral(":|No connection")},
        {"sign-in refused", [](RecordedVideoInfo& e) { e.setYoutubeUploadState(UploadStatus::SignInRefused, QStringLiteral("Refused")); },
         failed, failed + QStringLiteral(":|Refused")},
        {"FTP login refused", [](RecordedVideoInfo& e) { e.UploaderUploadFailed(nullptr, nullptr, -2); }, QStringLiteral("--"),
         failed + QStringLiteral(":|") + UploadErrorTexts::ftpFailureDetail(-2, m_path)}, // ends with the entry's file
        {"FTP done", [](RecordedVideoInfo& e) { e.UploaderUploadSuccess(nullptr, QVariant()); }, QStringLiteral("--"), QString()},
    };
    // Both lists are emptied for each case, so the counts below belong to one result alone.
    for (const Case& c : cases) {
        m_alerts.clear();
        m_posted.clear();
        auto entry = uploadingEntry(ConvertStatus::None);
        c.end(*entry);
        EXPECT_FALSE(entry->isUploading()) << c.what;
        ASSERT_EQ(m_posted.size(), 1u) << c.what;
        // Compares shared pointers: the notification must carry this very entry, not an equal
        // copy.
        EXPECT_EQ(m_posted.front(), entry) << c.what;
        // Without an FTP entity the entry words only its video-site state.
        EXPECT_EQ(entry->getStatus(), c.status) << c.what;
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(m_alerts.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(m_alerts.size(), 1) << c.what;
            EXPECT_EQ(m_alerts.first(), c.alert) << c.what;
        }
    }
}

TEST_F(ListEntryUploadTest, FtpProgressIsShownAndPosted)
{
    auto entry = uploadingEntry(ConvertStatus::None);
    // At zero the status has no percentage, only the dots; 0.371 then shows as "37%". Of these two
    // changes only the uploader's callback posts, hence the count of one.
    entry->setUploadProgress(0);
    EXPECT_EQ(entry->getStatus(), text("Upload:Uploading") + QStringLiteral("..."));
    entry->UploaderUploadProgress(nullptr, 0.371);
    EXPECT_EQ(entry->getStatus(), text("Upload:Uploading") + QStringLiteral("... 37%"));
    EXPECT_EQ(m_posted.size(), 1u);
}

} // namespace
