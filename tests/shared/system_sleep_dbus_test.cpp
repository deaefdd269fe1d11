// The sleep request and the keep-awake inhibitor against a fake logind on a
// private bus that stands in for the system bus (nothing here can put the
// machine to sleep).
#include "shared/AppSettings.h"
#include "shared/ToolSystem.h"

#include "platform/Logind.h"
#include "support/PrivateSystemBus.h"

#include <gtest/gtest.h>

namespace {

// The four letters are packed with the first in the highest byte: 's' 0x73, 'l' 0x6C, 'e' 0x65 and
// 'p' 0x70 make 0x736C6570.
constexpr quint32 kSleep = (quint32('s') << 24) | (quint32('l') << 16) | (quint32('e') << 8) | quint32('p');

// The bus is started for each test, but the fake logind is put on it by the tests that call
// publishLogind(), so a test can also run against a bus where nobody answers for logind.
class SleepOverDBus : public testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // A fatal failure in SetUp makes gtest skip the test body, so no test here runs without
        // its private bus.
        ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    }

    void publishLogind()
    {
        QString why;
        ASSERT_TRUE(logind.publish(bus.address(), &why)) << why.toStdString();
    }

    testsupport::PrivateSystemBus bus;
    // Declared after the bus so that it is destroyed first, while the bus it was published on
    // still exists.
    testsupport::FakeLogind logind;
};

} // namespace

TEST_F(SleepOverDBus, TheSleepRequestReachesLogindWithoutAnInteractivePrompt)
{
    publishLogind();
    EXPECT_EQ(AppSettings::SendAppleEventToSystemProcess(kSleep), 0);
    AppSettings::shutdownComputer(true);
    // One entry per suspend call, holding its interactive flag: the first comes from the event,
    // the second from shutdownComputer(true).
    EXPECT_EQ(logind.suspendCalls(), (std::vector<bool>{false, false}));
}

TEST_F(SleepOverDBus, WithoutLogindTheResultIsAnError)
{
    // publishLogind() is left out on purpose: the bus is up but has no logind on it.
    platform::Error error;
    const int result = platform::Logind::suspend(&error);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_NE(AppSettings::SendAppleEventToSystemProcess(kSleep), 0);
    AppSettings::shutdownComputer(true); // the error is dropped
}

TEST_F(SleepOverDBus, OtherEventsAndNoAreNotSent)
{
    publishLogind();
    const quint32 quit = (quint32('q') << 24) | (quint32('u') << 16) | (quint32('i') << 8) | quint32('t');
    EXPECT_NE(AppSettings::SendAppleEventToSystemProcess(quit), 0);
    AppSettings::shutdownComputer(false);
    // A real request afterwards is the first one logind sees.
    EXPECT_EQ(AppSettings::SendAppleEventToSystemProcess(kSleep), 0);
    // The suspend count shows what was not sent: had the quit event or the declined shutdown
    // reached logind, it would be 2 or 3 by now.
    EXPECT_EQ(logind.suspendCalls().size(), 1u);
}

TEST_F(SleepOverDBus, KeepAwakeHoldsASleepInhibitorUntilDisabled)
{
    publishLogind();
    ToolSystem::setAllowKeepSystemWakeEnable(true);
    // Polled, because the inhibitor need not be held yet when the setter returns.
    ASSERT_TRUE(testsupport::waitUntil([] { return ToolSystem::holdsSleepInhibitor(); }));

    const auto calls = logind.inhibitCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(calls[0].who, QStringLiteral("Reelwright"));
    EXPECT_EQ(calls[0].mode, QStringLiteral("block"));
    EXPECT_FALSE(calls[0].why.isEmpty());
    // The fake keeps the read end for each inhibitor it handed out; that end reads as closed once
    // our side has dropped its descriptor.
    EXPECT_FALSE(testsupport::FakeLogind::isClosed(calls[0].readEnd));

    ToolSystem::setAllowKeepSystemWakeEnable(false);
    // Our side lets go before the setter returns, so this is checked at once; the fake's view of
    // the closing is polled for.
    EXPECT_FALSE(ToolSystem::holdsSleepInhibitor());
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::FakeLogind::isClosed(calls[0].readEnd); }));
}

TEST_F(SleepOverDBus, OurOwnInhibitorIsLetGoBeforeTheSleepRequest)
{
    publishLogind();
    ToolSystem::setAllowKeepSystemWakeEnable(true);
    ASSERT_TRUE(testsupport::waitUntil([] { return ToolSystem::holdsSleepInhibitor(); }));

    AppSettings::shutdownComputer(true);
    EXPECT_EQ(logind.suspendCalls(), std::vector<bool>{false});
    // Order matters here: a "block" inhibitor on sleep would stand in the way of our own request,
    // so it has to be closed by the time the suspend call arrives.
    EXPECT_EQ(logind.inhibitorsClosedAtSuspend(), std::vector<bool>{true});
    EXPECT_FALSE(ToolSystem::holdsSleepInhibitor());
}

TEST_F(SleepOverDBus, InhibitReturnsAHeldDescriptor)
{
    publishLogind();
    platform::Error error;
    platform::Logind::InhibitLock lock = platform::Logind::inhibit(
        QStringLiteral("sleep"), QStringLiteral("Reelwright"), QStringLiteral("test"), QStringLiteral("block"), &error);
    ASSERT_TRUE(lock.isHeld()) << error.localizedDescription().toStdString();
    const auto calls = logind.inhibitCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(testsupport::FakeLogind::isClosed(calls[0].readEnd));
    // Releasing the lock gives up its descriptor, which the fake then sees as a closed read end.
    lock.release();
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::FakeLogind::isClosed(calls[0].readEnd); }));
}

TEST(ScreenSaverOverDBus, TheDesktopInhibitorIsHeldWhileARecordingRuns)
{
    testsupport::PrivateSystemBus session;
    QString why;
    // The second argument names the session bus variable, so a client looking for the desktop's
    // session bus finds this private one.
    ASSERT_TRUE(session.start(&why, "DBUS_SESSION_BUS_ADDRESS")) << why.toStdString();
    testsupport::FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.publish(session.address(), &why)) << why.toStdString();

    ToolSystem::setRecordingActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screenSaver.inhibited().size() == 1; }));
    ToolSystem::setRecordingActive(true); // already recording: no second inhibitor
    ToolSystem::setRecordingActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screenSaver.uninhibited().size() == 1; }));
    // Both lists being equal means that the inhibitor given back is the very one that was taken.
    EXPECT_EQ(screenSaver.uninhibited(), screenSaver.inhibited());
    // Checked again after the release has come through, which gives a second request from the
    // repeated call time to show up.
    EXPECT_EQ(screenSaver.inhibited().size(), 1u);
}
