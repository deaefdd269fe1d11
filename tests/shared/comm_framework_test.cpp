/*
 * Checks the shared application services: the process-wide application record, product details,
 * the log file, the feedback address and the language lookups. They are reached mostly through
 * static calls and meet in two stores that outlive a single call, the user defaults and the log on
 * disk. Tests write a setting or a log entry, then read the result back through the public calls
 * or straight from the file. Those that count log lines or expect empty addresses need to start
 * with an empty log and unset keys.
 */
#include "shared/ZTCommonUtils.h"

#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Returns the whole file decoded as UTF-8. A file that cannot be opened gives a null string, so a
// missing log looks like an empty one and shows up in the line counts.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ZTCommonUtils, KeepsTheRecordAndTheWindowUntilDisposed)
{
    // Holds just as long as nothing in the process has set the record before.
    EXPECT_TRUE(ZTCommonUtils::appInfo().appLocalizedName.isEmpty());
    CommAppInfo info;
    info.appID = 40;
    info.appName = QStringLiteral("Reelwright");
    info.appLocalizedName = QStringLiteral("Reelwright");
    info.urlFAQ = QStringLiteral("https://faq.example/");
    QObject window;
    ZTCommonUtils::initWithCommAppInfo(info, &window);
    EXPECT_EQ(ZTCommonUtils::appInfo().appID, 40);
    EXPECT_EQ(ZTCommonUtils::appInfo().urlFAQ, QStringLiteral("https://faq.example/"));
    EXPECT_EQ(ZTCommonUtils::parentWindow(), &window);

    info.urlFAQ = QStringLiteral("");
    // Replaces the record alone; the window given at initialisation stays, so the addresses can
    // change without passing it again.
    ZTCommonUtils::setAppInfo(info);
    EXPECT_EQ(ZTCommonUtils::appInfo().urlFAQ, QStringLiteral(""));
    EXPECT_EQ(ZTCommonUtils::parentWindow(), &window);

    // The window is a local object, so the reference to it is dropped while it is still alive. The
    // record falls back to its defaults, with an appID of 0.
    ZTCommonUtils::dispose();
    EXPECT_EQ(ZTCommonUtils::appInfo().appID, 0);
    EXPECT_EQ(ZTCommonUtils::parentWindow(), nullptr);
}

TEST(CommProductInfo, NamesTheProgramAndTakesItsAddressesFromTheSettings)
{
    CommProductInfo info = CommProductInfo::getInfoWithProductID(40, QStringLiteral("English"), QStringLiteral(""));
    EXPECT_EQ(info.identify, QStringLiteral("Reelwright"));
    EXPECT_EQ(info.localizedName, QStringLiteral("Reelwright"));
    EXPECT_FALSE(info.copyright.isEmpty());
    // Not null but empty: with no setting the addresses are still real strings, and callers can
    // test isEmpty() alone.
    for (const QString& url : {info.urlHome, info.urlSupport, info.urlFAQ, info.urlForum, info.urlProduct}) {
        EXPECT_FALSE(url.isNull());
        EXPECT_TRUE(url.isEmpty()) << "the program ships no web address";
    }

    platform::UserDefaults::standard()->setObject(CommProductInfo::kUrlForumKey, QStringLiteral("https://forum.example/"));
    // The structure is a copy of the values at the time of the call, so it has to be fetched again
    // to see the new setting. Setting one address does not fill in the others.
    info = CommProductInfo::getInfoWithProductID(40, QStringLiteral("English"), QStringLiteral(""));
    EXPECT_EQ(info.urlForum, QStringLiteral("https://forum.example/"));
    EXPECT_TRUE(info.urlSupport.isEmpty());
}

TEST(CommLog, WritesLevelledLinesFromManyThreads)
{
    const QString path = CommLog::LogFile();
    EXPECT_EQ(path, AppSettings::logFile());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/brindleway-reelwright-log.log")));

    // The percent sign shows that the text is written as it stands and not used as a format.
    CommLog::I(QStringLiteral("started 100%"));
    CommLog::W(QStringLiteral("careful"));
    CommLog::E(QStringLiteral("broken"));
    CommLog::Ex(std::runtime_error("thrown"));
    std::vector<std::thread> threads;
    // Each thread takes its own copy of t, since the loop goes on changing the variable while the
    // threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                CommLog::I(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    // The file is read after every writer has finished. Lost or torn lines would then change the
    // count of 4 + 4 * 50 = 204; the order among the threads is left open.
    for (auto& thread : threads)
        thread.join();

    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4 + 200);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] I started 100%")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] W careful")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] E broken")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("] E exception: thrown")));
    // The stamp has 23 characters, as in 2017-01-02 03:04:05.006, between a bracket at index 0 and
    // one at index 24. A space and the level letter follow at 25 and 26, hence the minimum length.
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QLatin1Char('[')) && line.size() > 26 && line[24] == QLatin1Char(']'))
            << line.toStdString();
}

// Names from outside (a device, a file) may hold line breaks and other
// control characters: they are written escaped, so each entry stays whole
// and none can be forged. An entry of several lines keeps its lines, the
// further ones indented.
TEST(CommLog, ControlCharactersCannotForgeEntries)
{
    const QString path = CommLog::LogFile();
    // Collects a line feed with a plausible entry behind it, a carriage return, a terminal escape
    // sequence, a Unicode line separator and a tab. Each must come out as visible text.
    const QString forged = QStringLiteral("USB Mic\n[2017-01-02 03:04:05.006] E forged\r\x1b[2Kx\u2028y\t.");
    CommLog::I(QStringLiteral("change audio input device :%1 succ").arg(forged));
    // In the list form each element is one line of the entry. Four elements give four lines, and
    // the line feed inside the third is escaped instead of making a fifth.
    CommLog::I(QStringList{QStringLiteral("Options : "), QStringLiteral("{"),
                           QStringLiteral(" OutputFilePath : %1").arg(forged), QStringLiteral("}")});

    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 4) << readText(path).toStdString();
    const QString visible = QStringLiteral("USB Mic\\n[2017-01-02 03:04:05.006] E forged\\r\\x1B[2Kx\\u2028y\\t.");
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] I change audio input device :") + visible + QStringLiteral(" succ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] I Options : ")));
    // Four spaces of indent are put before what the element already holds, so the path line, with
    // one space of its own, begins with five.
    EXPECT_EQ(lines.mid(2), (QStringList{QStringLiteral("    {"), QStringLiteral("     OutputFilePath : ") + visible,
                                         QStringLiteral("    }")}));
    // U+2028 is tested by itself because Unicode files it under line separators, not under control
    // characters.
    for (const QString& line : lines)
        for (const QChar c : line)
            EXPECT_FALSE(c.category() == QChar::Other_Control || c == QChar(0x2028)) << line.toStdString();
}

// A text of several lines is one entry a person can read: its further lines
// indented below the first, its empty first and last lines left out.
TEST(CommLog, AnEntryOfSeveralLinesContinuesOnIndentedLines)
{
    const QString path = CommLog::LogFile();
    // The feeds at both ends yield no lines, and the five lines between them form one entry. The
    // carriage return before a feed is not taken as part of the line end but written out as a
    // visible escape. The name line keeps its two spaces behind the indent of four.
    CommLog::I(QStringLiteral("\nTask info:\n{\n  name: Lecture\r\n  at: 09:30\n}\n"));
    CommLog::W(QStringLiteral("next"));

    // Empty parts are kept here, unlike above, so that a stray blank line would be counted.
    const QStringList lines = readText(path).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6 + 1) << readText(path).toStdString(); // the file ends with a line feed
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] I Task info:"))) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1, 4), (QStringList{QStringLiteral("    {"), QStringLiteral("      name: Lecture\\r"),
                                            QStringLiteral("      at: 09:30"), QStringLiteral("    }")}));
    EXPECT_TRUE(lines[5].startsWith(QLatin1Char('[')) && lines[5].endsWith(QStringLiteral("] W next")))
        << lines[5].toStdString();
    EXPECT_TRUE(lines[6].isEmpty());
}

TEST(CommLog, AFullLogMovesAsideAndStartsAfresh)
{
    const QString path = CommLog::LogFile();
    CommLog::I(QStringLiteral("first"));
    {
        // The inner block closes the file, which flushes its buffer, before the next entry is
        // logged. The padding alone exceeds the limit by one byte, whatever the first entry
        // measures.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(CommLog::kMaxFileBytes + 1, 'x'));
    }
    CommLog::I(QStringLiteral("after the cap"));
    EXPECT_TRUE(readText(path).endsWith(QStringLiteral("] I after the cap\n")));
    // One line feed means that the new file holds just the new entry; the old content, padding
    // included, is found under the .1 name.
    EXPECT_EQ(readText(path).count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(readText(path + QStringLiteral(".1")).contains(QStringLiteral("] I first\n")));
}

TEST(CommFeedback, WithoutAnAddressNothingIsOpened)
{
    CommFeedback feedback;
    feedback.addLogFile(CommLog::LogFile());
    EXPECT_TRUE(feedback.feedbackAddress().isEmpty());
    // An attached log does not make up for the missing address: submit() reports false.
    EXPECT_FALSE(feedback.submit());
}

TEST(CommFeedback, AMailAddressListsTheLogFiles)
{
    CommLog::I(QStringLiteral("so the log exists"));
    // The space, ampersand and equals sign all matter in a query. Unless they are encoded, the
    // body would be cut off at the ampersand.
    const QString odd = QFileInfo(CommLog::LogFile()).absolutePath() + QStringLiteral("/install & more=1.log");
    {
        QFile file(odd);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    platform::UserDefaults::standard()->setObject(CommFeedback::kFeedbackUrlKey,
                                                  QStringLiteral("mailto:support@brindleway.example"));
    CommFeedback feedback;
    feedback.addLogFile(CommLog::LogFile());
    feedback.addLogFile(CommLog::LogFile());
    feedback.addLogFile(odd);
    feedback.addLogFile(QStringLiteral("/nonexistent/driver.log"));
    // A file added twice is listed once and one that does not exist is dropped, while the order of
    // adding is kept. This is why the oddly named file had to be created first.
    EXPECT_EQ(feedback.logFiles(), (QStringList{CommLog::LogFile(), odd}));

    const QUrl url(feedback.feedbackAddress());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@brindleway.example"));
    const QUrlQuery query(url);
    // FullyDecoded undoes all percent-encoding; the default mode leaves some characters encoded,
    // and the paths would then not match.
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).contains(QStringLiteral("Reelwright")));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(CommLog::LogFile() + QLatin1Char('\n'))) << body.toStdString();
    EXPECT_TRUE(body.contains(odd + QLatin1Char('\n'))) << body.toStdString();
}

TEST(CommFeedback, OnlyMailAndWebAddressesAreUsed)
{
    auto defaults = platform::UserDefaults::standard();
    defaults->setObject(CommFeedback::kFeedbackUrlKey, QStringLiteral("https://feedback.example/form"));
    EXPECT_EQ(CommFeedback().feedbackAddress(), QStringLiteral("https://feedback.example/form"));
    // An address with another scheme is treated like no address at all, so a changed setting
    // cannot make the feedback command open a local file or run a script.
    defaults->setObject(CommFeedback::kFeedbackUrlKey, QStringLiteral("file:///etc/passwd"));
    EXPECT_TRUE(CommFeedback().feedbackAddress().isEmpty());
    defaults->setObject(CommFeedback::kFeedbackUrlKey, QStringLiteral("javascript:alert(1)"));
    EXPECT_TRUE(CommFeedback().feedbackAddress().isEmpty());
}

TEST(CommLang, MenuTitlesAndLanguageCodes)
{
    for (const char* name : {"Tutorial", "Forum", "Help", "Support"})
        EXPECT_FALSE(CommLang::GetCommLang(QString::fromLatin1(name)).isEmpty()) << name;
    // An unknown title gives a null string, whereas an unknown language name below falls back to
    // English.
    EXPECT_TRUE(CommLang::GetCommLang(QStringLiteral("Nothing")).isNull());
    EXPECT_EQ(CommLang::GetLangCode(QStringLiteral("English")), QStringLiteral("en"));
    EXPECT_EQ(CommLang::GetLangCode(QStringLiteral("German")), QStringLiteral("de"));
    EXPECT_EQ(CommLang::GetLangCode(QStringLiteral("ChineseTraditional")), QStringLiteral("zh-TW"));
    EXPECT_EQ(CommLang::GetLangCode(QStringLiteral("Klingon")), QStringLiteral("en"));
}
