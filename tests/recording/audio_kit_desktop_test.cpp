// The audio kit against the test desktop's sound server (sink "Speakers",
// sine source "Mic" at 1000 Hz): installing the virtual device, play-through
// while it is the default output, giving the default back, the aggregate
// device, and the persisted configuration across a server restart.
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/AudioThruEngine.h"
#include "recording/audio/VirtualDeviceConfiguration.h"
#include "recording/audio/ZTAudioKextKit.h"

#include "platform/DispatchQueue.h"
#include "platform/pulse/PulseAudioCaptureSource.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using platform::PulseDevices;
using platform::PulseModules;
using platform::PulseSide;

const QString kVirtual = QStringLiteral("Brindleway_AudioDevice");
const QString kAggregate = QStringLiteral("Brindleway_AggregateDevice");
constexpr int kRate = 44100;

// ---------------------------------------------------------------- processes

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
};

ProcessResult run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {},
        int timeoutMs = 10000)
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(5000))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    return result;
}

QString defaultSink() { return PulseDevices::serverInfo().value_or(platform::PulseServerInfo {}).defaultSinkName; }

int sinksNamed(const QString& name)
{
    int count = 0;
    for (const platform::PulseDeviceInfo& sink : PulseDevices::sinks())
        if (sink.name == name)
            ++count;
    return count;
}

// Modules whose arguments mention the text as a whole word.
QList<uint32_t> modulesMentioning(const QString& word)
{
    QList<uint32_t> found;
    for (const platform::PulseModuleInfo& module : PulseModules::list())
        if (module.argument.split(QLatin1Char(' ')).contains(word))
            found.append(module.index);
    return found;
}

// Unloads the sink and what plays into it, and waits until the server has
// really let it go (it unloads after it answers).
void unloadSinkModules(const QString& sinkName)
{
    for (uint32_t index : modulesMentioning(QStringLiteral("sink=") + sinkName))
        PulseModules::unload(index);
    for (uint32_t index : modulesMentioning(QStringLiteral("sink_name=") + sinkName))
        PulseModules::unload(index);
    for (int i = 0; i < 100 && sinksNamed(sinkName) > 0; ++i)
        QThread::msleep(30);
}

// ---------------------------------------------------------------- audio

// A raw mono float tone, played with pacat to a sink (the default when empty).
class TonePlayer {
public:
    TonePlayer(double frequency, double seconds, const QString& sink = QString())
    {
        m_file.open();
        const int frames = int(seconds * kRate);
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * frequency * i / kRate));
        m_file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        m_file.flush();
        QStringList arguments {QStringLiteral("--playback"), QStringLiteral("--raw"),
                               QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(kRate),
                               QStringLiteral("--channels=1")};
        if (!sink.isEmpty())
            arguments << QStringLiteral("--device=") + sink;
        m_process.setStandardInputFile(m_file.fileName());
        m_process.start(QStringLiteral("pacat"), arguments);
        m_process.waitForStarted(5000);
    }
    ~TonePlayer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

private:
    QTemporaryFile m_file;
    QProcess m_process;
};

// Records a source as mono floats (parec) for about the given time. parec
// writes into a file: a pipe nobody reads while the test waits would fill,
// and parec would drop what came after.
class Recorder {
public:
    // Mono (the source's channels mixed) unless a channel map asks for the
    // source's own channels in that order, interleaved.
    explicit Recorder(const QString& source, int channels = 1, const QString& channelMap = QString())
    {
        QStringList arguments {QStringLiteral("--device=") + source, QStringLiteral("--raw"),
                               QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(kRate),
                               QStringLiteral("--channels=%1").arg(channels), QStringLiteral("--latency-msec=20")};
        if (channels > 1)
            arguments << QStringLiteral("--no-remix") << QStringLiteral("--channel-map=") + channelMap;
        // Into a file, never a pipe nobody reads meanwhile: a full pipe would
        // hold parec up and the server would drop what it records.
        m_output.open();
        m_process.setStandardOutputFile(m_output.fileName());
        m_process.start(QStringLiteral("parec"), arguments);
        m_process.waitForStarted(5000);
    }
    ~Recorder() { finish(); }

    // What it has recorded so far; it goes on recording.
    std::vector<float> soFar() const
    {
        QFile file(m_output.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    std::vector<float> finish()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGINT);
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
        m_output.seek(0);
        m_bytes = m_output.readAll();
        std::vector<float> samples(size_t(m_bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), m_bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

private:
    QTemporaryFile m_output;
    QProcess m_process;
    QByteArray m_bytes;
};

// The amplitude of one frequency in the last `seconds` of the samples (at
// `rate`); 0 when there are not that many. Goertzel over 50 ms pieces (20 Hz
// wide), so that the small pitch changes of a loopback that corrects its rate
// still count.
double amplitudeAt(const std::vector<float>& samples, double frequency, double seconds = 1.0, int rate = kRate)
{
    const size_t n = size_t(seconds * rate);
    const size_t piece = size_t(rate / 20);
    if (samples.size() < n || n < piece)
        return 0;
    const double w = 2 * M_PI * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double sum = 0;
    size_t pieces = 0;
    for (size_t begin = samples.size() - n; begin + piece <= samples.size(); begin += piece) {
        double s1 = 0, s2 = 0;
        for (size_t i = begin; i < begin + piece; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        sum += 2 * std::sqrt(std::max(power, 0.0)) / double(piece);
        ++pieces;
    }
    return sum / double(pieces);
}

// An idle null sink renders blocks of up to 2 s until a stream asks it for
// less: recordings start this long before what they are to hear.
constexpr unsigned long kSettleMs = 2200;

// Plays a 440 Hz tone while recording the sources; their recordings, which
// end while the tone still plays. The recordings run long enough for the
// sound server's loopbacks to settle.
// `beforeTone` runs once the recordings have settled, before the tone starts.
std::vector<std::vector<float>> recordWhilePlaying(const QStringList& sources, const QString& sink = QString(),
                                                   int milliseconds = 2000,
                                                   const std::function<void()>& beforeTone = {})
{
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (const QString& source : sources)
        recorders.push_back(std::make_unique<Recorder>(source));
    QThread::msleep(kSettleMs);
    if (beforeTone)
        beforeTone();
    TonePlayer tone(440, milliseconds / 1000.0 + 2.0, sink);
    QThread::msleep(milliseconds);
    std::vector<std::vector<float>> recordings;
    for (auto& recorder : recorders)
        recordings.push_back(recorder->finish());
    return recordings;
}

constexpr double kHeard = 0.05;     // a 0.5 tone arrives at about 0.3 or more
constexpr double kWholeTone = 0.4;  // ... and at 0.5 when nothing of it is lost
constexpr double kSilence = 0.01;
constexpr double kMicrophoneHeard = 0.02; // the sine source plays at 0.05

// ---------------------------------------------------------------- fixture

// Holds the "sound" lock, makes sure the virtual device is there and puts the
// defaults and our modules back as they were.
class AudioKitDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        m_lock = std::make_unique<testenv::DesktopLock>(QStringLiteral("sound"));
        const auto server = PulseDevices::serverInfo();
        ASSERT_TRUE(server.has_value()) << "no sound server";
        m_defaultSink = server->defaultSinkName;
        m_defaultSource = server->defaultSourceName;
        m_hadVirtual = sinksNamed(kVirtual) > 0;
    }
    void TearDown() override
    {
        AudioKextManager::unsetSVAD();
        AudioKextManager::destroyAggregateDevice();
        if (!m_hadVirtual)
            unloadSinkModules(kVirtual);
        for (const QString& sink : m_extraSinks)
            unloadSinkModules(sink);
        PulseDevices::setDefault(PulseSide::Sink, m_defaultSink);
        PulseDevices::setDefault(PulseSide::Source, m_defaultSource);
    }

    void ensureVirtualDevice() { ASSERT_TRUE(AudioKextManager::installAudioKext()); }

    void removeVirtualDevice() { unloadSinkModules(kVirtual); }

    // A null sink with the given description, removed again after the test.
    // (The description is a fixed text of the test: single quotes around the
    // property list, double quotes around the description.)
    void addSink(const QString& sinkName, const QString& description, const QString& more = QString())
    {
        QString arguments =
            QStringLiteral("sink_name=%1 sink_properties='device.description=\"%2\"'").arg(sinkName, description);
        if (!more.isEmpty())
            arguments += QLatin1Char(' ') + more;
        ASSERT_TRUE(PulseModules::load(QStringLiteral("module-null-sink"), arguments).has_value()) << arguments.toStdString();
        ASSERT_TRUE(PulseDevices::waitForDevice(PulseSide::Sink, sinkName, 3000));
        m_extraSinks.append(sinkName);
    }

    std::unique_ptr<testenv::DesktopLock> m_lock;
    QString m_defaultSink;
    QString m_defaultSource;
    bool m_hadVirtual = false;
    QStringList m_extraSinks;
};

// ---------------------------------------------------------------- installation

TEST_F(AudioKitDesktop, InstallingTwiceLeavesOneDeviceAndOneConfigurationBlock)
{
    removeVirtualDevice();
    ASSERT_EQ(sinksNamed(kVirtual), 0);
    EXPECT_FALSE(AudioKextManager::availableSVAD());

    ASSERT_TRUE(AudioKextManager::installAudioKext());
    ASSERT_TRUE(AudioKextManager::installAudioKext());

    EXPECT_EQ(sinksNamed(kVirtual), 1);
    EXPECT_EQ(modulesMentioning(QStringLiteral("sink_name=") + kVirtual).size(), 1);
    const auto device = PulseDevices::device(PulseSide::Sink, kVirtual);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->description, kVirtual);

    // Kept in the configuration of the server in use.
    if (testenv::onPipeWire()) {
        EXPECT_FALSE(QFileInfo::exists(VirtualDeviceConfiguration::pulseAudioScriptPath()));
        QFile dropIn(VirtualDeviceConfiguration::pipeWireDropInPath());
        ASSERT_TRUE(dropIn.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(dropIn.readAll()), VirtualDeviceConfiguration::pipeWireDropInText());
    } else {
        EXPECT_FALSE(QFileInfo::exists(VirtualDeviceConfiguration::pipeWireDropInPath()));
        QFile script(VirtualDeviceConfiguration::pulseAudioScriptPath());
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(script.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral(".include /etc/pulse/default.pa\n")));
        EXPECT_EQ(text.count(VirtualDeviceConfiguration::blockBeginMarker()), 1);
        EXPECT_EQ(text.count(QStringLiteral("load-module module-null-sink")), 1);
    }
    EXPECT_TRUE(AudioKextManager::availableSVAD());
}

// A sound server of the test's own, reading the user's default.pa like a
// login session's server does.
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_env.remove(QStringLiteral("PULSE_SERVER"));
        // Nothing of it may reach the desktop's bus or display.
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        m_env.remove(QStringLiteral("DISPLAY"));
        m_server = QStringLiteral("unix:") + m_runtime.path() + QStringLiteral("/pulse/native");
    }
    ~PrivateSoundServer() { stop(); }

    bool start()
    {
        m_process.setProcessEnvironment(m_env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         // Real-time threads under load get the server killed by the kernel.
                         QStringLiteral("--realtime=false"), QStringLiteral("--high-priority=false"),
                         QStringLiteral("--log-target=stderr")});
        if (!m_process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (pactl({QStringLiteral("info")}).exitCode == 0)
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    ProcessResult pactl(QStringList arguments) const
    {
        arguments.prepend(QStringLiteral("--server=") + m_server);
        return run(QStringLiteral("pactl"), arguments, m_env);
    }
    QByteArray log() { return m_process.readAll(); }

private:
    QTemporaryDir m_runtime {QDir::tempPath() + QStringLiteral("/reelwright-pulse-XXXXXX")};
    QProcessEnvironment m_env;
    QString m_server;
    QProcess m_process;
};

// Also where the user's configuration folder is not ~/.config: PulseAudio
// keeps its own state under $XDG_CONFIG_HOME/pulse but reads the user's
// default.pa only under $HOME (~/.pulse, then ~/.config/pulse).
TEST(AudioKitConfiguration, PersistedDeviceComesBackAfterServerRestart)
{
    const QString home = testenv::home();
    for (const QString& configHome : {home + QStringLiteral("/.config"), home + QStringLiteral("/elsewhere/config")}) {
        SCOPED_TRACE(configHome.toStdString());
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        // Nothing of the case before.
        for (const QString& folder : {home + QStringLiteral("/.config"), configHome})
            QFile::remove(folder + QStringLiteral("/pulse/default.pa"));
        ASSERT_TRUE(VirtualDeviceConfiguration::persistForPulseAudio());
        ASSERT_TRUE(VirtualDeviceConfiguration::persistForPulseAudio()); // idempotent

        PrivateSoundServer server; // started with that configuration folder
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(server.start()) << server.log().toStdString();
            const ProcessResult sinks =
                server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
            ASSERT_EQ(sinks.exitCode, 0);
            EXPECT_EQ(QString::fromUtf8(sinks.out).count(QStringLiteral("\tBrindleway_AudioDevice\t")), 1)
                << "round " << round << ": " << sinks.out.toStdString();
            server.stop();
        }
    }
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
}

// ---------------------------------------------------------------- finding the virtual device

TEST_F(AudioKitDesktop, WithoutAVirtualDeviceNothingIsFoundOrSet)
{
    removeVirtualDevice();
    EXPECT_FALSE(AudioKextManager::activateSVAD());
    EXPECT_FALSE(AudioKextManager::availableSVAD());
    EXPECT_TRUE(AudioKextManager::getSystemSoundDeviceName().isNull());
    EXPECT_FALSE(AudioKextManager::setSVAD());
    EXPECT_EQ(defaultSink(), m_defaultSink);
    EXPECT_FALSE(AudioKextManager::createAggregateDevice().has_value());
}

TEST_F(AudioKitDesktop, OurVirtualDeviceWinsOverOlderNamesThatComeFirst)
{
    removeVirtualDevice();
    addSink(QStringLiteral("older_system_sound"), QStringLiteral("System Sound"));
    addSink(QStringLiteral("older_soundflower"), QStringLiteral("Soundflower (2ch)"));

    // Of the two older names, the one earlier in the device list.
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    EXPECT_EQ(AudioKextManager::getSystemSoundDeviceName(), QStringLiteral("System Sound"));

    ensureVirtualDevice();
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    EXPECT_EQ(AudioKextManager::getSystemSoundDeviceName(), kVirtual);
}

// ---------------------------------------------------------------- play-through

TEST_F(AudioKitDesktop, SetSVADPlaysTheDefaultOutputThroughToTheRealOutput)
{
    ensureVirtualDevice();
    ASSERT_EQ(defaultSink(), QStringLiteral("Speakers"));
    bool set = false;
    const auto recordings = recordWhilePlaying(
        {QStringLiteral("Speakers.monitor"), kVirtual + QStringLiteral(".monitor")}, QString(), 2000, [&] {
            set = AudioKextManager::activateSVAD() && AudioKextManager::setSVAD();
        });
    ASSERT_TRUE(set);
    EXPECT_EQ(defaultSink(), kVirtual);

    // Played to the default output: the virtual device receives it and the
    // user hears it on the real output, at the tone's own level: the
    // play-through runs without gaps.
    EXPECT_GT(amplitudeAt(recordings[0], 440), kWholeTone)
        << "not heard on the speakers; samples: " << recordings[0].size();
    EXPECT_GT(amplitudeAt(recordings[1], 440), kHeard)
        << "not on the virtual device; samples: " << recordings[1].size();

    AudioKextManager::unsetSVAD();
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));

    // Without play-through the tone goes to the speakers directly, once.
    const auto after = recordWhilePlaying({kVirtual + QStringLiteral(".monitor")});
    EXPECT_LT(amplitudeAt(after[0], 440), kSilence);
}

TEST_F(AudioKitDesktop, SetSVADReplacesARememberedVirtualOutputWithARealOne)
{
    ensureVirtualDevice();
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Sink, kVirtual));
    ASSERT_TRUE(AudioKextManager::activateSVAD()); // remembers the virtual device as the output
    ASSERT_TRUE(AudioKextManager::setSVAD());

    const auto recordings = recordWhilePlaying({QStringLiteral("Speakers.monitor")});
    EXPECT_GT(amplitudeAt(recordings[0], 440), kHeard);

    AudioKextManager::unsetSVAD();
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
}

TEST_F(AudioKitDesktop, UnsetSVADKeepsARealOutputChosenMeanwhile)
{
    ensureVirtualDevice();
    addSink(QStringLiteral("Headphones"), QStringLiteral("Headphones"));
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    ASSERT_TRUE(AudioKextManager::setSVAD());
    ASSERT_EQ(defaultSink(), kVirtual);

    // The user picks another real output in the system's settings.
    ASSERT_EQ(run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("Headphones")}).exitCode, 0);
    AudioKextManager::unsetSVAD();
    EXPECT_EQ(defaultSink(), QStringLiteral("Headphones"));

    // And a quit with nothing recorded leaves a real default alone as well.
    AudioKextManager::unsetSVAD();
    EXPECT_EQ(defaultSink(), QStringLiteral("Headphones"));
}

TEST_F(AudioKitDesktop, ASecondSetSVADStopsTheFirstPlayThrough)
{
    ensureVirtualDevice();
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    ASSERT_TRUE(AudioKextManager::setSVAD());
    ASSERT_TRUE(AudioKextManager::setSVAD());

    // One play-through only: the tone reaches the speakers once, at the
    // level of one copy (two engines would add it twice).
    const auto recordings = recordWhilePlaying({QStringLiteral("Speakers.monitor")});
    const double level = amplitudeAt(recordings[0], 440);
    EXPECT_GT(level, kHeard);
    EXPECT_LT(level, 0.75);
    const ProcessResult inputs = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    const int streams = QString::fromUtf8(inputs.out).count(QStringLiteral("\"Reelwright play-through input\""));
    EXPECT_EQ(streams, 1) << inputs.out.toStdString();
}

int playThroughStreams()
{
    const ProcessResult inputs = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    return QString::fromUtf8(inputs.out).count(QStringLiteral("\"Reelwright play-through input\""));
}

TEST_F(AudioKitDesktop, PlayThroughNeverPlaysTheVirtualDeviceIntoItself)
{
    ensureVirtualDevice();
    const AudioDeviceID virtualDevice = ZTAudioKextKit::GetTheDeviceIDWithDeviceName(kVirtual);
    ASSERT_NE(virtualDevice, kAudioDeviceUnknown);
    AudioThruEngine engine;
    engine.SetInputDevice(virtualDevice);
    engine.SetOutputDevice(virtualDevice);
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_EQ(playThroughStreams(), 0);

    // Nor the aggregate device, which carries the virtual device, into it.
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    ASSERT_TRUE(AudioKextManager::createAggregateDevice().has_value());
    engine.SetInputDevice(ZTAudioKextKit::GetTheDeviceIDWithDeviceName(kAggregate));
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_EQ(playThroughStreams(), 0);
}

TEST_F(AudioKitDesktop, TheAggregateDeviceIsNeverItsOwnMicrophone)
{
    ensureVirtualDevice();
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    ASSERT_TRUE(AudioKextManager::createAggregateDevice().has_value());
    // The user picks the aggregate device as the microphone.
    ASSERT_TRUE(AudioKextManager::changeAudioInputDeviceWithName(kAggregate));
    EXPECT_FALSE(AudioKextManager::createAggregateDevice().has_value());
    EXPECT_TRUE(modulesMentioning(QStringLiteral("source=") + kAggregate + QStringLiteral(".monitor")).isEmpty());
}

// A microphone chosen in the desktop's own settings after the kit found its
// devices: the aggregate device is made of that one, the input it is checked
// against, so it is not found changed again at once.
TEST_F(AudioKitDesktop, TheAggregateDeviceIsMadeOfTheMicrophoneOfNow)
{
    ensureVirtualDevice();
    ASSERT_TRUE(AudioKextManager::activateSVAD()); // remembers "Mic"
    addSink(QStringLiteral("HeadsetFeed"), QStringLiteral("HeadsetFeed"));
    const std::optional<uint32_t> headset = PulseModules::load(
        QStringLiteral("module-remap-source"),
        QStringLiteral("master=HeadsetFeed.monitor source_name=Headset source_properties=device.description=Headset"));
    ASSERT_TRUE(headset.has_value());
    // PipeWire's pulse server lists a loaded source a moment after the load
    // returns; until then it cannot be made the default.
    ASSERT_TRUE(PulseDevices::waitForDevice(PulseSide::Source, QStringLiteral("Headset"), 3000));
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Source, QStringLiteral("Headset")));

    const std::optional<QVariantMap> record = AudioKextManager::createAggregateDevice();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value(QStringLiteral("AggregateInputUID")).toString(), QStringLiteral("Headset"));
    EXPECT_FALSE(AudioKextManager::isAggregateDeviceChanged(record));
    AudioKextManager::destroyAggregateDevice();
    PulseModules::unload(*headset);
}

// One channel of interleaved frames.
std::vector<float> channelOf(const std::vector<float>& frames, int channels, int channel)
{
    std::vector<float> out;
    for (size_t i = size_t(channel); i < frames.size(); i += size_t(channels))
        out.push_back(frames[i]);
    return out;
}

TEST_F(AudioKitDesktop, PlayThroughToAnOutputOfAnotherRateAndMoreChannels)
{
    ensureVirtualDevice();
    // 48000 Hz and six channels, where the virtual device has 44100 Hz and two.
    const QString surroundMap = QStringLiteral("front-left,front-right,rear-left,rear-right,front-center,lfe");
    addSink(QStringLiteral("Surround"), QStringLiteral("Surround"),
            QStringLiteral("rate=48000 channels=6 channel_map=") + surroundMap);
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Sink, QStringLiteral("Surround")));
    Recorder settleVirtual(kVirtual + QStringLiteral(".monitor"));
    auto recorder = std::make_unique<Recorder>(QStringLiteral("Surround.monitor"), 6, surroundMap);
    QThread::msleep(kSettleMs);
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    ASSERT_TRUE(AudioKextManager::setSVAD());
    {
        // Until the play-through carries the tone to the output (on a busy
        // machine it takes a while to start), then half a second more of it.
        TonePlayer tone(440, 14.0);
        QElapsedTimer playing;
        playing.start();
        while (amplitudeAt(channelOf(recorder->soFar(), 6, 0), 440, 0.5) <= kHeard && playing.elapsed() < 12000)
            QThread::msleep(100);
        QThread::msleep(600);
    }
    const std::vector<float> frames = recorder->finish();
    // The virtual device's two channels land on the output's first two only.
    for (int channel = 0; channel < 6; ++channel) {
        const double level = amplitudeAt(channelOf(frames, 6, channel), 440, 0.5);
        if (channel < 2)
            EXPECT_GT(level, kHeard) << "channel " << channel;
        else
            EXPECT_LT(level, kSilence) << "channel " << channel;
    }
}

// ---------------------------------------------------------------- reset

TEST_F(AudioKitDesktop, ResetMovesOnlyVirtualDefaultsToRealDevices)
{
    ensureVirtualDevice();
    ASSERT_TRUE(AudioKextManager::activateSVAD());

    // Real defaults stay.
    AudioKextManager::resetDefaultAudioDevice();
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));

    // A virtual default output goes to the first real output (there is no
    // "Built-in Output" here); a virtual default input to the first real input.
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Sink, kVirtual));
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Source, kVirtual + QStringLiteral(".monitor")));
    AudioKextManager::resetDefaultAudioDevice();
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSourceName, QStringLiteral("Mic"));

    // "Soundflower (2ch)" is not one of the names the reset moves away from.
    addSink(QStringLiteral("soundflower_2ch"), QStringLiteral("Soundflower (2ch)"));
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Sink, QStringLiteral("soundflower_2ch")));
    AudioKextManager::resetDefaultAudioDevice();
    EXPECT_EQ(defaultSink(), QStringLiteral("soundflower_2ch"));
}

// ---------------------------------------------------------------- aggregate device

TEST_F(AudioKitDesktop, AggregateDeviceCarriesTheMicrophoneAndTheVirtualDevice)
{
    ensureVirtualDevice();
    AudioKextManager::destroyAggregateDevice();
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    // Taken once the play-through runs: on PipeWire its start may load its
    // modules anew, and only the aggregate device's are looked at here.
    QStringList modulesBefore;
    for (const auto& module : PulseModules::list())
        modulesBefore << module.name + QLatin1Char(' ') + module.argument;

    EXPECT_TRUE(AudioKextManager::isAggregateDeviceChanged(std::nullopt));
    const std::optional<QVariantMap> record = AudioKextManager::createAggregateDevice();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value(QStringLiteral("AggregateInputUID")).toString(), QStringLiteral("Mic"));
    EXPECT_FALSE(record->value(QStringLiteral("AggregateOutputUID")).toString().isEmpty());
    EXPECT_EQ(record->size(), 2);

    const auto sink = PulseDevices::device(PulseSide::Sink, kAggregate);
    ASSERT_TRUE(sink.has_value());
    EXPECT_EQ(sink->properties.value(QStringLiteral("brindleway.uid")), QStringLiteral("com.brindleway.AggregateDevice"));
    EXPECT_TRUE(ZTAudioKextKit::audioDevices().contains(kAggregate));
    EXPECT_TRUE(AudioKextManager::getTheCaptureDeviceWithName(kAggregate).has_value());
    EXPECT_FALSE(AudioKextManager::isAggregateDeviceChanged(record));
    QVariantMap otherMicrophone = *record;
    otherMicrophone.insert(QStringLiteral("AggregateInputUID"), QStringLiteral("SomeOtherMic"));
    EXPECT_TRUE(AudioKextManager::isAggregateDeviceChanged(otherMicrophone));

    // Nothing plays into it, and nothing holds the microphone, while no
    // recording of ours uses it.
    const auto loopbacksFrom = [](const QString& source) {
        int count = 0;
        for (const platform::PulseModuleInfo& module : PulseModules::list())
            count += module.name == QLatin1String("module-loopback")
                && module.argument.split(QLatin1Char(' ')).contains(QStringLiteral("source=") + source);
        return count;
    };
    EXPECT_TRUE(modulesMentioning(QStringLiteral("sink=") + kAggregate).isEmpty());
    EXPECT_EQ(loopbacksFrom(QStringLiteral("Mic")), 0);

    // Recorded by us, it carries what plays to the virtual device and the
    // microphone's sine; afterwards both feeds are gone again.
    {
        platform::SerialQueue queue(QStringLiteral("test.aggregate.queue"));
        std::mutex mutex; // guards heard
        std::vector<float> heard;
        platform::PulseAudioCaptureSource source(kAggregate + QStringLiteral(".monitor"));
        ASSERT_TRUE(source.start(queue, [&](const platform::SampleBuffer& buffer) {
            const auto& chunk = buffer.audioChunk();
            std::lock_guard lock(mutex);
            for (int f = 0; f < chunk->frameCount; ++f)
                heard.push_back(chunk->samples[std::size_t(f) * std::size_t(chunk->format.channelsPerFrame)]);
        }));
        // The sink's own rate: PipeWire's server makes null sinks at its rate.
        const int rate = int(source.format().sampleRate);
        ASSERT_GT(rate, 0);
        EXPECT_EQ(modulesMentioning(QStringLiteral("sink=") + kAggregate).size(), 2);
        EXPECT_EQ(loopbacksFrom(QStringLiteral("Mic")), 1);
        QThread::msleep(kSettleMs);
        {
            TonePlayer tone(440, 4.0, kVirtual);
            QThread::msleep(2000);
        }
        source.stop();
        queue.sync([] {});
        std::lock_guard lock(mutex);
        EXPECT_GT(amplitudeAt(heard, 440, 1.0, rate), kHeard) << "the virtual device's sound is missing";
        EXPECT_GT(amplitudeAt(heard, 1000, 1.0, rate), kMicrophoneHeard) << "the microphone is missing";
    }
    EXPECT_TRUE(modulesMentioning(QStringLiteral("sink=") + kAggregate).isEmpty());
    EXPECT_EQ(loopbacksFrom(QStringLiteral("Mic")), 0);

    // Building it again leaves one aggregate device, not two.
    ASSERT_TRUE(AudioKextManager::createAggregateDevice().has_value());
    EXPECT_EQ(sinksNamed(kAggregate), 1);

    AudioKextManager::destroyAggregateDevice();
    EXPECT_EQ(sinksNamed(kAggregate), 0);
    EXPECT_TRUE(modulesMentioning(QStringLiteral("sink=") + kAggregate).isEmpty());
    EXPECT_TRUE(modulesMentioning(QStringLiteral("sink_name=") + kAggregate).isEmpty());
    // Nothing else it loaded is left (a module that went meanwhile does not
    // count). What the kit loads are its own devices and loopbacks between
    // them; the private sinks that tests of their own devices (a killed
    // recording's tone) load meanwhile, without the sound lock, are theirs.
    const auto theKitsKind = [](const platform::PulseModuleInfo& module) {
        return module.argument.contains(QStringLiteral("Brindleway"))
               || module.name == QLatin1String("module-loopback");
    };
    for (const auto& module : PulseModules::list())
        if (theKitsKind(module) && !module.argument.contains(QStringLiteral("brindleway.role=device-host")))
            EXPECT_TRUE(modulesBefore.contains(module.name + QLatin1Char(' ') + module.argument))
                << "left: " << module.name.toStdString() << " " << module.argument.toStdString();
    EXPECT_TRUE(AudioKextManager::isAggregateDeviceChanged(record));
}

} // namespace
