// The camera recorder's session against the synthetic camera: device and
// quality changes, and what a start without a camera does.

#include "recording/ZTCameraRecorder.h"

#include "platform/camera/V4L2CameraCaptureSource.h"
#include "platform/DispatchQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Adds status reports and finish reports into one total, since the test using it only needs to
// know whether the recorder reported anything at all. The mutex lets a callback arrive on a
// different thread from the one that reads the total.
class Reports : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap&) override
    {
        std::lock_guard lock(mutex);
        ++count;
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString&) override
    {
        std::lock_guard lock(mutex);
        ++count;
    }
    int reports()
    {
        std::lock_guard lock(mutex);
        return count;
    }

private:
    std::mutex mutex;
    int count = 0;
};

std::shared_ptr<ZTCameraRecorder> syntheticRecorder()
{
    // Must come before init(), which returns null when it finds no camera. The variable stays set
    // for the process, so a later defaultCameraDevice() call finds the synthetic camera too.
    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
    return ZTCameraRecorder::init();
}

// Bounded wait until the feed has published more than `count` frames.
bool waitForFramesAfter(const ZTCameraRecorder& recorder, std::uint64_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The comparison is strict: with a count of 0 the first published frame ends the wait, with 12
    // it takes the 13th.
    while (recorder.previewFeed()->publishedFrameCount() <= count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(CameraRecorder, StartsWithTheDefaultCameraAtTheBestPreset)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(recorder->currentCameraDevice().has_value());
    EXPECT_EQ(recorder->currentCameraDevice()->localizedName, QStringLiteral("Reelwright Test Camera"));
    EXPECT_EQ(recorder->outputVideoQuality(), QString::fromLatin1(AVCaptureSessionPresetHigh));
    EXPECT_EQ(recorder->requestedFrameSize(), QSize(1280, 720));
    // Creating the recorder selects a camera and a preset but does not start the capture.
    EXPECT_FALSE(recorder->isCaptureRunning());
    EXPECT_FALSE(recorder->isRecording());
}

TEST(CameraRecorder, ThePreviewRunsWithTheSessionAndFollowsThePreset)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    // Set before the session starts, so that the first frame to arrive already has the low
    // preset's size.
    recorder->setOutputVideoQuality(QString::fromLatin1(AVCaptureSessionPresetLow));
    recorder->startCaptureRuning();
    ASSERT_TRUE(waitForFramesAfter(*recorder, 0));
    EXPECT_EQ(recorder->previewFeed()->latestFrame().size(), QSize(320, 240));
    EXPECT_FALSE(recorder->isRecording());

    recorder->setOutputVideoQuality(QString::fromLatin1(AVCaptureSessionPresetMedium));
    // Read after the preset change. A frame of the old size may still be on its way, so the wait
    // below asks for more than two further frames: if 10 were seen, it ends at 13.
    const std::uint64_t seen = recorder->previewFeed()->publishedFrameCount();
    ASSERT_TRUE(waitForFramesAfter(*recorder, seen + 2));
    EXPECT_EQ(recorder->previewFeed()->latestFrame().size(), QSize(640, 480));

    recorder->stopCaptureRuning();
    EXPECT_FALSE(recorder->isCaptureRunning());
}

TEST(CameraRecorder, PresetsAppliedTwiceOrUnsupportedChangeNothing)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    const QString medium = QString::fromLatin1(AVCaptureSessionPresetMedium);

    recorder->setOutputVideoQuality(medium);
    // Later checks compare against this value, so they don't depend on how many changes the setup
    // itself counted.
    const int afterFirst = recorder->configurationChangeCount();
    EXPECT_EQ(recorder->outputVideoQuality(), medium);
    EXPECT_EQ(recorder->requestedFrameSize(), QSize(640, 480));

    recorder->setOutputVideoQuality(medium);
    EXPECT_EQ(recorder->configurationChangeCount(), afterFirst);

    recorder->setOutputVideoQuality(QStringLiteral("AVCaptureSessionPreset3840x2160"));
    EXPECT_EQ(recorder->configurationChangeCount(), afterFirst);
    EXPECT_EQ(recorder->outputVideoQuality(), medium);

    // The unsupported one made the recorder forget what it applied last.
    recorder->setOutputVideoQuality(medium);
    // Counted although the quality reads medium before and after, so an unchanged
    // outputVideoQuality() does not mean that a call was skipped.
    EXPECT_EQ(recorder->configurationChangeCount(), afterFirst + 1);
    EXPECT_EQ(recorder->outputVideoQuality(), medium);
}

TEST(CameraRecorder, TheSameCameraAgainLeavesTheSessionAlone)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->startCaptureRuning();
    // Taken after the start, so that only changes made by setCameraDevice() can move it.
    const int before = recorder->configurationChangeCount();

    recorder->setCameraDevice(recorder->currentCameraDevice());
    EXPECT_EQ(recorder->configurationChangeCount(), before);
    EXPECT_TRUE(recorder->isCaptureRunning());
}

TEST(CameraRecorder, NoCameraRemovesTheInputAndRefusesToRecord)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    // Declared after the recorder and so destroyed before it, which is why the delegate is cleared
    // at the end of the test.
    Reports reports;
    recorder->setDelegate(&reports);
    recorder->startCaptureRuning();

    recorder->setCameraDevice(std::nullopt);
    EXPECT_FALSE(recorder->currentCameraDevice().has_value());
    EXPECT_FALSE(recorder->isCaptureRunning());

    platform::Error error;
    // A marker value: if it survives, startRecording() refused without filling in the error, so a
    // caller has to go by the returned false.
    error.domain = QStringLiteral("untouched");
    EXPECT_FALSE(recorder->startRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/never.mp4")), &error));
    EXPECT_EQ(error.domain, QStringLiteral("untouched"));
    recorder->stopRecording(); // nothing was started: nothing to report
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(reports.reports(), 0);

    // A camera chosen again comes back to the running session.
    recorder->setCameraDevice(platform::defaultCameraDevice());
    // No second startCaptureRuning() is needed: removing the camera halts the capture, but the
    // recorder still remembers that the session was started.
    EXPECT_TRUE(recorder->isCaptureRunning());
    recorder->setDelegate(nullptr);
}

TEST(CameraRecorder, AMissingDeviceNodeFailsCleanly)
{
    platform::CameraDevice missing;
    missing.uniqueID = QStringLiteral("/dev/video-not-here");
    missing.localizedName = QStringLiteral("Gone");
    EXPECT_FALSE(platform::cameraDeviceIsAvailable(missing));

    // create() hands back a source even for a missing node; the failure shows only in start(),
    // through its result and the error.
    auto source = platform::CameraCaptureSource::create(missing);
    platform::SerialQueue queue(QStringLiteral("test.camera"));
    platform::Error error;
    EXPECT_FALSE(source->start(queue, [](const platform::SampleBuffer&) {}, &error));
    EXPECT_FALSE(source->isRunning());
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // Stopping a source whose start failed has to be harmless.
    source->stop();

    // A recorder told to use it is left without a camera.
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->setCameraDevice(missing);
    // The recorder began with the synthetic camera, so an empty value shows that an unavailable
    // device replaces the earlier choice instead of being ignored.
    EXPECT_FALSE(recorder->currentCameraDevice().has_value());
}
