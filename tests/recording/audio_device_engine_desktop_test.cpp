// The device engine and the device host against the test desktop's sound
// server: sink "Speakers" (default output), sine source "Mic" (default input).
// Tests that change defaults or modules hold the "sound" lock and put things back.

#include "recording/audio/AudioDeviceEngine.h"
#include "recording/audio/AudioDeviceHostManager.h"
#include "recording/audio/AudioHardware.h"
#include "platform/support/PrivatePulseServer.h"

#include "platform/NotificationCenter.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include "support/MediaProbe.h"
#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>

using platform::PulseDevices;
using platform::PulseModules;
using platform::PulseSide;

namespace {

// Runs pactl as a separate client of the sound server, so that a change looks like one made by
// another program. True only if it ended by itself with code 0 within ten seconds. A pactl that
// cannot be started gives false as well.
bool pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A virtual output that exists as long as the object does. The server adds a source named after
// the sink with ".monitor" at its end, which carries what is played to the sink.
class NullSink {
public:
    // The engine lists devices by their description, so two sinks with different names can be
    // given the same one. Without a description the sink name serves as both.
    explicit NullSink(const QString& name, const QString& description = QString())
    {
        m_module = PulseModules::load(
            QStringLiteral("module-null-sink"),
            PulseModules::argument(QStringLiteral("sink_name"), name) + u' '
                + PulseModules::argument(QStringLiteral("sink_properties"),
                                         QStringLiteral("device.description='%1'").arg(description.isNull() ? name : description)));
    }
    ~NullSink()
    {
        if (m_module)
            PulseModules::unload(*m_module);
    }
    bool loaded() const { return m_module.has_value(); }

private:
    // Empty if the server refused the module. The destructor then unloads nothing, and a test asks
    // loaded() before it relies on the sink.
    std::optional<std::uint32_t> m_module;
};

// Gives the defaults back whatever the test did.
class DefaultsKept {
public:
    // Declare this before the sinks of a test. Destructors run in reverse order, so the sinks are
    // unloaded first and the old defaults are set afterwards, when nothing more can shift them.
    // Without a server the names stay empty and nothing is set back.
    DefaultsKept()
    {
        if (const auto server = PulseDevices::serverInfo()) {
            m_sink = server->defaultSinkName;
            m_source = server->defaultSourceName;
        }
    }
    ~DefaultsKept()
    {
        if (!m_sink.isEmpty())
            PulseDevices::setDefault(PulseSide::Sink, m_sink);
        if (!m_source.isEmpty())
            PulseDevices::setDefault(PulseSide::Source, m_source);
    }

private:
    QString m_sink, m_source;
};

// Lets the tests name the virtual device as activation would.
struct TestEngine : AudioDeviceEngine {
    using AudioDeviceEngine::setSystemDeviceName;
};

// Collects one notification.
struct Received {
    // Guards the list and the flag, because the notifications arrive on another thread than the
    // one the test waits on.
    std::mutex mutex;
    std::condition_variable changed;
    QList<QVariant> objects;
    bool onMainThread = false;
    // Declared last on purpose: it starts to observe once the mutex and the list exist, and it is
    // destroyed before them, so the callback does not meet members that are already gone.
    platform::ScopedObserver observer;

    explicit Received(const char* name)
        : observer(QString::fromLatin1(name), [this](const platform::Notification& n) {
              std::lock_guard lock(mutex);
              objects.append(n.object);
              // Once true it stays true, so a single delivery on the main thread among many is
              // still noticed.
              onMainThread = onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
              changed.notify_all();
          })
    {
    }
    // The first object whose name is `name`, waiting up to `ms`.
    std::optional<QVariantMap> waitForName(const QString& name, int ms)
    {
        // Objects that arrived before the call count too, so a notice that was quicker than the
        // test is not lost. If several carry the name, the one latest in the list is returned.
        std::unique_lock lock(mutex);
        std::optional<QVariantMap> found;
        // The wait gives up the mutex while it sleeps, which lets the callback append. The
        // condition is checked again at every wake-up, so notices with other names do not end the
        // wait.
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const QVariant& object : objects)
                if (object.toMap().value(QStringLiteral("AudioDevice_name")).toString() == name)
                    found = object.toMap();
            return found.has_value();
        });
        return found;
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(objects.size());
    }
};

// The description of the source is the server's choice and not fixed in the tests, so it is asked
// for here. The engine knows the microphone by this text, the server by "Mic".
QString micDescription()
{
    const auto mic = PulseDevices::device(PulseSide::Source, QStringLiteral("Mic"));
    return mic ? mic->description : QString();
}

// Plays one second of a 0.5 sine to the virtual device and answers the
// amplitude of that frequency recorded meanwhile from the speakers' monitor.
double listenOnSpeakersOnce(double frequency)
{
    QTemporaryDir folder;
    const QString tonePath = folder.filePath(QStringLiteral("tone.f32"));
    {
        // The inner scope closes the file, so pacat finds the whole tone on disk.
        QFile tone(tonePath);
        if (!tone.open(QIODevice::WriteOnly))
            return -1.0;
        // One second at 48000 samples per second, the rate that both pacat and parec are given
        // below.
        std::vector<float> samples(48000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2.0 * M_PI * frequency * double(i) / 48000.0));
        tone.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    }
    const QStringList format = {QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                                QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")};
    // The recorder runs before the player starts, so the beginning of the tone is not missed.
    QProcess recorder;
    recorder.start(QStringLiteral("parec"), QStringList{QStringLiteral("-d"), QStringLiteral("Speakers.monitor"),
                                                        QStringLiteral("--latency-msec=20")} + format);
    if (!recorder.waitForStarted(5000))
        return -1.0;
    // An idle PulseAudio null sink sleeps up to 2 s before it honours the
    // short latency; a suspend and resume makes it deliver at once. (PipeWire's
    // sinks run at once, and a suspend there silences the streams on them.)
    QThread::msleep(100);
    if (!testenv::onPipeWire()) {
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), QStringLiteral("Speakers"), QStringLiteral("1")});
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), QStringLiteral("Speakers"), QStringLiteral("0")});
    }
    QProcess player;
    player.start(QStringLiteral("pacat"), QStringList{QStringLiteral("--playback"), QStringLiteral("-d"),
                                                      QStringLiteral("Brindleway_AudioDevice")} + format + QStringList{tonePath});
    // Returns when pacat has played the file, or after twenty seconds.
    player.waitForFinished(20000);
    QThread::msleep(400); // the loopback's latency
    // parec records until it is told to end. Waiting for its exit lets the last of its output
    // arrive before it is read.
    recorder.terminate();
    recorder.waitForFinished(5000);
    const QByteArray raw = recorder.readAllStandardOutput();
    // The division drops an incomplete float at the end: 10 bytes make 2 samples. The bytes are
    // copied because a byte array need not be aligned for floats.
    std::vector<float> heard(size_t(raw.size()) / sizeof(float));
    std::memcpy(heard.data(), raw.constData(), heard.size() * sizeof(float));
    // Less than half a second of sound is too little to judge, so it counts as a failed recording
    // and not as silence.
    if (heard.size() < 24000)
        return -1.0;
    return mediaprobe::toneAmplitude(heard, 1, 0, 48000.0, frequency);
}

// -1 means our listener itself got too little sound (a loaded machine can
// starve parec); that is asked again, a measured level never is.
double amplitudeHeardOnSpeakers(double frequency)
{
    // The value below zero lets the loop begin. Any measured level ends it, even 0.0, so silence
    // is a result and not a reason to try again.
    double amplitude = -1.0;
    for (int attempt = 0; attempt < 3 && amplitude < 0.0; ++attempt)
        amplitude = listenOnSpeakersOnce(frequency);
    return amplitude;
}

} // namespace

TEST(AudioDeviceEngine, ListsDefaultsAndLookups)
{
    // Held first and so released last, after the sinks below are unloaded, which keeps other tests
    // that take this lock from seeing them.
    testenv::DesktopLock lock(QStringLiteral("sound"));
    NullSink virtualDevice(QStringLiteral("Brindleway_AudioDevice"));
    NullSink airplay(QStringLiteral("Reelwright_Test_AirPlay"), QStringLiteral("AirPlay"));
    NullSink second(QStringLiteral("Reelwright_Test_Twin1"), QStringLiteral("Twin"));
    NullSink third(QStringLiteral("Reelwright_Test_Twin2"), QStringLiteral("Twin"));
    ASSERT_TRUE(virtualDevice.loaded() && airplay.loaded() && second.loaded() && third.loaded());

    AudioDeviceEngine engine;
    const QString mic = micDescription();
    const QStringList inputs = engine.getAllAudioInputDeviceNames();
    const QStringList outputs = engine.getAllAudioOutputDeviceNames();
    EXPECT_TRUE(inputs.contains(mic));
    EXPECT_FALSE(inputs.contains(QStringLiteral("Speakers")));
    EXPECT_TRUE(outputs.contains(QStringLiteral("Speakers")));
    EXPECT_FALSE(outputs.contains(mic));
    // Monitors of real sinks are no devices.
    EXPECT_FALSE(inputs.contains(QStringLiteral("Monitor of Speakers")));
    // Our virtual device is in neither list, an AirPlay output never.
    EXPECT_FALSE(inputs.contains(QStringLiteral("Brindleway_AudioDevice")));
    EXPECT_FALSE(outputs.contains(QStringLiteral("Brindleway_AudioDevice")));
    EXPECT_FALSE(outputs.contains(QStringLiteral("AirPlay")));
    // Devices that share a description are both listed; the names are not made unique.
    EXPECT_EQ(outputs.count(QStringLiteral("Twin")), 2);

    EXPECT_EQ(engine.defaultOutputDevice(), QStringLiteral("Speakers"));
    EXPECT_EQ(engine.defaultInputDevice(), mic);

    // The virtual device is one device with both sides.
    const AudioDeviceID virtualID = engine.getTheDeviceIDFromName(QStringLiteral("Brindleway_AudioDevice"));
    ASSERT_NE(virtualID, 0u);
    // The record behind the ID joins the sink and its monitor, which the server itself keeps as
    // two separate devices.
    const auto device = SHAudioHardwareGetDevice(virtualID);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->sinkName, QStringLiteral("Brindleway_AudioDevice"));
    EXPECT_EQ(device->sourceName, QStringLiteral("Brindleway_AudioDevice.monitor"));
    EXPECT_EQ(engine.numberOfInputChannels(virtualID), device->inputChannels);
    EXPECT_GT(device->inputChannels, 0);
    // Looking the device up as an input gives the same ID as looking it up in general, so callers
    // can compare the two.
    EXPECT_EQ(engine.getTheInputDeviceIDFromName(QStringLiteral("Brindleway_AudioDevice")), virtualID);
    EXPECT_EQ(SHAudioDeviceGetObjectID(QStringLiteral("Brindleway_AudioDevice")), virtualID);
    EXPECT_EQ(getDevice_UID_FromDevice(virtualID), QStringLiteral("Brindleway_AudioDevice"));

    // Two devices of one name: the first in the system's list.
    const AudioDeviceID twin = engine.getTheDeviceIDFromName(QStringLiteral("Twin"));
    // Twin1 was loaded before Twin2, so it is the earlier one in the list.
    EXPECT_EQ(getDevice_UID_FromDevice(twin), QStringLiteral("Reelwright_Test_Twin1"));

    // Sink and source IDs never collide in the low 16 bits.
    const AudioDeviceID micID = engine.getTheInputDeviceIDFromName(mic);
    ASSERT_NE(micID, 0u);
    EXPECT_NE(micID & kSourceDeviceIDBit, 0u);
    // The virtual device has an input side as well, but its ID does not carry the source bit.
    EXPECT_EQ(virtualID & kSourceDeviceIDBit, 0u);
    EXPECT_EQ(engine.getCurrentAudioInputDevice(), micID);
    EXPECT_EQ(engine.getCurrentAudioOutputDevice(), engine.getTheDeviceIDFromName(QStringLiteral("Speakers")));
    // A device without an input side answers -1 here and not 0.
    EXPECT_EQ(engine.numberOfInputChannels(engine.getTheDeviceIDFromName(QStringLiteral("Speakers"))), -1);

    // An ID of 0 means no device. Lookups answer it for unknown names, and the functions that take
    // an ID answer it with an empty name or an empty optional.
    EXPECT_EQ(engine.getTheDeviceIDFromName(QStringLiteral("No such device")), 0u);
    EXPECT_EQ(getDevice_Name_FromDevice(0), QStringLiteral(""));
    EXPECT_FALSE(GetDeviceInfo(0).has_value());
}

TEST(AudioDeviceEngine, ChangesDefaultsByName)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    DefaultsKept kept;
    NullSink other(QStringLiteral("Reelwright_Test_Other"), QStringLiteral("Other Output"));
    ASSERT_TRUE(other.loaded());
    AudioDeviceEngine engine;

    EXPECT_FALSE(engine.changeAudioOutputDeviceWithName(QStringLiteral("No such device")));
    EXPECT_FALSE(engine.changeAudioInputDeviceWithName(QStringLiteral("Speakers"))); // an output only
    EXPECT_EQ(engine.defaultOutputDevice(), QStringLiteral("Speakers"));
    // A change that failed is not remembered: the engine still has no output of its own choice.
    EXPECT_EQ(engine.outputDeviceID(), 0u);

    // The engine is given the description, and the server must end up with the name of the sink
    // that bears it.
    ASSERT_TRUE(engine.changeAudioOutputDeviceWithName(QStringLiteral("Other Output")));
    EXPECT_EQ(engine.defaultOutputDevice(), QStringLiteral("Other Output"));
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSinkName, QStringLiteral("Reelwright_Test_Other"));
    EXPECT_EQ(engine.outputDeviceID(), engine.getTheDeviceIDFromName(QStringLiteral("Other Output")));

    ASSERT_TRUE(engine.changeAudioInputDeviceWithName(micDescription()));
    EXPECT_EQ(engine.inputDeviceID(), engine.getTheInputDeviceIDFromName(micDescription()));
    // Going back by the same way shows that a second change works as well as the first.
    ASSERT_TRUE(engine.changeAudioOutputDeviceWithName(QStringLiteral("Speakers")));
}

TEST(AudioDeviceEngine, AnotherProgramsDefaultChangeIsNotified)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    DefaultsKept kept;
    NullSink other(QStringLiteral("Reelwright_Test_Other"), QStringLiteral("Other Output"));
    NullSink virtualDevice(QStringLiteral("Brindleway_AudioDevice"));
    ASSERT_TRUE(other.loaded() && virtualDevice.loaded());

    // Both observers exist before the engine starts to listen, so the first notice cannot slip
    // past them.
    Received outputs(SystemAudioDefaultOutputDeviceDidChanged);
    Received inputs(SystemAudioDefaultInputDeviceDidChanged);
    AudioDeviceEngine engine;
    engine.addSystemAudioDeviceChangeListener();
    engine.addSystemAudioDeviceChangeListener(); // once is enough

    // The change comes from another process, so the engine can learn of it only through the
    // server.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("Reelwright_Test_Other")}));
    const auto output = outputs.waitForName(QStringLiteral("Other Output"), 1000);
    ASSERT_TRUE(output.has_value()) << "the server's default sink is now "
                                    << PulseDevices::serverInfo().value_or(platform::PulseServerInfo{}).defaultSinkName.toStdString()
                                    << ", " << outputs.count() << " notices";
    const AudioDeviceID otherID = engine.getTheDeviceIDFromName(QStringLiteral("Other Output"));
    // The notice carries only the low 16 bits of the ID, read as a signed number: low bits of
    // 0x8003 would arrive as -32765. Compare it with an ID cut down in the same way, not with the
    // full one.
    EXPECT_EQ(output->value(QStringLiteral("AudioDevice_id")).toInt(), int(std::int16_t(otherID & 0xFFFF)));
    EXPECT_EQ(output->value(QStringLiteral("AudioDevice_och")).toInt(), 2);
    // An ordinary null sink has a monitor too, but that does not count as an input of the device.
    EXPECT_EQ(output->value(QStringLiteral("AudioDevice_ich")).toInt(), 0);
    // The name, the ID and the two channel counts, and nothing else.
    EXPECT_EQ(output->size(), 4);
    // A real output chosen elsewhere becomes the output to give back.
    EXPECT_EQ(engine.outputDeviceID(), otherID);

    // The virtual device is reported, but never remembered as the real output.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("Brindleway_AudioDevice")}));
    const auto virtualInfo = outputs.waitForName(QStringLiteral("Brindleway_AudioDevice"), 1000);
    ASSERT_TRUE(virtualInfo.has_value());
    // Here the monitor does count: the virtual device reports two channels on each side.
    EXPECT_EQ(virtualInfo->value(QStringLiteral("AudioDevice_ich")).toInt(), 2);
    EXPECT_EQ(virtualInfo->value(QStringLiteral("AudioDevice_och")).toInt(), 2);
    // The engine still holds the output chosen before. If it took the virtual device instead,
    // there would be no real output left to return to.
    EXPECT_EQ(engine.outputDeviceID(), otherID);

    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("Brindleway_AudioDevice.monitor")}));
    const auto input = inputs.waitForName(QStringLiteral("Brindleway_AudioDevice"), 1000);
    ASSERT_TRUE(input.has_value());
    EXPECT_GT(input->value(QStringLiteral("AudioDevice_ich")).toInt(), 0);
    // Observers are called on a thread other than the main one, so whoever handles these notices
    // has to lock or pass them on.
    EXPECT_FALSE(outputs.onMainThread);
    EXPECT_FALSE(inputs.onMainThread);

    // Removed: nothing more arrives.
    engine.removeSystemAudioDeviceChangeListener();
    // Counted after the listener is removed, so the wait below must add nothing to it. The half
    // second gives a late notice time to show up.
    const int before = outputs.count();
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("Speakers")}));
    EXPECT_FALSE(outputs.waitForName(QStringLiteral("Speakers"), 500).has_value());
    EXPECT_EQ(outputs.count(), before);
}

TEST(AudioDeviceEngine, VolumeAndMuteBySide)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    NullSink virtualDevice(QStringLiteral("Brindleway_AudioDevice"));
    ASSERT_TRUE(virtualDevice.loaded());
    TestEngine engine;
    // Called without an engine, so the name is not bound to the one above and must be cleared
    // again at the end of the test.
    TestEngine::setSystemDeviceName(QStringLiteral("Brindleway_AudioDevice"));
    const QString mic = micDescription();
    // Remembered so that the real devices can be put back, because the cases below leave other
    // volumes on them.
    const double speakersBefore = PulseDevices::volume(PulseSide::Sink, QStringLiteral("Speakers")).value_or(1.0);
    const double micBefore = PulseDevices::volume(PulseSide::Source, QStringLiteral("Mic")).value_or(1.0);

    // Which of the engine's three pairs of functions a case goes through: by name alone, or bound
    // to the output or input side.
    enum class Call { ByName, Output, Input };
    struct Case {
        const char* what;
        Call call;
        QString name;
        PulseSide side;   // where the change must land
        QString paName;
    };
    // The name is what the engine is given; the side and paName say where the server must show the
    // change. No device of the aggregate's name is loaded here, so that case must land on the sink
    // of the virtual device. The last case differs from the one for the virtual device only in its
    // call, and must reach the monitor instead of the sink.
    const Case cases[] = {
        {"output by name", Call::ByName, QStringLiteral("Speakers"), PulseSide::Sink, QStringLiteral("Speakers")},
        {"input by name", Call::ByName, mic, PulseSide::Source, QStringLiteral("Mic")},
        {"output side", Call::Output, QStringLiteral("Speakers"), PulseSide::Sink, QStringLiteral("Speakers")},
        {"input side", Call::Input, mic, PulseSide::Source, QStringLiteral("Mic")},
        {"virtual device", Call::ByName, QStringLiteral("Brindleway_AudioDevice"), PulseSide::Sink, QStringLiteral("Brindleway_AudioDevice")},
        {"aggregate stands for virtual", Call::ByName, QStringLiteral("Brindleway_AggregateDevice"), PulseSide::Sink, QStringLiteral("Brindleway_AudioDevice")},
        {"virtual device's input side", Call::Input, QStringLiteral("Brindleway_AudioDevice"), PulseSide::Source, QStringLiteral("Brindleway_AudioDevice.monitor")},
    };
    // These two pick the function for the case, so that the same steps below run for all three
    // kinds of call.
    auto set = [&](const Case& c, float v) {
        switch (c.call) {
        case Call::ByName: return engine.setVolume(v, c.name);
        case Call::Output: return engine.setVolumeForOutput(v, c.name);
        case Call::Input: return engine.setVolumeForInput(v, c.name);
        }
        return false;
    };
    auto get = [&](const Case& c) {
        switch (c.call) {
        case Call::ByName: return engine.getVolumeValueFromDeviceName(c.name);
        case Call::Output: return engine.getVolumeValueFromDeviceNameForOutput(c.name);
        case Call::Input: return engine.getVolumeValueFromDeviceNameForInput(c.name);
        }
        return -1.0f;
    };
    // In the order that s counts below: 0 for a sink, 1 for a source.
    const QString pactlVolume[] = {QStringLiteral("set-sink-volume"), QStringLiteral("set-source-volume")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int s = c.side == PulseSide::Sink ? 0 : 1;

        ASSERT_TRUE(set(c, 0.5f));
        EXPECT_NEAR(get(c), 0.5f, 0.001f);
        // Asks the server directly as well. The engine alone could agree with itself while it
        // changed the wrong side.
        EXPECT_NEAR(PulseDevices::volume(c.side, c.paName).value_or(-1), 0.5, 0.001);
        EXPECT_EQ(PulseDevices::isMuted(c.side, c.paName), std::optional<bool>(false));

        // Below 0.001 mutes and keeps the volume; a real value unmutes.
        ASSERT_TRUE(set(c, 0.0005f));
        // 0.0005 lies under the limit, so the device is muted while its volume stays at the 0.5
        // set before. 0.25 then sets the volume and ends the mute in one call.
        EXPECT_EQ(PulseDevices::isMuted(c.side, c.paName), std::optional<bool>(true));
        EXPECT_NEAR(get(c), 0.5f, 0.001f);
        ASSERT_TRUE(set(c, 0.25f));
        EXPECT_EQ(PulseDevices::isMuted(c.side, c.paName), std::optional<bool>(false));
        EXPECT_NEAR(get(c), 0.25f, 0.001f);

        // Above 100 % (set by another program) reads as full volume.
        ASSERT_TRUE(pactl({pactlVolume[s], c.paName, QStringLiteral("150%")}));
        // The server holds 1.5 now, but the engine answers 1.0, so its callers can count on a
        // value from 0 to 1.
        EXPECT_FLOAT_EQ(get(c), 1.0f);
    }

    // Unknown names fail cleanly.
    EXPECT_FALSE(engine.setVolume(0.5f, QStringLiteral("No such device")));
    // A volume of 0 asks for muting, so this shows that muting an unknown device fails as well.
    EXPECT_FALSE(engine.setVolumeForOutput(0.0f, QStringLiteral("No such device")));
    EXPECT_FALSE(engine.setVolumeForInput(0.5f, QStringLiteral("Speakers"))); // no input side
    // An unknown name, or a side the device lacks, reads as 0.0. The function that takes an ID
    // answers -1 for a missing input side instead.
    EXPECT_EQ(engine.getVolumeValueFromDeviceName(QStringLiteral("No such device")), 0.0f);
    EXPECT_EQ(engine.getVolumeValueFromDeviceNameForInput(QStringLiteral("Speakers")), 0.0f);

    // The input-side helpers by ID.
    const AudioDeviceID micID = engine.getTheInputDeviceIDFromName(mic);
    // Nothing is returned here, so the result is checked by reading the volume back.
    engine.setInputDevice(micID, 0.75f);
    EXPECT_NEAR(engine.getInputDeviceVolume(micID), 0.75f, 0.001f);
    EXPECT_TRUE(engine.isDeviceVolumeGettableOnChannel(micID, 0));
    EXPECT_TRUE(engine.isDeviceVolumeSettableOnChannel(micID, 1));
    const AudioDeviceID speakersID = engine.getTheDeviceIDFromName(QStringLiteral("Speakers"));
    EXPECT_EQ(engine.getInputDeviceVolume(speakersID), -1.0f);
    EXPECT_FALSE(engine.isDeviceVolumeGettableOnChannel(speakersID, 0));

    PulseDevices::setVolume(PulseSide::Sink, QStringLiteral("Speakers"), speakersBefore);
    PulseDevices::setVolume(PulseSide::Source, QStringLiteral("Mic"), micBefore);
    // PipeWire gives a sink that comes back by its name its last volume (as
    // PulseAudio's device-restore module does on a user's desktop): the
    // virtual device is left at full volume for the tests after this one.
    PulseDevices::setVolume(PulseSide::Sink, QStringLiteral("Brindleway_AudioDevice"), 1.0);
    PulseDevices::setVolume(PulseSide::Source, QStringLiteral("Brindleway_AudioDevice.monitor"), 1.0);
    // Takes back the name set at the start, so later tests do not find the virtual device named.
    TestEngine::setSystemDeviceName(QString());
}

TEST(AudioHardware, PlaysTheVirtualDeviceThroughToTheRealOutput)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    DefaultsKept kept;
    NullSink virtualDevice(QStringLiteral("Brindleway_AudioDevice"));
    ASSERT_TRUE(virtualDevice.loaded());

    // The virtual device is the input here: what programs play to it comes out of its monitor, and
    // the loopback carries that on to the speakers.
    const AudioDeviceID input = AudioHardware::getInputAudioDeviceIDForName(QStringLiteral("Brindleway_AudioDevice"));
    const AudioDeviceID output = AudioHardware::getOutputAudioDeviceIDForName(QStringLiteral("Speakers"));
    ASSERT_NE(input, 0u);
    ASSERT_NE(output, 0u);
    EXPECT_EQ(AudioHardware::getOutputAudioDeviceIDForName(QStringLiteral("No such device")), 0u);
    EXPECT_EQ(AudioHardware::getInputAudioDeviceIDForName(QStringLiteral("Speakers")), 0u);

    // Makes the virtual device the default output and sets it to full volume, so the sound passes
    // through it without being made quieter.
    ASSERT_TRUE(AudioHardware::setDefaultOutputDeviceForVirtualAudio());
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSinkName, QStringLiteral("Brindleway_AudioDevice"));
    EXPECT_DOUBLE_EQ(PulseDevices::volume(PulseSide::Sink, QStringLiteral("Brindleway_AudioDevice")).value_or(0), 1.0);

    // One left behind by an earlier run that crashed.
    const auto stale = PulseModules::load(
        QStringLiteral("module-loopback"),
        QStringLiteral("source=Brindleway_AudioDevice.monitor sink=Speakers source_dont_move=true sink_dont_move=true "
                       "sink_input_properties=\"brindleway.role=device-host\""));
    ASSERT_TRUE(stale.has_value());

    AudioDeviceHostManager& manager = AudioHardware::audioDeviceHostManager();
    // The two devices must be set before start, which refuses to run without them.
    manager.setInputDeviceID(input, output);
    EXPECT_EQ(manager.outputDeviceID(), output);
    ASSERT_TRUE(manager.start());
    ASSERT_TRUE(manager.loopbackModule().has_value());
    // The dont_move arguments keep the server from moving the loopback to other devices. Without
    // them it could follow a change of the default output and end up away from the speakers.
    bool pinned = false;
    for (const auto& module : PulseModules::list())
        if (module.index == *manager.loopbackModule())
            pinned = module.argument.contains(QStringLiteral("source=Brindleway_AudioDevice.monitor"))
                && module.argument.contains(QStringLiteral("sink=Speakers"))
                && module.argument.contains(QStringLiteral("source_dont_move=true"))
                && module.argument.contains(QStringLiteral("sink_dont_move=true"));
    EXPECT_TRUE(pinned);
    // The stale one is gone: ours is the only one left. (PipeWire's server
    // gives a freed module index to the next module, so indices cannot tell.)
    int hosts = 0;
    for (const auto& module : PulseModules::list())
        hosts += module.name == QLatin1String("module-loopback")
            && module.argument.contains(QStringLiteral("brindleway.role=device-host"));
    EXPECT_EQ(hosts, 1);

    // A 440 Hz tone played to the virtual device is heard on the speakers.
    EXPECT_GT(amplitudeHeardOnSpeakers(440.0), 0.05);
    // Stopped: the loopback is gone.
    const std::uint32_t module = *manager.loopbackModule();
    manager.stop();
    EXPECT_FALSE(manager.isRunning());
    for (const auto& m : PulseModules::list())
        EXPECT_NE(m.index, module) << m.name.toStdString() << " " << m.argument.toStdString();
    // The same tone must now be gone. The gap between 0.05 above and 0.01 here leaves room for
    // noise without blurring the two results.
    EXPECT_LT(amplitudeHeardOnSpeakers(440.0), 0.01);

    // The virtual device was played to: the first real output becomes the default.
    manager.setInputDeviceID(input, input);
    // The default is still the virtual device, set near the start of this test, so there is
    // something to correct.
    AudioHardware::correctOutputAudioDeviceInStartupIfNeeded();
    const QString defaultSink = PulseDevices::serverInfo()->defaultSinkName;
    EXPECT_FALSE(PulseDevices::isOwnNullSink(defaultSink));
    // Never the virtual device into itself.
    EXPECT_FALSE(manager.start());
    EXPECT_FALSE(manager.isRunning());
    // Clears both devices. The manager is not owned by this test, so it should not keep IDs of a
    // sink that is about to be unloaded.
    manager.setInputDeviceID(0, 0);
    EXPECT_FALSE(manager.start());
    EXPECT_FALSE(AudioHardware::setOutputAudioDeviceID(0));
    EXPECT_FALSE(AudioHardware::isLoadAudioDriver());
}

TEST(AudioDeviceEngine, NoServerGivesEmptyAnswers)
{
    QTemporaryDir nowhere;
    // The socket lies in a fresh, empty directory, so no server can be listening there.
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1/no-server-here").arg(nowhere.path()).toLocal8Bit());
    // Measures all the calls together. Each must give up at once when there is no server, because
    // a few long waits for a connection would exceed the three seconds.
    QElapsedTimer clock;
    clock.start();
    AudioDeviceEngine engine;
    // Adding and removing the listener must also work, and not hang, when there is no server to
    // listen to.
    engine.addSystemAudioDeviceChangeListener();
    EXPECT_TRUE(engine.getAllAudioInputDeviceNames().isEmpty());
    EXPECT_TRUE(engine.getAllAudioOutputDeviceNames().isEmpty());
    // Names come back empty, IDs as 0, volumes as 0.0 and changes as false: the same answers as
    // for an unknown device, so callers need no special case.
    EXPECT_EQ(engine.defaultOutputDevice(), QStringLiteral(""));
    EXPECT_EQ(engine.getCurrentAudioInputDevice(), 0u);
    EXPECT_FALSE(engine.changeAudioOutputDeviceWithName(QStringLiteral("Speakers")));
    EXPECT_FALSE(engine.setVolume(0.5f, QStringLiteral("Speakers")));
    EXPECT_EQ(engine.getVolumeValueFromDeviceName(QStringLiteral("Speakers")), 0.0f);
    EXPECT_TRUE(AudioHardware::getOutputDevices().isEmpty());
    EXPECT_FALSE(AudioHardware::setDefaultOutputDeviceForVirtualAudio());
    EXPECT_FALSE(GetDefaultOutputDeviceChangeInfo().has_value());
    engine.removeSystemAudioDeviceChangeListener();
    EXPECT_LT(clock.elapsed(), 3000);
}

// The play-through's stop unloads its loopback only while the index is still
// that loopback: after a restart of the sound server (and on PipeWire's,
// which gives a gone module's index to a later one) the index may be another
// program's play-through now, which the stop leaves playing.
TEST(AudioDeviceHostManager, TheStopLeavesAnotherLoopbackThatGotItsIndex)
{
    // A server of its own can be stopped and started without disturbing the desktop's, which is
    // why this test takes no "sound" lock.
    testenv::PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    testenv::UsingPulseServer usingServer(server.address());
    // Used before and after the restart. The modules must be loaded in the same order both times,
    // since the test depends on their indexes coming out the same.
    const auto loadPair = [] {
        for (const char* name : {"Brindleway_AudioDevice", "Heard"}) {
            PulseModules::load(QStringLiteral("module-null-sink"),
                               QStringLiteral("sink_name=%1 sink_properties=device.description=%1").arg(QLatin1String(name)));
            // Waits until the sink can be found, because the lookups by name that follow would
            // otherwise answer 0.
            PulseDevices::waitForDevice(PulseSide::Sink, QLatin1String(name), 3000);
        }
    };
    loadPair();
    AudioDeviceHostManager& manager = AudioHardware::audioDeviceHostManager();
    // The IDs are looked up after the sinks are loaded, so they belong to this server and not to
    // the desktop's.
    manager.setInputDeviceID(AudioHardware::getInputAudioDeviceIDForName(QStringLiteral("Brindleway_AudioDevice")),
                             AudioHardware::getOutputAudioDeviceIDForName(QStringLiteral("Heard")));
    ASSERT_TRUE(manager.start());
    // Kept from before the restart, to compare with the index that the other loopback gets.
    const std::uint32_t ours = *manager.loopbackModule();

    // The server numbers its modules anew: the same loads give the same
    // indexes, and another program's play-through gets that of ours.
    server.stop();
    ASSERT_TRUE(server.start());
    QElapsedTimer waited;
    waited.start();
    platform::Error error;
    // Listing the modules serves as a probe: an empty error domain means that the server answers.
    // The error is made new in each round, so a failure from an earlier one cannot linger. It
    // tries every 50 ms for up to ten seconds.
    do {
        error = platform::Error();
        PulseModules::list(&error);
        if (error.domain.isEmpty())
            break;
        QThread::msleep(50);
    } while (waited.elapsed() < 10000);
    ASSERT_TRUE(error.domain.isEmpty()) << error.localizedDescription().toStdString();
    loadPair();
    // Loaded third, after the pair, just as the manager's own was. It has the same source, sink
    // and role, but lacks the dont_move arguments, so neither the index nor the role is enough to
    // tell the two apart.
    const auto other = PulseModules::load(
        QStringLiteral("module-loopback"),
        QStringLiteral("source=Brindleway_AudioDevice.monitor sink=Heard sink_input_properties=\"brindleway.role=device-host\""));
    ASSERT_TRUE(other.has_value());
    // The test has a meaning only if the indexes are equal. With another index the stop would
    // leave this loopback alone in any case.
    ASSERT_EQ(*other, ours) << "the restarted server numbered its modules otherwise";

    manager.stop();
    // The manager counts as stopped even though it unloaded nothing.
    EXPECT_FALSE(manager.isRunning());
    bool kept = false;
    // Looks for the index on the server, as only its list can tell whether the other loopback is
    // still there.
    for (const auto& module : PulseModules::list())
        kept = kept || module.index == *other;
    EXPECT_TRUE(kept) << "the stop unloaded a loopback that was not its own";
}
