// The connection without a server, and across a server restart. Each test
// points PULSE_SERVER somewhere of its own before the connection is made
// (every test runs in a process of its own).

#include "platform/media/AudioCaptureDevice.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include "platform/support/PrivatePulseServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pulse/def.h>

#include <condition_variable>
#include <mutex>

using namespace platform;

namespace {

// Asks the server anew on each call. A failed request gives an empty list, so false can also mean
// that the server did not answer.
bool hasSink(const QString& name)
{
    for (const PulseDeviceInfo& sink : PulseDevices::sinks())
        if (sink.name == name)
            return true;
    return false;
}

// Collects the connection's own events.
struct ConnectionEvents {
    // Guards the three counters, which the handler changes on the connection's thread while the
    // test waits on its own.
    std::mutex mutex;
    std::condition_variable changed;
    int connected = 0;
    int lost = 0;
    int newSinks = 0;
    PulseConnection::Token token = 0;

    ConnectionEvents()
    {
        // The handler keeps a pointer to this object, so it must stay in place until its
        // destructor has removed the handler.
        token = PulseConnection::shared().addEventHandler([this](const PulseEvent& event) {
            std::lock_guard lock(mutex);
            // A connection event is either a new connection or, whatever its other type, counted
            // as a loss.
            if (event.facility == PulseFacility::Connection)
                (event.type == PulseEventType::New ? connected : lost)++;
            if (event.facility == PulseFacility::Sink && event.type == PulseEventType::New)
                ++newSinks;
            changed.notify_all();
        });
    }
    ~ConnectionEvents() { PulseConnection::shared().removeEventHandler(token); }

    // The predicate runs with the mutex held, so it must read the counters directly and not lock
    // again. The counters only grow, so an event that came before the wait still satisfies it;
    // after the time limit the result is the predicate's last value.
    template <typename Predicate> bool waitFor(Predicate predicate, int seconds = 10)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return predicate(); });
    }
};

} // namespace

TEST(PulseConnection, NoServerGivesEmptyAnswersAndQuickErrors)
{
    QTemporaryDir nowhere;
    // A socket path inside a fresh, empty directory: nothing can be listening there.
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1/no-server-here").arg(nowhere.path()).toLocal8Bit());

    // One clock spans all the calls below, so a single one that waited for its full time limit
    // would fail the test.
    QElapsedTimer clock;
    clock.start();
    Error error;
    EXPECT_FALSE(PulseConnection::shared().ensureConnected(&error));
    EXPECT_EQ(error.domain, QString::fromLatin1(kPulseErrorDomain));
    EXPECT_TRUE(PulseDevices::sinks(&error).isEmpty());
    EXPECT_TRUE(PulseDevices::sources().isEmpty());
    EXPECT_FALSE(PulseDevices::serverInfo().has_value());
    EXPECT_FALSE(PulseDevices::setDefault(PulseSide::Sink, QStringLiteral("Speakers")));
    EXPECT_FALSE(PulseDevices::setVolume(PulseSide::Sink, QStringLiteral("Speakers"), 0.5));
    EXPECT_FALSE(PulseModules::load(QStringLiteral("module-null-sink"), QString()).has_value());
    EXPECT_TRUE(PulseModules::list().isEmpty());
    EXPECT_TRUE(audioCaptureDevices().isEmpty());
    EXPECT_FALSE(PulseConnection::shared().isConnected());
    // A refused connection fails at once: together far less than one request's bound.
    EXPECT_LT(clock.elapsed(), PulseConnection::kRequestTimeoutMs);
}

TEST(PulseConnection, SurvivesAServerRestart)
{
    testenv::PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());

    // Registered before the connection is made, so that no event of it is missed.
    ConnectionEvents events;
    ASSERT_TRUE(PulseConnection::shared().ensureConnected());
    ASSERT_TRUE(hasSink(QStringLiteral("Private")));
    EXPECT_EQ(PulseDevices::serverInfo()->defaultSinkName, QStringLiteral("Private"));

    server.stop();
    // The loss is noticed on another thread, so the test waits for the event before it asks for
    // the state.
    ASSERT_TRUE(events.waitFor([&] { return events.lost >= 1; }));
    EXPECT_FALSE(PulseConnection::shared().isConnected());
    EXPECT_TRUE(PulseDevices::sinks().isEmpty()); // fails, does not hang

    // The count is read while the server is down and compared later, so a connection made before
    // the stop cannot pass for the new one. The lock is needed because the handler writes the same
    // counter.
    const int connectedBefore = [&] { std::lock_guard l(events.mutex); return events.connected; }();
    // PULSE_SERVER is not set again: the server must come back at the same address for the
    // connection to find it.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(events.waitFor([&] { return events.connected > connectedBefore; }));
    EXPECT_TRUE(hasSink(QStringLiteral("Private")));

    // Subscribed again: a new sink on the new server is reported.
    const auto module = PulseModules::load(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=After_Restart"));
    ASSERT_TRUE(module.has_value());
    EXPECT_TRUE(events.waitFor([&] { return events.newSinks >= 1; }));
    EXPECT_TRUE(hasSink(QStringLiteral("After_Restart")));
    PulseModules::unload(*module);
    server.stop();
}

TEST(PulseConnection, AServerThatStopsAnsweringGivesBoundedFailures)
{
    testenv::PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());
    ASSERT_TRUE(PulseConnection::shared().ensureConnected());

    // The connection is already made, so what fails below is a request without an answer, not a
    // refused connection. PA_ERR_TIMEOUT tells the two apart.
    server.freeze();
    Error error;
    EXPECT_TRUE(PulseDevices::sinks(&error).isEmpty());
    EXPECT_EQ(error.code, PA_ERR_TIMEOUT);
    EXPECT_FALSE(PulseModules::load(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=Frozen"), &error));
    server.thaw();

    // The late answers to the abandoned requests do no harm; the connection goes on.
    EXPECT_TRUE(hasSink(QStringLiteral("Private")));
    // The load was given up on this side, but the server may still carry it out once it runs
    // again. A module found by its argument is therefore unloaded; finding none is fine too.
    for (const PulseModuleInfo& module : PulseModules::list())
        if (module.argument.contains(QStringLiteral("Frozen")))
            PulseModules::unload(module.index);
}
