// A sound server that restarts during a recording with system sound (a crash,
// an update, `systemctl --user restart`): the routing is made again as at the
// start, once the server's own configuration has brought the virtual device
// back, so what plays afterwards is recorded; the stop gives the output back;
// and where the device does not come back the user is told.
//
// Against a PulseAudio of the test's own (its configuration brings back what a
// user's installed one would), whatever server the test desktop runs, so
// restarting it disturbs no other test. The program reaches it through
// PULSE_SERVER, set before its first connection.
#include "platform/support/PrivatePulseServer.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

const QString kVirtual = QStringLiteral("Brindleway_AudioDevice");
const QString kVirtualDeviceLine = QStringLiteral(
    "load-module module-null-sink sink_name=Brindleway_AudioDevice sink_properties=device.description=Brindleway_AudioDevice");

class Delegate : public RecorderManagerDelegate {
public:
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl&, double, bool,
                                                        const platform::Error*) override
    {
        std::lock_guard lock(mutex);
        ++finishes;
    }
    void RecorderManagerSystemSoundLost(RecordManager*, const platform::Error& error) override
    {
        std::lock_guard lock(mutex);
        lost.push_back(error.code);
    }
    int finishCount()
    {
        std::lock_guard lock(mutex);
        return finishes;
    }
    std::vector<qint64> lostCodes()
    {
        std::lock_guard lock(mutex);
        return lost;
    }

private:
    std::mutex mutex; // guards finishes and lost
    int finishes = 0;
    std::vector<qint64> lost;
};

// What a program plays to the server's default output: a 440 Hz tone, as
// long as the connection lasts (a server restart ends it, as it ends every
// program's stream).
class Player {
public:
    explicit Player(const QString& server)
    {
        m_tone.open();
        std::vector<float> samples(48000 * 20);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
        m_tone.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        m_tone.flush();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        m_process.setProcessEnvironment(env);
        m_process.setStandardInputFile(m_tone.fileName());
        m_process.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                                  QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
        m_process.waitForStarted(5000);
    }
    ~Player()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QTemporaryFile m_tone;
    QProcess m_process;
};

class SoundServerRestart : public ::testing::Test {
protected:
    explicit SoundServerRestart(const QString& configuration = kVirtualDeviceLine)
        : server(configuration)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        qputenv("PULSE_SERVER", server.address().toUtf8());
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setFPSName(QStringLiteral("30"));
        AppSettings::setSelectedAudioDevice(1);
        manager.setDelegate(&delegate);
    }
    void TearDown() override { qunsetenv("PULSE_SERVER"); }

    QString pactl(const QStringList& arguments) const
    {
        return QString::fromUtf8(
                   mediaprobe::run(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), server.address()} + arguments))
            .trimmed();
    }
    QString defaultSink() const { return pactl({QStringLiteral("get-default-sink")}); }
    bool playsThrough() const
    {
        return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .contains(QStringLiteral("module-loopback"));
    }

    // The server goes away for a second, as a restart takes it, and comes back.
    void restartServer()
    {
        server.stop();
        testenv::spinFor(1000);
        ASSERT_TRUE(server.start());
    }

    testenv::PrivatePulseServer server;
    Delegate delegate;
    RecordManager manager;
    QString path = QDir(testenv::home()).filePath(QStringLiteral("restart.mp4"));
};

} // namespace

TEST_F(SoundServerRestart, TheSystemSoundIsRoutedAgainAndGivenBackAtTheStop)
{
    ASSERT_TRUE(manager.startRegionRecord(QUrl::fromLocalFile(path), QRectF(0, 0, 320, 240), false));
    ASSERT_EQ(defaultSink(), kVirtual);
    {
        Player before(server.address());
        testenv::spinFor(1500);
        restartServer();
    }
    // As at the start: the virtual device the default output, played through.
    EXPECT_TRUE(testenv::spinUntil([&] { return defaultSink() == kVirtual && playsThrough(); }, 10000))
        << "default output " << defaultSink().toStdString();
    // What programs play after the restart is recorded.
    Player after(server.address());
    testenv::spinFor(3000);
    manager.stopRecord();
    ASSERT_TRUE(testenv::spinUntil([&] { return delegate.finishCount() == 1; }, 30000));
    EXPECT_EQ(defaultSink(), QStringLiteral("Private")) << "the output was not given back";
    EXPECT_FALSE(playsThrough());
    EXPECT_TRUE(delegate.lostCodes().empty());

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto audio = probe.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1);
    const mediaprobe::Samples samples = mediaprobe::decodeAudio(path, audio[0].sampleRate, 1);
    const int rate = audio[0].sampleRate;
    ASSERT_GT(samples.frameCount(), rate * 4);
    // The last two seconds: after the restart.
    const std::vector<float> end(samples.data.end() - rate * 2, samples.data.end());
    EXPECT_GT(mediaprobe::toneAmplitude(end, 1, 0, rate, 440.0), 0.1) << "silent after the restart";
}

namespace {

// Its configuration does not bring the virtual device back.
class SoundServerRestartWithoutTheDevice : public SoundServerRestart {
protected:
    SoundServerRestartWithoutTheDevice()
        : SoundServerRestart(QString())
    {
    }
};

} // namespace

TEST_F(SoundServerRestartWithoutTheDevice, TheUserIsToldThatTheSystemSoundIsLost)
{
    pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + kVirtual,
           QStringLiteral("sink_properties=device.description=") + kVirtual});
    ASSERT_TRUE(manager.startRegionRecord(QUrl::fromLocalFile(path), QRectF(0, 0, 320, 240), false));
    ASSERT_EQ(defaultSink(), kVirtual);
    testenv::spinFor(1000);
    restartServer();
    EXPECT_TRUE(testenv::spinUntil([&] { return !delegate.lostCodes().empty(); }, 15000)) << "nobody was told";
    EXPECT_EQ(delegate.lostCodes(), std::vector<qint64>{RecordManagerErrorCode::SystemSoundLost});
    testenv::spinFor(500);
    manager.stopRecord();
    ASSERT_TRUE(testenv::spinUntil([&] { return delegate.finishCount() == 1; }, 30000));
    EXPECT_EQ(defaultSink(), QStringLiteral("Private"));
    EXPECT_EQ(delegate.lostCodes().size(), 1u);
}
