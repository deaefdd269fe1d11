/*
 * Checks process-wide switches and one date helper: keeping the system awake, the recording flag,
 * the tooltip delay and the shift of a date by the local offset. The keep-awake part is observed
 * through a named timer below the application object, so an application instance has to exist and
 * its events must be processed for the timer to fire. Tests that turn a switch on turn it off
 * again before they end.
 */
#include "shared/ToolSystem.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimeZone>
#include <QTimer>

#include <ctime>

namespace {

// Counts by object name through the children of the application, so the result follows the real
// timers and not a flag kept by ToolSystem.
int keepAwakeTimers()
{
    return int(QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("ToolSystem.keepAwake")).size());
}

// Must run before the first enabling, because the bus address is read from the environment when
// the connection is made.
void noSystemBus()
{
    // No logind here: the inhibitor request fails quickly and is only logged.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-bus");
}

} // namespace

TEST(ToolSystem, EnablingTwiceMakesOneTimerThatFiresAtOnce)
{
    noSystemBus();
    ToolSystem::setAllowKeepSystemWakeEnable(false); // none yet: nothing happens
    EXPECT_EQ(keepAwakeTimers(), 0);

    ToolSystem::setAllowKeepSystemWakeEnable(true);
    ToolSystem::setAllowKeepSystemWakeEnable(true);
    EXPECT_EQ(keepAwakeTimers(), 1);
    EXPECT_TRUE(ToolSystem::isKeepSystemWakeEnabled());
    const QTimer* timer = QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("ToolSystem.keepAwake"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 30000);
    EXPECT_FALSE(timer->isSingleShot());

    // The call returned before the first firing; it comes on the next pass.
    EXPECT_EQ(ToolSystem::keepAwakeTickCount(), 0u);
    // The interval is 30 seconds, so a tick during this single pass can't come from it. It is the
    // immediate first one, and it must come once although enabling was called twice.
    QCoreApplication::processEvents();
    EXPECT_EQ(ToolSystem::keepAwakeTickCount(), 1u);

    ToolSystem::setAllowKeepSystemWakeEnable(false);
    // No events run between the call and this count, so a timer merely queued with deleteLater
    // would still be found.
    EXPECT_EQ(keepAwakeTimers(), 0);
    EXPECT_FALSE(ToolSystem::isKeepSystemWakeEnabled());
    ToolSystem::setAllowKeepSystemWakeEnable(false);
    EXPECT_EQ(keepAwakeTimers(), 0);
}

// The state is a flag and not a counter: after two calls with true, a single false clears it.
TEST(ToolSystem, RecordingStateIsKept)
{
    EXPECT_FALSE(ToolSystem::isRecordingActive());
    ToolSystem::setRecordingActive(true);
    ToolSystem::setRecordingActive(true);
    EXPECT_TRUE(ToolSystem::isRecordingActive());
    ToolSystem::setRecordingActive(false);
    EXPECT_FALSE(ToolSystem::isRecordingActive());
}

TEST(ToolSystem, TooltipDelayStoresTheWholePart)
{
    struct Case {
        double value;
        qint64 stored;
    };
    // The fraction is dropped towards zero, so 10.9 becomes 10 and -2.5 becomes -2, not -3.
    for (const Case c : {Case{10, 10}, Case{10.9, 10}, Case{-2.5, -2}, Case{0.4, 0}}) {
        ToolSystem::setSystemDefaultTooltipsShowTimeInterval(c.value);
        platform::UserDefaults::resetAll(); // read back from the file
        const auto stored = platform::UserDefaults::standard()->object(QStringLiteral("NSInitialToolTipDelay"));
        ASSERT_TRUE(stored.has_value());
        // The value must be stored as an integer; a stored double would pass the comparison below
        // once converted.
        EXPECT_EQ(stored->typeId(), QMetaType::LongLong) << c.value;
        EXPECT_EQ(stored->toLongLong(), c.stored) << c.value;
    }
}

TEST(ToolSystem, DatesMoveByTheLocalOffsetAtThatDate)
{
    // Central European time, written as a rule so that no zone files are needed.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library take up the new TZ value. The sign in such rules counts westwards, so
    // CET-1 is one hour ahead of UTC, and summer time adds another.
    tzset();

    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(ToolSystem::getNowDateFromatAnyDate(winter), winter.addSecs(3600));
    EXPECT_EQ(ToolSystem::getNowDateFromatAnyDate(summer), summer.addSecs(7200));
    // The offset of the given date counts, not today's.
    const QDateTime beforeSwitch(QDate(2024, 3, 31), QTime(0, 59), Qt::UTC);
    // Summer time starts on the last Sunday of March at 02:00 local time, which is 01:00 UTC. One
    // minute earlier the shift is still 3600 seconds, from here on it is 7200.
    const QDateTime afterSwitch(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
    EXPECT_EQ(ToolSystem::getNowDateFromatAnyDate(beforeSwitch), beforeSwitch.addSecs(3600));
    EXPECT_EQ(ToolSystem::getNowDateFromatAnyDate(afterSwitch), afterSwitch.addSecs(7200));
    EXPECT_FALSE(ToolSystem::getNowDateFromatAnyDate(QDateTime()).isValid());
}
