/*
 * Checks how log entries are worded, escaped and written, both to standard error and to a chosen
 * log file. Entries are compared either as returned text or as bytes caught by captureStderr,
 * which swaps the process's standard error while a callback runs. The chosen file is state that
 * outlives a test and is not reset here, so within one process the test that expects no file has
 * to run before those that call LogFileCheck. The file tests work in the caches folder and leave
 * their files there.
 */
#include "shared/Log.h"

#include "platform/StandardPaths.h"
#include "shared/ToolString.h"

#include <gtest/gtest.h>

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

QString caches() { return platform::StandardPaths::folder(platform::StandardPaths::Folder::Caches); }



// Runs fn with standard error going to a file; answers what was written.
template <typename Fn>
QByteArray captureStderr(Fn&& fn)
{
    // The file is removed when this object goes, so the bytes have to be read before returning. If
    // it cannot be opened, fn is not run and the empty answer makes the callers' checks fail.
    QTemporaryFile capture;
    if (!capture.open())
        return QByteArray();
    // Text still buffered from before belongs to the real standard error and must leave before the
    // swap.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    // Redirecting the descriptor itself also catches writes that go round the stderr stream.
    dup2(capture.handle(), STDERR_FILENO);
    fn();
    // Without this flush, buffered output of fn would come out only after the descriptor is
    // restored and be missing from the capture.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Duplicated descriptors share one file position, which now stands behind the written text.
    capture.seek(0);
    return capture.readAll();
}

// Starts with the anchor "^"; tests that look for a stamp in the middle of a text drop it with
// mid(1).
const QString kLinePattern = QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] ");

} // namespace

TEST(Log, LineFormat)
{
    // One-digit parts show the padding: 3:04:05 is written 03:04:05.
    const QDateTime at(QDate(2017, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(LogLine(QStringLiteral("hello"), at), QStringLiteral("[2017-01-02 03:04:05] hello\n"));
}

TEST(Log, OneSystemLogLineWithTimeAndMessage)
{
    // A device name with "%" must come out as written.
    const QString name = QStringLiteral("USB Mic 100%s");
    // If the finished message were used as a format string, its "%s" would be expanded instead of
    // printed.
    const QByteArray err = captureStderr([&] { Log(QStringLiteral("change audio input device :%1 succ").arg(name)); });
    const QString text = QString::fromUtf8(err);
    EXPECT_TRUE(QRegularExpression(kLinePattern + QStringLiteral("change audio input device :USB Mic 100%s succ\\n$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
}

TEST(Log, ErrorEntryKeepsItsLabels)
{
    platform::Error error = platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), -1,
                                                  QStringLiteral("The file could not be read."),
                                                  QStringLiteral("No such file"));
    const QString entry = LogErrorMessage(error);
    // The labels are compared letter for letter, with their indentation, so changing one in the
    // log code breaks this test.
    EXPECT_TRUE(entry.startsWith(QStringLiteral("*NSError*\n  domain:NSCocoaErrorDomain\n  code:-1\n  userInfo:{\n")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("    NSLocalizedDescription = \"The file could not be read.\";\n")));
    EXPECT_TRUE(entry.endsWith(
        QStringLiteral("}\n  description:The file could not be read.\n  resaon:No such file\n")))
        << entry.toStdString();

    // An error without content still prints the block, with no lines between its braces.
    const QString empty = LogErrorMessage(platform::Error());
    EXPECT_TRUE(empty.contains(QStringLiteral("  userInfo:{\n}\n"))) << empty.toStdString();

    const QByteArray err = captureStderr([&] { LogError(error); });
    EXPECT_TRUE(err.contains("code:-1\n"));
    EXPECT_TRUE(err.contains("resaon:No such file\n"));
}

TEST(Log, ExceptionEntry)
{
    const QByteArray err = captureStderr([] {
        LogException(QStringLiteral("NSRangeException"), QStringLiteral("index 5 beyond bounds"));
        // For a C++ exception the name is the readable type with its namespace and the reason is
        // the text of what().
        LogException(std::out_of_range("index 7"));
    });
    EXPECT_TRUE(err.contains("] *NSException*\n NSRangeException -> index 5 beyond bounds\n")) << err.constData();
    EXPECT_TRUE(err.contains("] *NSException*\n std::out_of_range -> index 7\n")) << err.constData();
}

TEST(Log, ControlCharactersInMessagesAndErrorsAreEscaped)
{
    const QDateTime at(QDate(2017, 1, 2), QTime(3, 4, 5));
    // A raw line break would let the rest of the message pass for a separate entry with its own
    // time. It is written as backslash and n, and the control character 7 as \x07, so only the
    // closing line break is real.
    EXPECT_EQ(LogLine(QStringLiteral("file a\n[2017-01-02 03:04:05] forged\r\x07"), at),
              QStringLiteral("[2017-01-02 03:04:05] file a\\n[2017-01-02 03:04:05] forged\\r\\x07\n"));

    platform::Error error = platform::Error::make(QStringLiteral("Domain"), 2,
                                                  QStringLiteral("Cannot open \"a\n[2017-01-02 03:04:05] x\"."),
                                                  QStringLiteral("reason\nmore"));
    const QString entry = LogErrorMessage(error);
    // The entry's own nine lines (two of them the user information), and the
    // values in them escaped.
    EXPECT_EQ(entry.count(QLatin1Char('\n')), 9) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("  description:Cannot open \"a\\n[2017-01-02 03:04:05] x\".\n")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("  resaon:reason\\nmore\n"))) << entry.toStdString();

    const QByteArray err = captureStderr([] { LogException(QStringLiteral("Name\nX"), QStringLiteral("why\nnot")); });
    EXPECT_TRUE(err.contains("] *NSException*\n Name\\nX -> why\\nnot\n")) << err.constData();
}

TEST(Log, NothingGoesToAFileBeforeOneIsChosen)
{
    EXPECT_TRUE(GetLogFilePath().isNull());
    // Asking for the path only works out a name: it neither creates the file nor chooses it, as
    // the checks below show.
    const QString path = LogFilePath(QStringLiteral("brindleway-reelwright-log.log"));
    EXPECT_EQ(path, caches() + QStringLiteral("/brindleway-reelwright-log.log"));
    LogStart();
    Log(QStringLiteral("only to the system log"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(GetLogFilePath().isNull());
}

TEST(Log, FileCheckPicksTheLogNameAndAppends)
{
    // The extension is replaced, so session.txt becomes session.log, and a name without one gets
    // .log added.
    LogFileCheck(QStringLiteral("session.txt"));
    const QString path = caches() + QStringLiteral("/session.log");
    EXPECT_EQ(GetLogFilePath(), path);
    EXPECT_EQ(LogFilePath(QStringLiteral("session.txt")), path);
    EXPECT_EQ(LogFilePath(QStringLiteral("plain")), caches() + QStringLiteral("/plain.log"));
    ASSERT_TRUE(QFileInfo(path).isFile());
    // The file is created empty at once. As a small existing file is kept, this needs a caches
    // folder without an older session.log.
    EXPECT_EQ(QFileInfo(path).size(), 0);

    LogStart();
    Log(QStringLiteral("first"));
    Log(QStringLiteral("second"));
    const QString text = QString::fromUtf8(readFile(path));
    // The start entry has its title between two rules of 16 equal signs, so the split gives three
    // parts: the line break before, the title with the date, and all that follows.
    const QStringList parts = text.split(QStringLiteral("================"));
    ASSERT_EQ(parts.size(), 3) << text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("\n"));
    EXPECT_TRUE(parts[1].contains(QString::number(QDate::currentDate().year())));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\n") + kLinePattern.mid(1) + QStringLiteral("first\\n")
                                   + kLinePattern.mid(1) + QStringLiteral("second\\n$"))
                    .match(parts[2])
                    .hasMatch())
        << parts[2].toStdString();
}

TEST(Log, FileAtTheLimitIsKept)
{
    QDir().mkpath(caches());
    const QString path = caches() + QStringLiteral("/kept.log");
    // 1048576 is 1024 times 1024 bytes, and the limit itself still counts as allowed.
    writeFile(path, QByteArray(1048576, 'a'));
    LogFileCheck(QStringLiteral("kept.txt"));
    EXPECT_EQ(QFileInfo(path).size(), 1048576);
}

TEST(Log, FileAboveTheLimitIsEmptied)
{
    QDir().mkpath(caches());
    const QString path = caches() + QStringLiteral("/big.log");
    // One byte more is enough to lose the old content; the file stays and is the chosen one.
    writeFile(path, QByteArray(1048577, 'a'));
    LogFileCheck(QStringLiteral("big.txt"));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(GetLogFilePath(), path);
}
