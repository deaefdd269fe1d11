/*
 * Checks that a program is started after a delay through the shell, with its path and the delay
 * handed over unchanged. Small scripts stand in for the program and for commands found by name,
 * and each leaves a file behind that the test waits for. The tests put their own folder first on
 * PATH and change the environment, and one the default locale, for the whole process without
 * restoring them.
 */
#include "shared/Relaunch.h"

#include "support/PrivateSystemBus.h"

#include <gtest/gtest.h>

#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using testfiles::readText;
using testfiles::writeExecutable;



} // namespace

TEST(Relaunch, AProgramInAFolderWithShellCharactersIsStartedAndNothingElse)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());

    // A program named "decoy" on PATH: it runs only if the path were
    // pasted into the shell's text.
    const QString decoyBin = root.filePath(QStringLiteral("bin"));
    QDir().mkpath(decoyBin);
    const QString decoyMark = root.filePath(QStringLiteral("decoy-ran"));
    writeExecutable(decoyBin + QStringLiteral("/decoy"),
                    QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(decoyMark).toUtf8());
    qputenv("PATH", (decoyBin + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());

    // Quotes, both forms of command substitution, a variable and a semicolon are each legal in a
    // folder name, yet each would be acted on if the shell read the path as code.
    const QString folder = root.filePath(QStringLiteral("My \"App\" $(decoy) `decoy` $HOME; decoy"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stub = folder + QStringLiteral("/reelwright");
    const QString mark = root.filePath(QStringLiteral("stub-ran"));
    qputenv("RELAUNCH_MARK", mark.toUtf8());
    // The stub writes $0, the path it was started by, so the test can compare it exactly.
    writeExecutable(stub, QByteArray("#!/bin/sh\nprintf '%s' \"$0\" > \"$RELAUNCH_MARK\"\n"));

    EXPECT_TRUE(Relaunch::relaunchAfterDelay(0.2f, stub));

    // The application was asked to quit: its event loop ends by itself.
    bool quitByUs = true;
    // Ends the loop with code 1 after a minute, so a missing quit request fails the test instead
    // of hanging it.
    QTimer::singleShot(60000, [&] {
        quitByUs = false;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quitByUs);

    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(mark); }));
    // The shell creates the file before printf fills it, so its existence alone does not mean the
    // path is there.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !readText(mark).isEmpty(); }));
    EXPECT_EQ(readText(mark), stub);
    EXPECT_FALSE(QFileInfo::exists(decoyMark));
}

TEST(Relaunch, TheDelayIsWrittenWithSixDecimalsInTheCLocale)
{
    // A German locale would write "0,250000".
    QLocale::setDefault(QLocale(QLocale::German));
    QTemporaryDir root;
    // A stand-in for sleep records the delay it was given.
    const QString delayFile = root.filePath(QStringLiteral("delay"));
    // Found first on PATH, this script takes the place of the real sleep and returns at once.
    writeExecutable(root.filePath(QStringLiteral("sleep")),
                    QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(delayFile).toUtf8());
    qputenv("PATH", (root.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
    const QString mark = root.filePath(QStringLiteral("ran"));
    const QString program = root.filePath(QStringLiteral("program"));
    qputenv("RELAUNCH_MARK", mark.toUtf8());
    writeExecutable(program, QByteArray("#!/bin/sh\ntouch \"$RELAUNCH_MARK\"\n"));

    ASSERT_TRUE(Relaunch::startDelayedLaunch(0.25f, program));
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(mark); }));
    // Needs no wait of its own, since the program starts only after sleep has ended.
    EXPECT_EQ(readText(delayFile), QStringLiteral("0.250000"));
}
