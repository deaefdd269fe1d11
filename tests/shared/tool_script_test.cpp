/*
 * Runs small shell scripts through ToolScript and checks the returned answer, the files they leave
 * behind and the text written to stderr. The answer tells whether a script was accepted, not
 * whether it succeeded: an empty source or a syntax error gives false, while a script that runs
 * and fails gives true. In the log, compileAndReturnError marks a failed check and
 * executeAndReturnError a failed run. The sound settings tests also replace PATH for the whole
 * process during the call and put it back afterwards.
 */
#include "shared/ScriptSource.h"
#include "shared/ToolScript.h"

#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

using testfiles::readText;
using testfiles::writeExecutable;



} // namespace

TEST(ToolScript, AnEmptySourceAnswersNoAndLogsNothing)
{
    testsupport::StderrCapture log;
    // Filled with recognisable values, so the last check can show that a false answer leaves the
    // caller's error as it was.
    platform::Error error{QStringLiteral("untouched"), 7, {}};
    EXPECT_FALSE(ToolScript::loadScriptWithSource(QString(), &error));
    EXPECT_FALSE(ToolScript::loadScriptWithSource(QStringLiteral(""), &error));
    EXPECT_EQ(log.text(), QString());
    EXPECT_EQ(error.domain, QStringLiteral("untouched"));
}

TEST(ToolScript, ASyntaxErrorAnswersNoAndIsLoggedWithTheShellsMessage)
{
    QTemporaryDir dir;
    const QString ran = dir.filePath(QStringLiteral("ran"));
    testsupport::StderrCapture log;
    platform::Error error{QStringLiteral("untouched"), 7, {}};
    // The touch line comes before the broken one, and a shell reading line by line would run it
    // first. The missing file thus proves that the whole source is checked before anything runs.
    // The list entry reaches the script as $1.
    EXPECT_FALSE(ToolScript::loadScriptWithSource(QStringLiteral("touch \"$1\"\nif then fi"), {ran}, &error));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("compileAndReturnError:\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("exit status 2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("executeAndReturnError:")));
    EXPECT_FALSE(QFileInfo::exists(ran)) << "a script that fails the check must not run";
    EXPECT_EQ(error.domain, QStringLiteral("untouched"));
}

TEST(ToolScript, AFailureWhileRunningStillAnswersYesAndIsLogged)
{
    testsupport::StderrCapture log;
    // The exit status and the script's own stderr text must end up in one log entry, "exit status
    // 3: broken pipe dream".
    EXPECT_TRUE(ToolScript::loadScriptWithSource(QStringLiteral("echo broken pipe dream >&2\nexit 3\n")));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("executeAndReturnError:exit status 3: broken pipe dream")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("compileAndReturnError:")));
}

TEST(ToolScript, ValuesArePassedLiterallyAndRunNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString pwned = dir.filePath(QStringLiteral("pwned"));
    // arg() fills in all three %1, so the command substitution, the backticks and the command
    // after the semicolon would each create the file if the shell evaluated the text.
    const QString hostile = QStringLiteral("$(touch %1) `touch %1` ; touch %1 \"'").arg(pwned);

    testsupport::StderrCapture log;
    // printf '%s' adds no newline, so the file must match the value exactly, quotes included.
    EXPECT_TRUE(ToolScript::loadScriptWithSource(QStringLiteral("printf '%s' \"$1\" > \"$2\""), {hostile, out}));
    EXPECT_EQ(readText(out), hostile);
    EXPECT_FALSE(QFileInfo::exists(pwned));
    EXPECT_FALSE(log.text().contains(QStringLiteral("executeAndReturnError:")));
}

TEST(ToolScript, TheSoundSettingsScriptStartsTheFirstProgramFound)
{
    const QString script = ScriptSource::SystemPreferencesSoundScript();
    ASSERT_FALSE(script.isNull());

    // Only a stand-in for pavucontrol (and a later choice) on PATH.
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    // The stub records its name and arguments. The expected text "pavucontrol" plus a newline
    // therefore also shows that it was started without arguments.
    writeExecutable(bin.filePath(QStringLiteral("pavucontrol")),
                    QStringLiteral("#!/bin/sh\necho pavucontrol \"$@\" > '%1'\n").arg(marker).toUtf8());
    writeExecutable(bin.filePath(QStringLiteral("gnome-control-center")),
                    QStringLiteral("#!/bin/sh\necho gnome > '%1.gnome'\n").arg(marker).toUtf8());
    const QByteArray savedPath = qgetenv("PATH");
    // PATH is replaced rather than extended, so programs installed on the machine can't be picked
    // instead of the stubs.
    qputenv("PATH", bin.path().toUtf8());

    testsupport::StderrCapture log;
    EXPECT_TRUE(ToolScript::loadScriptWithSource(script));
    qputenv("PATH", savedPath);

    // The program is started in the background; wait for its mark.
    for (int i = 0; i < 2000 && readText(marker).isEmpty(); ++i)
        QThread::msleep(10);
    // The wait above looks for text and not for the file, because the redirection creates an empty
    // file before echo writes to it. It gives up after 2000 pauses of 10 ms, about 20 seconds.
    EXPECT_EQ(readText(marker), QStringLiteral("pavucontrol\n"));
    EXPECT_FALSE(QFileInfo::exists(marker + QStringLiteral(".gnome")));
    EXPECT_FALSE(log.text().contains(QStringLiteral("executeAndReturnError:")));
}

TEST(ToolScript, TheSoundSettingsScriptReportsWhenNoProgramIsFound)
{
    QTemporaryDir emptyBin;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", emptyBin.path().toUtf8());
    testsupport::StderrCapture log;
    // The script itself still starts with nothing on PATH, so the answer is true and the exit
    // status 1 shows up in the log alone.
    EXPECT_TRUE(ToolScript::loadScriptWithSource(ScriptSource::SystemPreferencesSoundScript()));
    qputenv("PATH", savedPath);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("executeAndReturnError:exit status 1: No sound settings program found")))
        << text.toStdString();
}
