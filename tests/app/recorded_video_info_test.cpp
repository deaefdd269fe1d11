// The list entry: its status and title texts in every state, its creation
// rules, and its six-key archive as the settings store keeps it (a
// conversion waiting or running when the list was saved is never resumed).

#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/RecordedVideoInfo.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

namespace {

// Expected texts come through the same language lookup with the key itself, so the comparisons
// follow whichever language is current instead of fixed English words. The key is read as Latin-1,
// so it has to stay within that range.
QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// Stands in for a finished upload: the result is fixed at construction and no transfer takes
// place. The status cases use 0 for success and -1001 for failure.
class ResultEntity : public RecordedVideoUploadEntity {
public:
    explicit ResultEntity(qint64 value) : m_value(value) {}
    qint64 result() const override { return m_value; }

private:
    qint64 m_value;
};

class RecordedVideoInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file has to exist before entry() is called, because initWithFileName gives null for
        // a path with nothing there. Its 2500 bytes are what the "2.50 KB" checks rest on: the
        // size is counted in thousands, as units of 1024 would give 2.44.
        m_path = QDir(testenv::home()).filePath(QStringLiteral("Screen Capture 3.mp4"));
        testfiles::writeFile(m_path, QByteArray(2500, 'x'));
    }
    // The 83 seconds passed here are the source of the "00:01:23" expected elsewhere (60 + 23).
    // Each call builds a separate entry on the same file, so changes to one do not carry over to
    // another.
    std::shared_ptr<RecordedVideoInfo> entry() { return RecordedVideoInfo::initWithFileName(m_path, 83); }

    QString m_path;
};

TEST_F(RecordedVideoInfoTest, StatusFollowsTheEntryState)
{
    const QString processing = text("Comm:Processing");
    const QString uploading = text("Upload:Uploading");
    // One row of the table: set brings a new entry into the state, status is the exact text
    // expected, and name labels a failure.
    struct Case {
        const char* name;
        std::function<void(RecordedVideoInfo&)> set;
        QString status;
    };
    const Case cases[] = {
        {"new", [](RecordedVideoInfo&) {}, QStringLiteral("--")},
        {"writing with progress",
         [](RecordedVideoInfo& e) {
             e.setIsProcessing(true);
             e.setIsShowProgressValue(true);
             // The percentage is cut, not rounded: 0.456 gives 45.6, shown as 45%.
             e.setProgressValue(0.456f);
         },
         processing + QStringLiteral("... 45%")},
        {"merge done",
         [](RecordedVideoInfo& e) {
             e.setIsProcessing(true);
             // Progress is full, but the flag that shows the value was not set, so the text ends
             // at the dots without a percentage.
             e.setProgressValue(1.0f);
         },
         processing + QStringLiteral("...")},
        {"recording", [](RecordedVideoInfo& e) { e.setIsRecording(true); },
         text("Comm:Recording") + QStringLiteral("...")},
        {"waiting for conversion", [](RecordedVideoInfo& e) { e.setConvertStatus(ConvertStatus::Waiting); },
         processing + QStringLiteral("...")},
        {"converted", [](RecordedVideoInfo& e) { e.setConvertStatus(ConvertStatus::Converted); }, QStringLiteral("--")},
        {"conversion failed", [](RecordedVideoInfo& e) { e.setConvertStatus(ConvertStatus::Failed); },
         QStringLiteral("--")},
        {"upload starting", [](RecordedVideoInfo& e) { e.setIsUploading(true); }, uploading + QStringLiteral("...")},
        {"upload half way",
         [](RecordedVideoInfo& e) {
             e.setIsUploading(true);
             // Unlike the processing text, the upload text shows its percentage without a separate
             // flag; 0.5 becomes 50%.
             e.setUploadProgress(0.5);
         },
         uploading + QStringLiteral("... 50%")},
        {"recording beats uploading",
         [](RecordedVideoInfo& e) {
             // Both flags are on together, which pins the order in which getStatus tests them:
             // recording comes first.
             e.setIsUploading(true);
             e.setIsRecording(true);
         },
         text("Comm:Recording") + QStringLiteral("...")},
        {"uploaded", [](RecordedVideoInfo& e) { e.setUploadStatus(UploadStatus::Success); }, text("Upload:UploadSucc")},
        {"upload failed", [](RecordedVideoInfo& e) { e.setUploadStatus(UploadStatus::Failed); },
         text("Upload:UploadFailed")},
        {"sign-in refused", [](RecordedVideoInfo& e) { e.setUploadStatus(UploadStatus::SignInRefused); },
         text("Upload:UploadFailed")},
        {"the upload entity's result decides",
         [](RecordedVideoInfo& e) {
             e.setUploadStatus(UploadStatus::Failed);
             // The stored status says failed while the entity reports 0, and the success text is
             // expected, so an attached entity outranks the stored upload status.
             e.setUploadEntity(std::make_shared<ResultEntity>(0));
         },
         text("Upload:UploadSucc")},
        {"a failed upload entity",
         [](RecordedVideoInfo& e) { e.setUploadEntity(std::make_shared<ResultEntity>(-1001)); },
         text("Upload:UploadFailed")},
    };
    for (const Case& c : cases) {
        // A new entry per row keeps flags set by one case from leaking into the next.
        auto e = entry();
        ASSERT_TRUE(e);
        c.set(*e);
        EXPECT_EQ(e->getStatus(), c.status) << c.name;
    }
}

TEST_F(RecordedVideoInfoTest, ANewEntryNeedsSomethingAtItsPath)
{
    EXPECT_FALSE(RecordedVideoInfo::initWithFileName(QDir(testenv::home()).filePath(QStringLiteral("gone.mp4")), 1));
    EXPECT_FALSE(RecordedVideoInfo::initWithFileName(QString(), 1));
    EXPECT_TRUE(RecordedVideoInfo::initWithFileName(testenv::home(), 1)); // a folder is an entry

    auto e = entry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getTitle(), QStringLiteral("Screen Capture 3.mp4"));
    // The title is the bare file name, while getFileName keeps the full path.
    EXPECT_EQ(e->getFileName(), m_path);
    EXPECT_EQ(e->duration(), QStringLiteral("00:01:23"));
    EXPECT_EQ(e->seconds(), 83);
    EXPECT_EQ(e->size(), QStringLiteral("2.50 KB"));
    EXPECT_FALSE(e->dateAdded().isEmpty());
    EXPECT_EQ(e->convertStatus(), ConvertStatus::None);
    EXPECT_EQ(e->uploadStatus(), UploadStatus::None);
    EXPECT_FALSE(e->isProcessing());
    // Only a scheduled recording puts the machine to sleep afterwards.
    EXPECT_FALSE(e->isShutDownAfterProgressing());
}

TEST_F(RecordedVideoInfoTest, TitleDropsTheExtensionOnlyWhileConverting)
{
    auto e = entry();
    // Other code that shows or compares titles must allow for the change: the same entry reads
    // "Screen Capture 3" during conversion and regains ".mp4" once the status moves on.
    e->setConvertStatus(ConvertStatus::Converting);
    EXPECT_EQ(e->getTitle(), QStringLiteral("Screen Capture 3"));
    e->setConvertStatus(ConvertStatus::Converted);
    EXPECT_EQ(e->getTitle(), QStringLiteral("Screen Capture 3.mp4"));
}

TEST_F(RecordedVideoInfoTest, UpdatingFromAFolderKeepsTheFileFields)
{
    auto e = entry();
    // Only the time follows the call: 83 seconds become 59, while path and size stay those of the
    // file the entry was created with.
    e->updateFileName(testenv::home(), 59);
    EXPECT_EQ(e->seconds(), 59);
    EXPECT_EQ(e->duration(), QStringLiteral("00:00:59"));
    EXPECT_EQ(e->getFileName(), m_path);
    EXPECT_EQ(e->size(), QStringLiteral("2.50 KB"));
}

TEST_F(RecordedVideoInfoTest, StoredListKeepsSixFieldsAndNeverResumesAConversion)
{
    const qint32 stored[] = {-1, 0, 1, 2, 3, 4, 5};
    // Paired with stored by index: 0 and 1 both come back as 4, and the other values return
    // unchanged. A new status needs an entry in both arrays, and the counts of 7 below must grow
    // with them.
    const qint32 loaded[] = {-1, 4, 4, 2, 3, 4, 5};
    QVariantList list;
    for (qint32 status : stored) {
        auto e = entry();
        e->setConvertStatus(status);
        // These three fields are given non-default values on purpose, so that finding them at
        // their defaults after loading proves the archive leaves them out.
        e->setIsScheduleTask(true);
        e->setIsShutDownAfterProgressing(true);
        e->setConvertFormat(QStringLiteral("MOV"));
        const QVariantMap coder = e->encodeWithCoder();
        EXPECT_EQ(coder.size(), 7) << "six keys and the class"; // "$class" + six fields
        list.append(coder);
    }
    // The list makes a round trip through the settings store, so the values must survive its
    // storage format and not just encodeWithCoder.
    AppSettings::setRecordedFilesList(list);

    const QVariantList back = AppSettings::getRecordedFilesList();
    // Stops the test on a wrong count, since the loop indexes seven elements.
    ASSERT_EQ(back.size(), 7);
    for (int i = 0; i < 7; ++i) {
        auto e = RecordedVideoInfo::initWithCoder(back.at(i).toMap());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->convertStatus(), loaded[i]) << "stored " << stored[i];
        EXPECT_EQ(e->getFileName(), m_path);
        EXPECT_EQ(e->duration(), QStringLiteral("00:01:23"));
        // The duration survives as text, but the number of seconds is not archived, so 83 returns
        // as 0.
        EXPECT_EQ(e->seconds(), 0);
        EXPECT_EQ(e->size(), QStringLiteral("2.50 KB"));
        EXPECT_TRUE(e->createDate().has_value());
        EXPECT_FALSE(e->isScheduleTask());
        EXPECT_FALSE(e->isShutDownAfterProgressing());
        EXPECT_TRUE(e->convertFormat().isEmpty());
        EXPECT_EQ(e->uploadStatus(), UploadStatus::None);
    }
    // A map with nothing but the path gives no entry, even though the file exists.
    EXPECT_FALSE(RecordedVideoInfo::initWithCoder(QVariantMap{{QStringLiteral("_fileName"), m_path}}));
}

} // namespace
