#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Tests take the desktop locks in one order: one that does not ends at once,
// instead of waiting for ever on a test that holds them the other way round.
TEST(DesktopLockDeathTest, ALockTakenOutOfOrderEndsTheTestAndInOrderAllAreHeld)
{
    QTemporaryDir locks;
    ASSERT_TRUE(locks.isValid());
    qputenv("REELWRIGHT_TEST_DESKTOP_LOCKS", locks.path().toLocal8Bit());
    EXPECT_DEATH(
        {
            testenv::DesktopLock sound(QStringLiteral("sound"));
            testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared);
        },
        "\"input\" is taken while \"sound\" is held");
    EXPECT_DEATH(
        {
            testenv::DesktopLock screen(QStringLiteral("screen"));
            testenv::DesktopLock sound(QStringLiteral("sound"));
        },
        "\"sound\" is taken while \"screen\" is held");
    {
        testenv::DesktopLock input(QStringLiteral("input"));
        testenv::DesktopLock sound(QStringLiteral("sound"));
        testenv::DesktopLock files(QStringLiteral("file-manager"));
        testenv::DesktopLock screen(QStringLiteral("screen"));
        for (const char* name : {"input", "sound", "file-manager", "screen"})
            EXPECT_TRUE(testenv::DesktopLock::isHeld(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(testenv::DesktopLock::isHeld(QStringLiteral("input")));
    qunsetenv("REELWRIGHT_TEST_DESKTOP_LOCKS");
}
