// A recording killed outright: a 1080p30 screen recording with sound, in a
// process of its own, gets SIGKILL after 10 s. The file it leaves must play
// as it stands and hold at least the first 8 s; `reelwright --recover` then
// makes it a regular MPEG-4 whose picture and sound last as long as each other.
#include "platform/Displays.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTScreenRecorder.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/ToneSink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>

namespace {

constexpr const char* kChildFile = "REELWRIGHT_CRASH_CHILD_FILE";
constexpr const char* kChildSource = "REELWRIGHT_CRASH_CHILD_SOURCE";

bool spinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return condition();
}

class StartReport : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap&) override
    {
        if (status == statusCode(RecorderStatus::Started))
            started.store(true);
    }
    std::atomic<bool> started{false};
};

// The recording process: runs only when the killing test starts it, records
// the primary display with the given sound source until it is killed.
TEST(CrashSafeChild, RecordsUntilKilled)
{
    const QString path = qEnvironmentVariable(kChildFile);
    if (path.isEmpty())
        GTEST_SKIP() << "started by CrashSafeRecording only";
    const auto displays = platform::Displays::activeDisplays();
    ASSERT_FALSE(displays.isEmpty());
    StartReport report;
    ZTScreenRecorder recorder;
    recorder.setDelegate(&report);
    recorder.setScreenDisplayId(displays.first().displayId);
    recorder.setRecordScreenFrame(displays.first().frame);
    recorder.setRecordRect(QRectF(0, 0, displays.first().frame.width(), displays.first().frame.height()));
    recorder.setOutputFrameRate(30);
    recorder.setCapturesCursor(true);
    const QString source = qEnvironmentVariable(kChildSource);
    recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{{source, source}});
    ASSERT_TRUE(recorder.startRecording(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(spinUntil([&] { return report.started.load(); }, 20000));
    testfiles::writeFile(path + QStringLiteral(".started"), "");
    spinUntil([] { return false; }, 120000); // until the kill
}

class CrashSafeRecording : public ::testing::TestWithParam<int> {};

TEST_P(CrashSafeRecording, AKilledRecordingPlaysAndIsRecoveredWhole)
{
    const testenv::ToneSink tone(QStringLiteral("CrashTone%1").arg(GetParam()));
    ASSERT_TRUE(tone.ok());
    const QString path = QDir(testenv::home()).filePath(QStringLiteral("Screen Capture %1.mp4").arg(GetParam()));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFile), path);
    environment.insert(QString::fromLatin1(kChildSource), tone.source());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashSafeChild.RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(path + QStringLiteral(".started")); }, 30000))
        << "the recording did not start";
    QThread::msleep(10000);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    // As the kill left it: it plays, from the start to its end.
    const mediaprobe::ProbeResult standing = mediaprobe::probe(path);
    ASSERT_TRUE(standing.ok) << standing.error.toStdString();
    // All but the last fragment (two seconds) and the start.
    EXPECT_GE(standing.duration, 7.5);
    EXPECT_EQ(mediaprobe::decodeErrors(path).toStdString(), "");

    // Recovered: a regular MPEG-4, picture and sound as long as each other.
    QString errors;
    const QByteArray out = mediaprobe::run(QStringLiteral(REELWRIGHT_BINARY_DIR "/reelwright"),
                                           {QStringLiteral("--recover"), path}, 60000, &errors);
    ASSERT_FALSE(out.isNull()) << errors.toStdString();
    EXPECT_TRUE(out.contains("recovered")) << out.toStdString();
    const QStringList boxes = mediaprobe::topLevelBoxes(path);
    EXPECT_EQ(boxes.count(QStringLiteral("moov")), 1) << boxes.join(',').toStdString();
    EXPECT_EQ(boxes.count(QStringLiteral("moof")), 0);
    const mediaprobe::ProbeResult recovered = mediaprobe::probe(path);
    ASSERT_TRUE(recovered.ok) << recovered.error.toStdString();
    const auto video = recovered.streamsOfType(QStringLiteral("video"));
    const auto audio = recovered.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(video.size(), 1);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(video.first().width, 1920);
    EXPECT_EQ(video.first().height, 1080);
    EXPECT_GE(video.first().duration, 7.5);
    // The sound as long as the picture, or longer by what the encoder still
    // held at the kill: a still screen's picture waits in it up to a second
    // (until it knows how long the picture stood), its sound does not.
    EXPECT_GE(audio.first().duration, video.first().duration - 0.1);
    EXPECT_LE(audio.first().duration, video.first().duration + 1.1);
    EXPECT_EQ(mediaprobe::decodeErrors(path).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(TenKills, CrashSafeRecording, ::testing::Range(1, 11));

} // namespace
