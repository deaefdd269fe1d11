// Whole recordings through the coordinator on the test desktop: one 4-second
// full-display recording per audio source, the system-sound routing (default
// output switched to the virtual device and given back with its volume, the
// user still hearing what plays), the microphone-track merge, and the one
// restart after a writer error (into a new file; both files kept).

#include "platform/NotificationCenter.h"
#include "recording/RecordManager.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTCameraRecorder.h"
#include "recording/ZTScreenRecorder.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/PulseTools.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using pulsetools::kVirtualDevice;
using pulsetools::pactl;
using pulsetools::VirtualDevice;
const QString& kVirtual = kVirtualDevice;

int sinkVolumePercent(const QString& sink)
{
    return pulsetools::sinkVolume(sink);
}

struct Finish {
    QUrl url;
    double duration = 0;
    std::optional<platform::Error> error;
};

class Delegate : public RecorderManagerDelegate {
public:
    void RecorderManagerUpdateRecordingStatus(RecordManager*, const QString&, qint64 status,
                                              const QVariantMap&) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    }
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl& url, double duration, bool,
                                                        const platform::Error* error) override
    {
        std::lock_guard lock(mutex);
        finishes.push_back({url, duration, error ? std::optional(*error) : std::nullopt});
    }
    std::size_t finishCount()
    {
        std::lock_guard lock(mutex);
        return finishes.size();
    }
    std::mutex mutex; // guards the lists
    std::vector<qint64> statuses;
    std::vector<Finish> finishes;
};

// The distinct states posted, in order.
class StateLog {
public:
    StateLog()
        : m_observer(QString::fromLatin1(kUpdateRecordingStateNotification), [this](const platform::Notification& n) {
            const qint64 state = n.userInfo.value(QString::fromLatin1(kRecordStateKey)).toLongLong();
            std::lock_guard lock(m_mutex);
            if (m_states.empty() || m_states.back() != state)
                m_states.push_back(state);
        })
    {
    }
    std::vector<qint64> states()
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }

private:
    std::mutex m_mutex; // guards m_states
    std::vector<qint64> m_states;
    platform::ScopedObserver m_observer;
};

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool spinUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

QString makeTone(const QString& folder, double seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tone440.wav"));
    mediaprobe::run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                     // lavfi's sine has amplitude 1/8: make it 0.5
                     QStringLiteral("-af"), QStringLiteral("volume=4"), QStringLiteral("-ac"), QStringLiteral("2"),
                     path});
    return path;
}

double toneIn(const mediaprobe::Samples& samples, double frequency)
{
    if (samples.frameCount() == 0)
        return 0.0;
    return mediaprobe::toneAmplitude(samples.data, samples.channels, 0, samples.sampleRate, frequency);
}

class RecordManagerDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setFPSName(QStringLiteral("30"));
        folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
        manager = std::make_unique<RecordManager>();
        manager->setDelegate(&delegate);
    }
    void TearDown() override
    {
        manager.reset();
        spinFor(50);
    }

    // Records the whole primary display for `seconds`, then waits for the report.
    QString record(const QString& name, int milliseconds, const std::function<void()>& during = {})
    {
        const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(name));
        const std::size_t before = delegate.finishCount();
        platform::Error error;
        EXPECT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true, &error))
            << error.localizedDescription().toStdString();
        if (during)
            during();
        spinFor(milliseconds);
        manager->stopRecord();
        EXPECT_TRUE(spinUntil([&] { return delegate.finishCount() > before; }));
        return url.toLocalFile();
    }

    testenv::DesktopLock lock{QStringLiteral("sound")};
    QString folder;
    Delegate delegate;
    std::unique_ptr<RecordManager> manager;
};

TEST_F(RecordManagerDesktopTest, EachAudioSourceGivesOnePlayableFileWithItsStreams)
{
    VirtualDevice virtualDevice;
    struct Case {
        qint64 source;
        int audioStreams;
        std::vector<qint64> states;
    };
    const Case cases[] = {
        {0, 0, {1, 3}},
        {1, 1, {1, 3}},
        {2, 1, {1, 3}},
        {3, 1, {1, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        AppSettings::setSelectedAudioDevice(c.source);
        StateLog states;
        const QString path = record(QStringLiteral("source%1.mp4").arg(c.source), 4000);
        EXPECT_EQ(states.states(), c.states);
        EXPECT_EQ(manager->currentRecordingState(), RecordingState::Stopped);

        const auto info = mediaprobe::probe(path);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        ASSERT_EQ(info.streamsOfType(QStringLiteral("video")).size(), 1);
        EXPECT_EQ(info.streamsOfType(QStringLiteral("video"))[0].codecName, QStringLiteral("h264"));
        EXPECT_EQ(info.streamsOfType(QStringLiteral("audio")).size(), c.audioStreams);
        for (const auto& audio : info.streamsOfType(QStringLiteral("audio")))
            EXPECT_EQ(audio.codecName, QStringLiteral("aac"));
        // The recorder's own timing is checked elsewhere; here: about the time recorded.
        EXPECT_GT(info.duration, 2.0);
        EXPECT_LT(info.duration, 5.0);
        // The microphone track is merged in and gone; nothing else is left beside it.
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("source%1.m4a").arg(c.source))));
        if (c.source == 3) {
            const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
            EXPECT_GT(toneIn(samples, 1000.0), 0.05) << "the microphone's sine is in the merged sound";
            std::lock_guard lock(delegate.mutex);
            EXPECT_NE(std::find(delegate.statuses.begin(), delegate.statuses.end(), RecorderStatus::MergeDone),
                      delegate.statuses.end());
        }
        std::lock_guard lock(delegate.mutex);
        ASSERT_FALSE(delegate.finishes.empty());
        EXPECT_FALSE(delegate.finishes.back().error);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
}

TEST_F(RecordManagerDesktopTest, SystemSoundIsRecordedAndStillHeardAndTheOutputComesBack)
{
    VirtualDevice virtualDevice;
    AppSettings::setSelectedAudioDevice(1);
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("70%")});
    const QString tone = makeTone(folder, 2.5);
    ASSERT_TRUE(QFileInfo::exists(tone));

    QString defaultDuring;
    QProcess listener;
    QProcess player;
    const QString path = record(QStringLiteral("system.mp4"), 4000, [&] {
        defaultDuring = pactl({QStringLiteral("get-default-sink")});
        listener.start(QStringLiteral("parec"),
                       {QStringLiteral("-d"), QStringLiteral("Speakers.monitor"), QStringLiteral("--raw"),
                        QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=2")});
        listener.waitForStarted();
        spinFor(300);
        player.start(QStringLiteral("paplay"), {tone}); // to the default output
    });
    player.waitForFinished(10000);
    listener.terminate();
    listener.waitForFinished(5000);
    QFile::remove(tone);

    EXPECT_EQ(defaultDuring, kVirtual);
    EXPECT_EQ(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("Speakers"));
    EXPECT_EQ(sinkVolumePercent(QStringLiteral("Speakers")), 70);

    // What the user heard while recording.
    const QByteArray heard = listener.readAllStandardOutput();
    std::vector<float> heardSamples(heard.size() / sizeof(float));
    std::memcpy(heardSamples.data(), heard.constData(), heardSamples.size() * sizeof(float));
    EXPECT_GT(mediaprobe::toneAmplitude(heardSamples, 2, 0, 48000, 440.0), 0.05);

    // What the file holds.
    const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
    EXPECT_GT(toneIn(samples, 440.0), 0.05);
    EXPECT_LT(toneIn(samples, 1000.0), 0.02) << "the microphone is not in a system-sound recording";
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("100%")});
}

TEST_F(RecordManagerDesktopTest, AStartThatFailsBeforeRoutingLeavesTheOutputAlone)
{
    VirtualDevice virtualDevice;
    AppSettings::setSelectedAudioDevice(1);
    // What an earlier recording saved, while the user has changed things since.
    AppSettings::setRecordingOutputDeviceName(QStringLiteral("Speakers"));
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("70%")});

    platform::Error error;
    const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("missing/x.mp4")));
    EXPECT_FALSE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true, &error));
    EXPECT_EQ(error.code, RecordManagerErrorCode::FolderNotWritable);
    manager->stopRecord();
    EXPECT_EQ(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("Speakers"));
    EXPECT_EQ(sinkVolumePercent(QStringLiteral("Speakers")), 70);
    pactl({QStringLiteral("set-sink-volume"), QStringLiteral("Speakers"), QStringLiteral("100%")});
}

TEST_F(RecordManagerDesktopTest, AWriterErrorKeepsTheFileRestartsOnceIntoANewOneThenEndsWithAnError)
{
    AppSettings::setSelectedAudioDevice(0);
    std::vector<std::shared_ptr<ZTAVRecorder>> handedOut;
    manager = std::make_unique<RecordManager>(RecordManager::RecorderSource{
        [&]() -> std::shared_ptr<ZTAVRecorder> {
            auto recorder = std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getScreenRecorder());
            handedOut.push_back(recorder);
            return recorder;
        },
        [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
        [](ZTAVRecorder* recorder) { RecorderRelease(recorder); }});
    manager->setDelegate(&delegate);

    const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("broken.mp4")));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 1920, 1080), true));
    spinFor(1000);
    const QVariantMap failure{{QString::fromLatin1(kAVRecorderErrorDomainKey),
                               QString::fromLatin1(kAVRecorderErrorWriteBufferDataFailed)}};
    // The writer's error, as the recorder reports it.
    manager->AVRecorderUpdateRecorderStatus(handedOut.back().get(), RecorderStatus::WriterError, failure);
    ASSERT_TRUE(spinUntil([&] { return handedOut.size() == 2; }));
    EXPECT_TRUE(spinUntil([&] { return manager->isRecroding(); }, 10000));
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Recording);
    const QUrl restarted = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("broken(1).mp4")));
    EXPECT_EQ(manager->outputURL(), restarted);
    // What the first recorder wrote is kept and reported while the recording goes on.
    ASSERT_TRUE(spinUntil([&] { return delegate.finishCount() == 1; }));
    EXPECT_TRUE(manager->isRecroding());
    spinFor(1500);

    manager->AVRecorderUpdateRecorderStatus(handedOut.back().get(), RecorderStatus::WriterError, failure);
    ASSERT_TRUE(spinUntil([&] { return delegate.finishCount() == 2; }));
    spinFor(1000); // the stopped recorders' late reports change nothing
    EXPECT_EQ(handedOut.size(), 2u);
    EXPECT_EQ(delegate.finishCount(), 2u);
    {
        std::lock_guard lock(delegate.mutex);
        EXPECT_EQ(delegate.finishes[0].url, url);
        EXPECT_EQ(delegate.finishes[1].url, restarted);
        for (const Finish& finish : delegate.finishes) {
            ASSERT_TRUE(finish.error);
            EXPECT_EQ(finish.error->code, RecordManagerErrorCode::WriterFailed);
        }
        EXPECT_EQ(std::count(delegate.statuses.begin(), delegate.statuses.end(), RecorderStatus::WriterError), 0);
    }
    for (const QUrl& file : {url, restarted}) {
        const auto probe = mediaprobe::probe(file.toLocalFile());
        ASSERT_TRUE(probe.ok) << file.toLocalFile().toStdString() << ": " << probe.error.toStdString();
        EXPECT_GT(probe.duration, 0.5);
        EXPECT_EQ(mediaprobe::countTopLevelBoxes(file.toLocalFile(), QStringLiteral("moov")), 1);
    }
    EXPECT_FALSE(manager->isRecroding());

    // The recording after it works.
    const QString path = record(QStringLiteral("after.mp4"), 2000);
    const auto info = mediaprobe::probe(path);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.streamsOfType(QStringLiteral("video")).size(), 1);
    std::lock_guard lock(delegate.mutex);
    EXPECT_FALSE(delegate.finishes.back().error);
}

} // namespace
