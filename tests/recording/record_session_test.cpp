// The record of one recording: what it holds before anyone fills it, and that
// it holds its recorders strongly and lets them go with itself.

#include "recording/RecordSession.h"

#include "recording/RecordManager.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAudioRecorder.h"
#include "shared/AppSettings.h"

#include <QUuid>

#include <gtest/gtest.h>

// Pins down the values a start can rely on when it leaves a field unset.
TEST(RecordSession, AnUnfilledRecordHasTheCreationValues)
{
    // Set before the record is made, because the quality name is taken from the settings at
    // construction.
    AppSettings::setQualityName(QStringLiteral("Medium"));
    const RecordSession session;

    EXPECT_EQ(session.recordType(), 0);
    EXPECT_EQ(session.recordRegion(), QRectF(0, 0, 0, 0));
    EXPECT_FALSE(session.recordScreenInfo().has_value());
    EXPECT_TRUE(session.recordFileURL().isEmpty());
    EXPECT_EQ(session.recordQualityName(), QStringLiteral("Medium"));
    EXPECT_EQ(session.recordAudioDevice(), 1);
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.0);
    EXPECT_EQ(session.videoFrameRate(), 30);
    EXPECT_TRUE(session.captureCursor());
    EXPECT_TRUE(session.showAudioLevel());
    EXPECT_TRUE(session.openFileAfterFinish());
    EXPECT_EQ(session.mainRecorder(), nullptr);
    EXPECT_EQ(session.appendAudioRecorder(), nullptr);
    // Null rather than just empty: a QString is null only if no text was ever given to it.
    EXPECT_TRUE(session.cameraName().isNull());
}

TEST(RecordSession, EveryRecordGetsItsOwnUuid)
{
    const RecordSession first;
    const RecordSession second;
    // fromString() gives a null UUID for text it cannot parse, so this checks the form of the id
    // as well as its presence.
    EXPECT_FALSE(QUuid::fromString(first.sessionId()).isNull()) << first.sessionId().toStdString();
    EXPECT_FALSE(QUuid::fromString(second.sessionId()).isNull());
    EXPECT_NE(first.sessionId(), second.sessionId());
}

// Records built as the coordinator builds them at a start: from the settings
// of that moment, untouched by the changes that come later.
TEST(RecordSession, LaterSettingChangesDoNotReachAFilledRecord)
{
    // Both sources give no recorder, which is enough here: the records are only built and no
    // recording is started.
    RecordManager manager(RecordManager::RecorderSource{[] { return nullptr; }, [] { return nullptr; }, {}});
    AppSettings::setQualityName(QStringLiteral("High"));
    // The setting is text, while the record holds the number 25.
    AppSettings::setFPSName(QStringLiteral("25"));
    AppSettings::setSelectedAudioDevice(2);
    AppSettings::setBoolCaptureMouseCursor(false);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/Screen Capture 1.mp4"));
    const auto region = manager.initRecordSessionWithRegionRecord(url, QRectF(10, 20, 300, 200), true);
    const auto camera = manager.initRecordSessionWithCamera(url);

    // Every setting used above now gets a different value, so a record that read the settings late
    // would show Low, 60 or 0.
    AppSettings::setQualityName(QStringLiteral("Low"));
    AppSettings::setFPSName(QStringLiteral("60"));
    AppSettings::setSelectedAudioDevice(0);
    AppSettings::setBoolCaptureMouseCursor(true);

    for (const auto& session : {region, camera}) {
        EXPECT_EQ(session->recordQualityName(), QStringLiteral("High"));
        EXPECT_EQ(session->videoFrameRate(), 25);
        EXPECT_EQ(session->recordAudioDevice(), 2);
        EXPECT_EQ(session->recordFileURL(), url);
    }
    // The true passed as the last argument makes this type 2.
    EXPECT_EQ(region->recordType(), 2);
    EXPECT_EQ(region->recordRegion(), QRectF(10, 20, 300, 200));
    EXPECT_FALSE(region->captureCursor());
    EXPECT_EQ(camera->recordType(), 3);
    EXPECT_TRUE(camera->captureCursor()); // left as made: a camera records no cursor
}

// The two records are filled separately, and each is also checked for the fields that belong to
// the other kind, which have to stay unset.
TEST(RecordSession, CameraAndRegionRecordsKeepWhatTheyAreGiven)
{
    RecordSession camera;
    camera.setRecordType(3);
    camera.setCameraName(QStringLiteral("Reelwright Test Camera"));
    EXPECT_EQ(camera.recordRegion(), QRectF());
    EXPECT_FALSE(camera.recordScreenInfo().has_value());
    EXPECT_EQ(camera.cameraName(), QStringLiteral("Reelwright Test Camera"));

    RecordSession region;
    const ScreenInfo screen(QStringLiteral("DUMMY0"), QRectF(0, 0, 1920, 1080), 7, 1.0);
    region.setRecordType(1);
    // The half point shows that the region is kept as given and not rounded to whole pixels.
    region.setRecordRegion(QRectF(10.5, 20, 300, 200));
    region.setRecordScreenInfo(screen);
    region.setOpenFileAfterFinish(false);
    EXPECT_EQ(region.recordRegion(), QRectF(10.5, 20, 300, 200));
    ASSERT_TRUE(region.recordScreenInfo().has_value());
    EXPECT_EQ(*region.recordScreenInfo(), screen);
    EXPECT_TRUE(region.cameraName().isNull());
    EXPECT_FALSE(region.openFileAfterFinish());
}

// The record has to be an owner: once the test drops its own pointers, nothing else keeps the
// recorders alive.
TEST(RecordSession, HoldsItsRecordersStronglyAndReleasesThemWithItself)
{
    auto main = std::make_shared<ZTAVRecorder>();
    auto microphone = std::make_shared<ZTAudioRecorder>();
    // Weak pointers watch the recorders without owning them, so expired() tells whether the record
    // was the last owner.
    const std::weak_ptr<ZTAVRecorder> weakMain = main;
    const std::weak_ptr<ZTAudioRecorder> weakMicrophone = microphone;
    {
        RecordSession session;
        session.setMainRecorder(main);
        session.setAppendAudioRecorder(microphone);
        main.reset();
        microphone.reset();
        EXPECT_FALSE(weakMain.expired());
        EXPECT_FALSE(weakMicrophone.expired());
        // lock() owns the recorder only for this line, so it does not disturb the check after the
        // replacement.
        EXPECT_EQ(session.mainRecorder(), weakMain.lock());

        // Replacing a recorder lets the old one go; nothing is copied.
        auto replacement = std::make_shared<ZTAVRecorder>();
        session.setMainRecorder(replacement);
        // The old recorder goes as soon as the new one is set, not when the record ends.
        EXPECT_TRUE(weakMain.expired());
        EXPECT_EQ(session.mainRecorder().get(), replacement.get());
    }
    // The microphone recorder was never replaced, so it is the end of the record in the block
    // above that released it.
    EXPECT_TRUE(weakMicrophone.expired());
}
