/*
 * Checks how a program path and its arguments are written into an autostart desktop entry. The
 * writer's output is compared with fixed text and also parsed back by readExec, which shares no
 * code with the writer, so the same mistake cannot cancel itself out on both sides. The tests go
 * from single arguments to a whole command line and then to the text and path of the entry.
 */
#include "platform/Autostart.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// An independent reader of an Exec= value, following the freedesktop Desktop
// Entry format: first the string-value escapes, then "%%", then the quoting.
QStringList readExec(const QString& value)
{
    // Undoes the string-value layer alone, so the pass below sees the backslashes that belong to
    // the quoting. Four backslashes in the value become two here and one after the second pass.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // An escape not listed yields its second character, which is how a doubled backslash
        // becomes one. A lone backslash at the very end is kept.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == QLatin1Char('n') ? QChar('\n')
                : next == QLatin1Char('t')        ? QChar('\t')
                : next == QLatin1Char('r')        ? QChar('\r')
                : next == QLatin1Char('s')        ? QChar(' ')
                                                  : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    // An empty current cannot tell an empty argument from none, so started records it: a bare pair
    // of quotes gives one empty argument, a run of blanks gives nothing.
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            // Tested before the quote, or an escaped quote would end the quoted part.
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                // The argument goes on after the closing quote; only a blank outside quotes or the
                // end of the value finishes it.
                inQuotes = false;
            } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped[i + 1] == QLatin1Char('%')) {
                current += c;
                ++i;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = started = true;
        } else if (c == QLatin1Char(' ')) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped[i + 1] == QLatin1Char('%')) {
            current += c;
            ++i;
            started = true;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    return arguments;
}

} // namespace

TEST(Autostart, ExecArgumentsAreQuotedAsTheDesktopEntryRulesSay)
{
    struct Case {
        QString path;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin/reelwright"), QStringLiteral("/usr/bin/reelwright")},
        {QStringLiteral("/opt/My Apps/reelwright"), QStringLiteral(R"("/opt/My Apps/reelwright")")},
        {QStringLiteral(R"(/opt/a"b/rw)"), QStringLiteral(R"("/opt/a\\"b/rw")")},
        {QStringLiteral("/opt/a$b/rw"), QStringLiteral(R"("/opt/a\\$b/rw")")},
        {QStringLiteral("/opt/a`b/rw"), QStringLiteral(R"("/opt/a\\`b/rw")")},
        {QStringLiteral(R"(/opt/a\b/rw)"), QStringLiteral(R"("/opt/a\\\\b/rw")")},
        {QStringLiteral("/opt/100%/rw"), QStringLiteral("/opt/100%%/rw")},
        {QStringLiteral("/opt/50% off/rw"), QStringLiteral(R"("/opt/50%% off/rw")")},
        {QStringLiteral("/opt/a;b/rw"), QStringLiteral(R"("/opt/a;b/rw")")},
        {QStringLiteral("/opt/line\nbreak/rw"), QStringLiteral(R"("/opt/line\nbreak/rw")")},
        {QString(), QStringLiteral(R"("")")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Autostart::quoteExecArgument(c.path), c.written) << c.path.toStdString();
        // The one-element list also shows that a blank in the path did not split it.
        EXPECT_EQ(readExec(c.written), QStringList{c.path}) << c.written.toStdString();
    }
}

TEST(Autostart, AWholeCommandLineReadsBackArgumentByArgument)
{
    const QStringList commandLine{QStringLiteral("/home/u/$(rm -rf ~)/`id`/rw"), QStringLiteral("--flag=\"x\" \\ %u"),
                                  QStringLiteral("plain")};
    EXPECT_EQ(readExec(platform::Autostart::execValue(commandLine)), commandLine);
}

TEST(Autostart, TheEntryStartsTheGivenExecutable)
{
    const QString text = platform::Autostart::entryText(QStringLiteral("/opt/My Apps/reelwright"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // The line feeds on both sides pin the whole line, so nothing may follow the closing quote.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/My Apps/reelwright\"\n")));
    EXPECT_TRUE(platform::Autostart::entryPath().endsWith(QStringLiteral("/.config/autostart/reelwright.desktop")));
}
