/*
 * Starts real programs through Workspace and checks what reaches them. The first test writes a
 * shell script that records its arguments in a mark file, and waitForText polls for that file. The
 * second covers launches that must be refused and how findApplication resolves names.
 */
#include "platform/Workspace.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace platform;

namespace {

// Polls until the started program has written its mark (bounded by a count of tries).
QString waitForText(const QString& path)
{
    // At 10 ms a try this waits about ten seconds. After that the text is returned as it is, so
    // the comparison in the test shows what was there.
    for (int i = 0; i < 1000; ++i) {
        const QString text = testfiles::readText(path);
        if (text.endsWith(QLatin1Char('\n')))
            return text;
        QThread::msleep(10);
    }
    return testfiles::readText(path);
}

} // namespace

TEST(Workspace, TheFileReachesTheApplicationAsItsOneArgumentNeverAsAnOption)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The script writes a ".tmp" file beside this path and then renames it, so a poll never sees a
    // half-written mark.
    const QString mark = root.filePath(QStringLiteral("arguments"));
    const QString program = root.filePath(QStringLiteral("viewer"));
    // Records how many arguments it got and each of them, or that it saw an option.
    testfiles::writeExecutable(program, QStringLiteral("#!/bin/sh\n"
                                                       "case \"$1\" in -*) echo option > '%1.tmp';;\n"
                                                       "*) printf '%s|%s\\n' \"$#\" \"$1\" > '%1.tmp';; esac\n"
                                                       "mv '%1.tmp' '%1'\n")
                                            .arg(mark)
                                            .toUtf8());

    struct Case {
        QString path;
        QString expected;
    };
    // The space, the semicolon and the $(x) would split the name or run something if it went
    // through a shell.
    const QString absolute = root.filePath(QStringLiteral("My Clip; $(x).mp4"));
    const Case cases[] = {
        {absolute, QStringLiteral("1|%1\n").arg(absolute)},
        {QStringLiteral("-rf.mp4"), QStringLiteral("1|./-rf.mp4\n")},
        {QStringLiteral("--help"), QStringLiteral("1|./--help\n")},
    };
    for (const Case& c : cases) {
        // A mark left from the case before would be taken for this one's answer.
        QFile::remove(mark);
        ASSERT_TRUE(Workspace::openFileWithApplication(c.path, program)) << c.path.toStdString();
        EXPECT_EQ(waitForText(mark).toStdString(), c.expected.toStdString());
    }
}

TEST(Workspace, UnknownApplicationsAndEmptyPathsStartNothing)
{
    EXPECT_FALSE(Workspace::openFileWithApplication(QStringLiteral("/tmp/clip.mp4"),
                                                    QStringLiteral("no-such-application-here")));
    // The program exists here, so it is the empty path that is refused.
    EXPECT_FALSE(Workspace::openFileWithApplication(QString(), QStringLiteral("sh")));
    // The name is matched without regard to case.
    EXPECT_TRUE(Workspace::findApplication(QStringLiteral("SH")).endsWith(QStringLiteral("/sh")));
    EXPECT_TRUE(Workspace::findApplication(QStringLiteral("/nonexistent/viewer")).isEmpty());
}
