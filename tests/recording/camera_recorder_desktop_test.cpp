// The camera recorder with the synthetic camera and the test desktop's sound
// server (its source "Mic" plays a 1000 Hz sine): the preview, recordings
// with and without sound, and a machine without a camera.

#include "recording/ZTCameraRecorder.h"

#include "platform/media/AudioCaptureDevice.h"
#include "recording/CameraPreviewView.h"
#include "recording/ZTAVRecorderKit.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/RecorderReports.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using CameraReports = testreports::RecorderReports;

std::shared_ptr<ZTCameraRecorder> syntheticRecorder()
{
    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
    return ZTCameraRecorder::init();
}

// Runs the main thread's events for about `ms` milliseconds.
void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Runs events until `done` answers true; false after 15 s.
template <typename Predicate> bool runEventsUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 15000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

platform::AudioCaptureDevice micDevice()
{
    for (const auto& device : platform::audioCaptureDevices())
        if (device.uniqueID == QLatin1String("Mic"))
            return device;
    return {QStringLiteral("Mic"), QStringLiteral("Mic")};
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 150 && qRed(c) < 60 && qGreen(c) < 60;
}
bool isYellow(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) < 60;
}

} // namespace

TEST(CameraRecorderDesktop, ThePreviewShowsTheCameraMirroredWhileNotRecording)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);

    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the window shows
    QWidget window;
    window.resize(320, 240);
    std::unique_ptr<QWidget> preview(recorder->getVideoPreviewLayerWithCameraRect(QRectF(0, 0, 320, 240)));
    auto* view = dynamic_cast<CameraPreviewView*>(preview.get());
    ASSERT_NE(view, nullptr);
    view->setParent(&window);
    window.show();

    recorder->startCaptureRuning();
    ASSERT_TRUE(runEventsUntil([&] { return view->receivedFrameCount() >= 3; }));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(view->currentFrame().size(), QSize(1280, 720));

    // The synthetic picture has its yellow bar near the left and its blue bar
    // near the right; mirrored, the view shows them the other way round.
    const QImage shown = view->grab().toImage();
    bool mirrored = false;
    for (int y : {20, 60, 180, 230})
        mirrored = mirrored || (isBlue(shown.pixel(5, y)) && isYellow(shown.pixel(314, y)));
    EXPECT_TRUE(mirrored);
    // Recorded frames are not mirrored: the frame itself has yellow on the left.
    const QImage frame = view->currentFrame();
    EXPECT_TRUE(isYellow(frame.pixel(200, 10)) || isYellow(frame.pixel(200, 700)));

    // It keeps its margins when the parent grows.
    window.resize(640, 480);
    runEventsUntil([&] { return view->size() == QSize(640, 480); });
    EXPECT_EQ(view->size(), QSize(640, 480));

    recorder->stopCaptureRuning();
}

TEST(CameraRecorderDesktop, RecordsTheCameraWithSoundThenAgainWithout)
{
    const auto recorder = syntheticRecorder();
    ASSERT_NE(recorder, nullptr);
    CameraReports reports;
    recorder->setDelegate(&reports);
    recorder->setOutputVideoQuality(QString::fromLatin1(AVCaptureSessionPresetMedium));
    recorder->startCaptureRuning();

    // With sound from "Mic", about 4 s.
    const QString withSound = QDir(testenv::home()).filePath(QStringLiteral("camera-sound.mp4"));
    recorder->setInputAudioDevices(QList<platform::AudioCaptureDevice>{micDevice()});
    recorder->setIsShowAudioLevel(true);
    ASSERT_TRUE(recorder->startRecording(QUrl::fromLocalFile(withSound)));
    ASSERT_TRUE(reports.waitFor(QStringLiteral("status 2"))) << reports.events().join(", ").toStdString();
    runEventsFor(2000);
    EXPECT_TRUE(recorder->isRecording());
    // Frames of another size from here on do not change the recording's size.
    recorder->setOutputVideoQuality(QString::fromLatin1(AVCaptureSessionPresetHigh));
    runEventsFor(2000);
    EXPECT_EQ(recorder->cameraVideoSize(), QSizeF(640, 480));
    recorder->setIsShowAudioLevel(false);
    recorder->stopRecording();
    ASSERT_TRUE(reports.waitFor(QStringLiteral("finish ") + withSound)) << reports.events().join(", ").toStdString();
    EXPECT_FALSE(reports.events().contains(QStringLiteral("status 0")));
    EXPECT_TRUE(reports.events().contains(QStringLiteral("status 4")));
    // The sine is loud: the level meter heard it.
    const auto levels = reports.levels();
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 1.0f);

    const auto probed = mediaprobe::probe(withSound);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    const auto video = probed.streamsOfType(QStringLiteral("video"));
    const auto audio = probed.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video[0].codecName, QStringLiteral("h264"));
    EXPECT_EQ(video[0].width, 640);
    EXPECT_EQ(video[0].height, 480);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0].codecName, QStringLiteral("aac"));
    EXPECT_GT(audio[0].sampleRate, 0);
    EXPECT_GT(probed.duration, 2.5);
    EXPECT_LT(probed.duration, 8.0);
    // The picture is the camera's, not mirrored: yellow near the left edge.
    const auto picture = mediaprobe::decodePicture(withSound, 1.0, 640, 480);
    ASSERT_FALSE(picture.isNull());
    const auto left = picture.pixel(100, 10);
    EXPECT_GT(left[0], 150);
    EXPECT_GT(left[1], 150);
    EXPECT_LT(left[2], 80);

    // The preview went on; a new start records into a new file, now without
    // sound and at the size the high preset gives.
    const std::uint64_t previewed = recorder->previewFeed()->publishedFrameCount();
    reports.clear();
    const QString silent = QDir(testenv::home()).filePath(QStringLiteral("camera-silent.mp4"));
    recorder->setInputAudioDevices(std::nullopt);
    ASSERT_TRUE(recorder->startRecording(QUrl::fromLocalFile(silent)));
    ASSERT_TRUE(reports.waitFor(QStringLiteral("status 2"))) << reports.events().join(", ").toStdString();
    runEventsFor(1500);
    recorder->stopRecording();
    ASSERT_TRUE(reports.waitFor(QStringLiteral("finish ") + silent));
    EXPECT_GT(recorder->previewFeed()->publishedFrameCount(), previewed);
    EXPECT_TRUE(recorder->isCaptureRunning());

    const auto second = mediaprobe::probe(silent);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    ASSERT_EQ(second.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_EQ(second.streamsOfType(QStringLiteral("video"))[0].width, 1280);
    EXPECT_EQ(second.streamsOfType(QStringLiteral("video"))[0].height, 720);
    EXPECT_TRUE(second.streamsOfType(QStringLiteral("audio")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(withSound)); // the first file is untouched

    recorder->stopCaptureRuning();
    recorder->setDelegate(nullptr);
}

TEST(CameraRecorderDesktop, WithoutACameraNothingIsOfferedAndNothingStarts)
{
    qunsetenv(platform::kSyntheticCameraEnvironmentVariable);
    if (!platform::v4l2CameraDevices().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(ZTAVRecorderKit::usableCameraDevices().isEmpty());
    EXPECT_EQ(ZTAVRecorderKit::getCameraRecorder(), nullptr);
    EXPECT_EQ(ZTCameraRecorder::init(), nullptr);
}
