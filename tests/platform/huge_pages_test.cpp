// The programs the recorder starts get transparent huge pages as the system
// gives them, though the recorder turned them off for itself (for x264):
// a conversion's ffmpeg (ChildProcess) and the player of Play
// (Workspace::openFileWithApplication) alike.
#include "platform/ChildProcess.h"
#include "platform/HugePages.h"
#include "platform/Workspace.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

using namespace platform;

namespace {

// The "THP_enabled" line a program finds in its own /proc status.
QString statusLine(const QByteArray& status)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("THP_enabled:"))
            return QString::fromLatin1(line.simplified());
    return QStringLiteral("(none)");
}

} // namespace

TEST(HugePages, ProgramsStartedGetHugePagesWhileTheProcessDeclinesThem)
{
    HugePages::declineForThisProcess();
    ASSERT_TRUE(HugePages::declinedNow());

    const QByteArray status =
        ChildProcess::runForOutput(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/status")});
    EXPECT_EQ(statusLine(status).toStdString(), "THP_enabled: 1");

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString player = root.filePath(QStringLiteral("player"));
    const QString mark = root.filePath(QStringLiteral("status"));
    testfiles::writeExecutable(player, QStringLiteral("#!/bin/sh\ncat /proc/self/status > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n")
                                           .toUtf8());
    ASSERT_TRUE(Workspace::openFileWithApplication(mark, player));
    QString seen;
    for (int i = 0; i < 1000 && seen.isEmpty(); ++i) {
        seen = testfiles::readText(mark);
        QThread::msleep(10);
    }
    EXPECT_EQ(statusLine(seen.toLatin1()).toStdString(), "THP_enabled: 1");

    // And the process itself still declines them.
    EXPECT_TRUE(HugePages::declinedNow());
}
