// The sound-server layer against the test desktop's server: sink "Speakers"
// (default), sine source "Mic" (default).

#include "platform/media/AudioCaptureDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QCoreApplication>
#include <QThread>

#include <pulse/def.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform;

namespace {

// True when the command ended by itself within 10 s with exit code 0. The exit status is looked at
// before the code, since the code means nothing after a crash.
bool pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The result points into the list that was passed in, or is null when no device has the name. The
// list must stay alive and unchanged while the pointer is used, so callers keep it in a variable
// of their own.
const PulseDeviceInfo* find(const QList<PulseDeviceInfo>& list, const QString& name)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const PulseDeviceInfo& d) { return d.name == name; });
    return it == list.end() ? nullptr : &*it;
}

// Loads a null sink for the test's length.
class NullSink {
public:
    // The description gets single quotes of its own inside the quoted sink_properties value, so
    // "Other Output" stays one property: device.description='Other Output'. It must not hold a
    // single quote itself, which would end that inner quoting.
    NullSink(const QString& name, const QString& description)
    {
        m_module = PulseModules::load(QStringLiteral("module-null-sink"),
                                      PulseModules::argument(QStringLiteral("sink_name"), name) + u' '
                                          + PulseModules::argument(QStringLiteral("sink_properties"),
                                                                   QStringLiteral("device.description='%1'").arg(description)));
    }
    ~NullSink()
    {
        if (m_module)
            PulseModules::unload(*m_module);
    }
    bool loaded() const { return m_module.has_value(); }
    std::uint32_t module() const { return *m_module; }

private:
    // Empty when the load failed; the destructor then has nothing to unload.
    std::optional<std::uint32_t> m_module;
};

} // namespace

TEST(PulseDevices, ListsSinksSourcesAndServer)
{
    // Held for the whole test because the defaults are compared below, and other tests change them
    // for a while.
    testenv::DesktopLock lock(QStringLiteral("sound"));
    Error error;
    const QList<PulseDeviceInfo> sinks = PulseDevices::sinks(&error);
    const QList<PulseDeviceInfo> sources = PulseDevices::sources(&error);

    const PulseDeviceInfo* speakers = find(sinks, QStringLiteral("Speakers"));
    ASSERT_NE(speakers, nullptr) << error.localizedDescription().toStdString();
    EXPECT_EQ(speakers->side, PulseSide::Sink);
    EXPECT_EQ(speakers->description, QStringLiteral("Speakers"));
    EXPECT_EQ(speakers->monitorSource, QStringLiteral("Speakers.monitor"));
    EXPECT_GT(speakers->channels, 0);
    EXPECT_EQ(speakers->properties.value(QStringLiteral("device.description")), QStringLiteral("Speakers"));

    const PulseDeviceInfo* mic = find(sources, QStringLiteral("Mic"));
    ASSERT_NE(mic, nullptr);
    EXPECT_FALSE(mic->isMonitor);
    EXPECT_EQ(mic->side, PulseSide::Source);
    const PulseDeviceInfo* monitor = find(sources, QStringLiteral("Speakers.monitor"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_EQ(monitor->monitorOfSink, QStringLiteral("Speakers"));
    // A monitor refers to its sink by name and by index, and both must lead to the same device.
    EXPECT_EQ(monitor->monitorOfSinkIndex, speakers->index);

    const auto server = PulseDevices::serverInfo(&error);
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->defaultSinkName, QStringLiteral("Speakers"));
    EXPECT_EQ(server->defaultSourceName, QStringLiteral("Mic"));
    EXPECT_FALSE(server->serverName.isEmpty());
    EXPECT_EQ(server->isPipeWire(), testenv::onPipeWire());
    EXPECT_EQ(PulseConnection::shared().serverName(), server->serverName);

    // Asking for one device must agree with the list. The two sides have separate names: "Mic" is
    // found as a source, and the same name asked for as a sink is an error.
    const auto one = PulseDevices::device(PulseSide::Source, QStringLiteral("Mic"));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->index, mic->index);
    EXPECT_FALSE(PulseDevices::device(PulseSide::Sink, QStringLiteral("Mic"), &error).has_value());
    EXPECT_EQ(error.domain, QString::fromLatin1(kPulseErrorDomain));
}

TEST(PulseDevices, CaptureDevicesAreRealSourcesAndOurOwnMonitors)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    // Declared after the lock, so both sinks are unloaded before the lock is released and no other
    // test that takes it sees them.
    NullSink other(QStringLiteral("Reelwright_Test_Other"), QStringLiteral("Other Output"));
    NullSink own(QStringLiteral("Brindleway_AudioDevice"), QStringLiteral("Brindleway_AudioDevice"));
    ASSERT_TRUE(other.loaded());
    ASSERT_TRUE(own.loaded());

    const QList<AudioCaptureDevice> devices = audioCaptureDevices();
    const auto mic = PulseDevices::device(PulseSide::Source, QStringLiteral("Mic"));
    ASSERT_TRUE(mic.has_value());
    // The whole entry is compared, id and name together. The name comes from the server's own
    // answer, so the test does not depend on how the server words it.
    EXPECT_TRUE(devices.contains(AudioCaptureDevice{QStringLiteral("Mic"), mic->description}));
    // The monitor is offered under its sink's description, not under the "Monitor of ..." text
    // that the server gives to monitor sources.
    EXPECT_TRUE(devices.contains(AudioCaptureDevice{QStringLiteral("Brindleway_AudioDevice.monitor"),
                                                    QStringLiteral("Brindleway_AudioDevice")}));
    // Both the desktop's sink and the other null sink have monitors on the server, so their
    // absence here comes from the filter and not from missing sources.
    for (const AudioCaptureDevice& device : devices) {
        EXPECT_NE(device.uniqueID, QStringLiteral("Speakers.monitor"));
        EXPECT_NE(device.uniqueID, QStringLiteral("Reelwright_Test_Other.monitor"));
    }
}

TEST(PulseDevices, DefaultsChangeByNameAndUnknownNamesFail)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    NullSink other(QStringLiteral("Reelwright_Test_Other"), QStringLiteral("Other Output"));
    ASSERT_TRUE(other.loaded());

    Error error;
    ASSERT_TRUE(PulseDevices::setDefault(PulseSide::Sink, QStringLiteral("Reelwright_Test_Other"), &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSinkName, QStringLiteral("Reelwright_Test_Other"));

    // The server would remember any name; a name no device has is refused here.
    EXPECT_FALSE(PulseDevices::setDefault(PulseSide::Sink, QStringLiteral("No_Such_Sink"), &error));
    // "Speakers" exists, but as a sink; its source is called "Speakers.monitor". The name must be
    // checked on the side it is asked for.
    EXPECT_FALSE(PulseDevices::setDefault(PulseSide::Source, QStringLiteral("Speakers"), &error));
    // The two refused calls must leave the earlier choice in place.
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSinkName, QStringLiteral("Reelwright_Test_Other"));

    // Put back while the other sink still exists and the lock is held, so the next test finds the
    // usual default.
    EXPECT_TRUE(PulseDevices::setDefault(PulseSide::Sink, QStringLiteral("Speakers")));
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSinkName, QStringLiteral("Speakers"));
}

TEST(PulseDevices, VolumeAndMuteBySide)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    // One side's device, with the pactl commands that change the same values from outside.
    struct Side {
        PulseSide side;
        QString name;
        QString pactlVolume;
        QString pactlMute;
    };
    const Side sides[] = {
        {PulseSide::Sink, QStringLiteral("Speakers"), QStringLiteral("set-sink-volume"), QStringLiteral("set-sink-mute")},
        {PulseSide::Source, QStringLiteral("Mic"), QStringLiteral("set-source-volume"), QStringLiteral("set-source-mute")},
    };
    for (const Side& s : sides) {
        SCOPED_TRACE(s.name.toStdString());
        // Remembered so that the end of the round can restore it; a device whose volume cannot be
        // read counts as full.
        const double before = PulseDevices::volume(s.side, s.name).value_or(1.0);

        ASSERT_TRUE(PulseDevices::setVolume(s.side, s.name, 0.5));
        // A missing volume becomes -1, which can never be near 0.5. The tolerance is there because
        // the server keeps volumes in whole steps.
        EXPECT_NEAR(PulseDevices::volume(s.side, s.name).value_or(-1), 0.5, 0.001);

        // Another program's changes are seen (PipeWire's server reports them
        // a moment after it answered that program).
        ASSERT_TRUE(pactl({s.pactlVolume, s.name, QStringLiteral("150%")}));
        // The server now holds 150 %, yet the reading must be exactly 1.0: anything above full is
        // reported as full.
        EXPECT_TRUE(testenv::spinUntil([&] { return PulseDevices::volume(s.side, s.name).value_or(-1) == 1.0; }, 2000));

        // Our own change is read back without waiting, so the setter may not return before the
        // server has applied it. The changes made through pactl below get up to 2 s instead.
        ASSERT_TRUE(PulseDevices::setMute(s.side, s.name, true));
        // Compared with a filled optional, so a failed query, which is empty, does not pass for
        // either state.
        EXPECT_EQ(PulseDevices::isMuted(s.side, s.name), std::optional<bool>(true));
        EXPECT_TRUE(PulseDevices::device(s.side, s.name)->muted);
        ASSERT_TRUE(PulseDevices::setMute(s.side, s.name, false));
        EXPECT_EQ(PulseDevices::isMuted(s.side, s.name), std::optional<bool>(false));

        ASSERT_TRUE(pactl({s.pactlMute, s.name, QStringLiteral("1")}));
        // Nothing here was changed through our own calls, so a value remembered from the last
        // setMute would still say false and fail.
        EXPECT_TRUE(testenv::spinUntil([&] { return PulseDevices::isMuted(s.side, s.name) == std::optional<bool>(true); }, 2000));
        ASSERT_TRUE(pactl({s.pactlMute, s.name, QStringLiteral("0")}));
        EXPECT_TRUE(testenv::spinUntil([&] { return PulseDevices::isMuted(s.side, s.name) == std::optional<bool>(false); }, 2000));

        Error error;
        EXPECT_FALSE(PulseDevices::setVolume(s.side, QStringLiteral("No_Such_Device"), 0.5, &error));
        EXPECT_EQ(error.code, PA_ERR_NOENTITY);
        EXPECT_FALSE(PulseDevices::volume(s.side, QStringLiteral("No_Such_Device")).has_value());
        EXPECT_FALSE(PulseDevices::setMute(s.side, QStringLiteral("No_Such_Device"), true));
        EXPECT_FALSE(PulseDevices::isMuted(s.side, QStringLiteral("No_Such_Device")).has_value());
        // A device without a name is refused and not taken for the default one.
        EXPECT_FALSE(PulseDevices::setVolume(s.side, QString(), 0.5));

        PulseDevices::setVolume(s.side, s.name, before);
    }
}

TEST(PulseModules, LoadListUnloadAndRefuse)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    Error error;
    // The description holds a space: quoted, it stays one property.
    const auto index = PulseModules::load(
        QStringLiteral("module-null-sink"),
        PulseModules::argument(QStringLiteral("sink_name"), QStringLiteral("Reelwright_Test_Module")) + u' '
            + PulseModules::argument(QStringLiteral("sink_properties"), QStringLiteral("device.description='Two Words'")),
        &error);
    ASSERT_TRUE(index.has_value()) << error.localizedDescription().toStdString();

    const QList<PulseModuleInfo> modules = PulseModules::list();
    // Looked up by index, because the same module can be loaded several times under one name.
    auto it = std::find_if(modules.begin(), modules.end(), [&](const PulseModuleInfo& m) { return m.index == *index; });
    ASSERT_NE(it, modules.end());
    EXPECT_EQ(it->name, QStringLiteral("module-null-sink"));
    EXPECT_TRUE(it->argument.contains(QStringLiteral("Reelwright_Test_Module")));

    const auto sink = PulseDevices::device(PulseSide::Sink, QStringLiteral("Reelwright_Test_Module"));
    ASSERT_TRUE(sink.has_value());
    EXPECT_EQ(sink->description, QStringLiteral("Two Words"));
    // The link back from a sink to the module that made it, which is the index that unload takes.
    EXPECT_EQ(sink->ownerModule, *index);

    ASSERT_TRUE(PulseModules::unload(*index, &error));
    // Asked right after the unload without waiting: the sink must be gone once the call has
    // returned.
    EXPECT_FALSE(PulseDevices::device(PulseSide::Sink, QStringLiteral("Reelwright_Test_Module")).has_value());
    EXPECT_FALSE(PulseModules::unload(*index, &error)); // already gone

    // A value that tries to add an argument stays inside its own: one (odd) sink name.
    const auto odd = PulseModules::load(QStringLiteral("module-null-sink"),
                                        PulseModules::argument(QStringLiteral("sink_name"), QStringLiteral("x sink_name=Evil")),
                                        &error);
    // Checked while the module is still loaded, since afterwards the sink would be absent in any
    // case.
    EXPECT_FALSE(PulseDevices::device(PulseSide::Sink, QStringLiteral("Evil")).has_value());
    // The server may accept or refuse the odd name, and either is fine; an accepted one only has
    // to be cleaned up.
    if (odd)
        PulseModules::unload(*odd);
    EXPECT_FALSE(PulseModules::load(QStringLiteral("module-does-not-exist"), QString(), &error).has_value());
    EXPECT_EQ(error.domain, QString::fromLatin1(kPulseErrorDomain));
}

TEST(PulseModules, NamesWithSpacesQuotesAndBackslashesLoadAsWritten)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    // PipeWire's server cannot carry a quote inside a value: it keeps the
    // backslash that stops the quote from ending the value.
    const bool pipeWire = testenv::onPipeWire();
    // A text to send and the form in which PipeWire's server hands it back; PulseAudio must return
    // the text itself.
    struct Case {
        QString description;
        QString onPipeWire; // what arrives there
    };
    // On PipeWire each kind of quote comes back with a backslash before it, so say "hi" arrives as
    // say \"hi\". A backslash inside the text stays single, while one at the very end arrives
    // doubled. The last text would change the description to "Evil" if its space ended the value.
    const Case cases[] = {
        {QStringLiteral("System Sound"), QStringLiteral("System Sound")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\"")},
        {QStringLiteral("it's \"both\" \\ kinds"), QStringLiteral("it\\'s \\\"both\\\" \\ kinds")},
        {QStringLiteral("back\\slash \\"), QStringLiteral("back\\slash \\\\")},
        {QStringLiteral("x device.description=Evil"), QStringLiteral("x device.description=Evil")},
    };
    for (const Case& c : cases) {
        Error error;
        // The properties form a list inside one argument, so their values are quoted for the list
        // and again for the module's arguments. The same text goes into two properties, which
        // shows that the first value ends where it should and does not swallow the second.
        const QString arguments = PulseModules::argument(QStringLiteral("sink_name"), QStringLiteral("Reelwright_Test_Quotes"))
            + u' '
            + PulseModules::properties(QStringLiteral("sink_properties"),
                                       {{QStringLiteral("device.description"), c.description},
                                        {QStringLiteral("brindleway.uid"), c.description}});
        const auto index = PulseModules::load(QStringLiteral("module-null-sink"), arguments, &error);
        ASSERT_TRUE(index.has_value()) << arguments.toStdString() << ": " << error.localizedDescription().toStdString();
        const auto sink = PulseDevices::device(PulseSide::Sink, QStringLiteral("Reelwright_Test_Quotes"));
        // Not an ASSERT: the round has to reach its unload, because the next one uses the same
        // sink name and must not find this sink.
        EXPECT_TRUE(sink.has_value());
        if (sink) {
            const QString expected = pipeWire ? c.onPipeWire : c.description;
            EXPECT_EQ(sink->description, expected);
            EXPECT_EQ(sink->properties.value(QStringLiteral("brindleway.uid")), expected);
        }
        EXPECT_TRUE(PulseModules::unload(*index));
    }

    // A plain argument with both quotes reaches the module as one value.
    // PulseAudio makes a valid sink name of it by replacing what it does not
    // allow; PipeWire's server keeps it, with the backslash before the quote.
    Error error;
    const auto index = PulseModules::load(
        QStringLiteral("module-null-sink"),
        PulseModules::argument(QStringLiteral("sink_name"), QStringLiteral("Reelwright it's \"q\"")), &error);
    ASSERT_TRUE(index.has_value()) << error.localizedDescription().toStdString();
    // PulseAudio puts one underscore for each space and quote, hence the two in a row before q. In
    // a plain argument PipeWire leaves the single quote bare, and only the double quotes keep
    // their backslash; in the property list above both kinds had one.
    const QString name = pipeWire ? QStringLiteral("Reelwright it's \\\"q\\\"") : QStringLiteral("Reelwright_it_s__q_");
    EXPECT_TRUE(PulseDevices::waitForDevice(PulseSide::Sink, name, 3000)) << name.toStdString();
    PulseModules::unload(*index);
}

TEST(PulseDevices, FeedbackIsSeenForASinksOwnMonitor)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    // The arguments are the source being recorded and the sink being played to. Playing into the
    // sink whose monitor is recorded would return the sound to itself.
    EXPECT_TRUE(PulseDevices::wouldFeedBack(QStringLiteral("Speakers.monitor"), QStringLiteral("Speakers")));
    EXPECT_FALSE(PulseDevices::wouldFeedBack(QStringLiteral("Mic"), QStringLiteral("Speakers")));
    // A source that is not there cannot close a loop, so the answer is no and not an error.
    EXPECT_FALSE(PulseDevices::wouldFeedBack(QStringLiteral("No_Such_Source"), QStringLiteral("Speakers")));
    // Both devices are really loaded, so the answers below are about existing monitors and not
    // about unknown names.
    NullSink virtualDevice(QString::fromLatin1(kVirtualDeviceSinkName), QString::fromLatin1(kVirtualDeviceSinkName));
    NullSink aggregate(QString::fromLatin1(kAggregateDeviceSinkName), QString::fromLatin1(kAggregateDeviceSinkName));
    ASSERT_TRUE(virtualDevice.loaded() && aggregate.loaded());
    const QString virtualMonitor = QString::fromLatin1(kVirtualDeviceSinkName) + QStringLiteral(".monitor");
    const QString aggregateMonitor = QString::fromLatin1(kAggregateDeviceSinkName) + QStringLiteral(".monitor");
    EXPECT_TRUE(PulseDevices::wouldFeedBack(virtualMonitor, QString::fromLatin1(kVirtualDeviceSinkName)));
    // The loop has one more step here: what is played to the virtual device goes on to the
    // aggregate device, and so into the monitor being recorded.
    EXPECT_TRUE(PulseDevices::wouldFeedBack(aggregateMonitor, QString::fromLatin1(kVirtualDeviceSinkName)));
    // The aggregate device is fed from the virtual device: that is no loop.
    EXPECT_FALSE(PulseDevices::wouldFeedBack(virtualMonitor, QString::fromLatin1(kAggregateDeviceSinkName)));
    EXPECT_FALSE(PulseDevices::wouldFeedBack(virtualMonitor, QStringLiteral("Speakers")));
}

TEST(PulseConnection, EventsArriveOnTheWorkerThreadWhereRequestsWork)
{
    testenv::DesktopLock lock(QStringLiteral("sound"));
    // The handler uses these locals by reference from another thread, so it has to be removed
    // before the test returns.
    std::mutex mutex;
    std::condition_variable changed;
    bool sawNewSink = false;
    bool requestInHandlerWorked = false;
    bool onMainThread = false;
    const QString name = QStringLiteral("Reelwright_Test_Events");

    ASSERT_TRUE(PulseConnection::shared().ensureConnected());
    const auto token = PulseConnection::shared().addEventHandler([&](const PulseEvent& event) {
        if (event.facility != PulseFacility::Sink || event.type != PulseEventType::New)
            return;
        // A blocking request from the handler: it would deadlock inside a loop callback.
        const auto sinks = PulseDevices::sinks();
        // Taken after the request, so the mutex is not held while the handler waits for the
        // server.
        std::lock_guard guard(mutex);
        // Index and name must both match, so a sink that some other program adds meanwhile does
        // not count.
        for (const PulseDeviceInfo& sink : sinks)
            if (sink.index == event.index && sink.name == name)
                sawNewSink = requestInHandlerWorked = true;
        // Once true it stays true: a single event on the main thread is enough to fail the test.
        onMainThread = onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        changed.notify_all();
    });
    // Loaded after the handler is in place, or its event could pass unseen.
    NullSink sink(name, name);
    ASSERT_TRUE(sink.loaded());
    {
        // The inner block gives the mutex back before the handler is removed, so a handler still
        // running can take it and finish. The wait's own result is not needed: after a timeout the
        // flags below fail the test.
        std::unique_lock guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return sawNewSink; });
    }
    PulseConnection::shared().removeEventHandler(token);
    std::lock_guard guard(mutex);
    EXPECT_TRUE(sawNewSink);
    EXPECT_TRUE(requestInHandlerWorked);
    EXPECT_FALSE(onMainThread);
}
