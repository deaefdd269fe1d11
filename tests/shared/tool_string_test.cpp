/*
 * Checks the text helpers against exact results: durations, sizes, dates, trimming and replacing,
 * Base64, and names for files and machines. The formatting tests are tables of input and expected
 * text, where padding and rounding count as part of the result. The file name tests work on real
 * entries in a temporary folder, since the answer depends on what exists there. Many helpers treat
 * a null string differently from an empty one; QString's == does not, so isNull() is used where
 * the difference matters.
 */
#include "shared/ToolString.h"

#include "platform/StandardPaths.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

namespace {

// Creates an empty file so that its name counts as taken. A failed ASSERT_TRUE leaves this helper
// but not the calling test.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

// The fraction is cut off, not rounded: 3725.9 is 1 hour, 2 minutes and 5.9 seconds and gives
// 01:02:05. Hours are not wrapped into days, so 360000 / 3600 gives 100 and the text grows to
// three digits. Negative, NaN and infinite values read as zero.
TEST(ToolString, DurationTextTruncatesAndNeverCapsHours)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {3725.9, "01:02:05"},
        {59.999, "00:00:59"},
        {60, "00:01:00"},
        {0, "00:00:00"},
        {-5, "00:00:00"},
        {std::nan(""), "00:00:00"},
        {std::numeric_limits<double>::infinity(), "00:00:00"},
        {0.5, "00:00:00"},
        {360000, "100:00:00"},
        {86399, "23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolString::stringFromDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// The text is cut at the first "." and the parts are then weighted by 60 from the right:
// "01:02:03.99" is 3600 + 120 + 3 = 3723, and with two parts "02:30" is 120 + 30 = 150. A sign
// belongs to its own part, so "-1:30" is -60 + 30 = -30 and not -90. "00.01:05" is cut to "00",
// which has no colon left, and gives 0.
TEST(ToolString, SecondsFromFfmpegTimeText)
{
    const struct {
        QString text;
        qint64 seconds;
    } cases[] = {
        {QStringLiteral("00:01:05.32"), 65},
        {QStringLiteral("01:02:03.99"), 3723},
        {QStringLiteral("1:2:3"), 3723},
        {QStringLiteral("100:00:00"), 360000},
        {QStringLiteral("02:30"), 150},
        {QStringLiteral("65.32"), 0},           // no ":" before the "."
        {QStringLiteral("12345"), 0},           // no ":" at all
        {QStringLiteral("00.01:05"), 0},        // the ":" comes after the first "."
        {QStringLiteral(""), 0},
        {QString(), 0},
        {QStringLiteral("N/A:xx:05"), 5},       // parts without a number count 0
        {QStringLiteral(" 1:05abc"), 65},       // leading integer of each part
        {QStringLiteral("-1:30"), -30},
        {QStringLiteral("::"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolString::secondFromString(c.text), c.seconds) << c.text.toStdString();
}

// The count starts out in KB and moves up a unit while it is above 1000: 1500000 bytes are 1500 KB
// and so 1.50 MB, but 1000000 bytes are exactly 1000 KB and stay there. The number is padded with
// spaces to four characters, and longer ones are not cut. The decimals 7 and -1 are treated as 0,
// which rounds 1.5 MB to 2.
TEST(ToolString, SizeTextBaseThousandWithMinimumWidth)
{
    const struct {
        qint64 bytes;
        int decimals;
        const char* text;
    } cases[] = {
        {1500000, 2, "1.50 MB"},
        {1000000, 2, "1000.00 KB"},            // exactly 1000 stays in the smaller unit
        {1000001, 2, "1.00 MB"},
        {2500000000LL, 2, "2.50 GB"},
        {1000, 0, "   1 KB"},                  // padded to width 4
        {1500, 1, " 1.5 KB"},
        {999, 3, "0.999 KB"},
        {0, 2, "0.00 KB"},
        {0, 0, "   0 KB"},
        {-5000, 2, "-5.00 KB"},                // not above 1000: count/1000 in KB
        {123456789, 4, "123.4568 MB"},
        {1500000, 7, "   2 MB"},               // other counts: no decimals
        {1500000, -1, "   2 MB"},
        {5000000000000000LL, 1, "5000.0 TB"},  // stays in TB past 1000
        {std::numeric_limits<qint64>::max(), 0, "9223372 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolString::formatSizeFromByte(c.bytes, c.decimals), QString::fromLatin1(c.text))
            << c.bytes << " / " << c.decimals;
    // Without a second argument no decimals are shown, and "12" gets two leading spaces to reach
    // the width of four.
    EXPECT_EQ(ToolString::formatSizeFromByte(12000), QStringLiteral("  12 KB"));
}

// The helper answers with a name and doesn't create anything, so the test has to occupy each
// answer before the next call can count further. The counter goes before the extension.
TEST(ToolString, FreeFileNamesCountUpAndTreatEveryEntryAsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const QString movie = folder + QStringLiteral("/Screen Capture 1.mp4");

    // Nothing there: the path itself.
    EXPECT_EQ(ToolString::renameFromFilePath(movie, 0), movie);

    touch(movie);
    EXPECT_EQ(ToolString::renameFromFilePath(movie, 0), folder + QStringLiteral("/Screen Capture 1(1).mp4"));

    touch(folder + QStringLiteral("/Screen Capture 1(1).mp4"));
    EXPECT_EQ(ToolString::renameFromFilePath(movie, 0), folder + QStringLiteral("/Screen Capture 1(2).mp4"));

    // A folder of the free name would make the writer fail: it is taken too.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Screen Capture 1(2).mp4")));
    // Names 1 and 2 are now taken, one by a file and one by a folder, so the count has to reach 3.
    EXPECT_EQ(ToolString::renameFromFilePath(movie, 0), folder + QStringLiteral("/Screen Capture 1(3).mp4"));

    // A folder at the path itself is not free either.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Clip.mov")));
    EXPECT_EQ(ToolString::renameFromFilePath(folder + QStringLiteral("/Clip.mov"), 0),
              folder + QStringLiteral("/Clip(1).mov"));

    // No extension: no dot is added.
    touch(folder + QStringLiteral("/notes"));
    EXPECT_EQ(ToolString::renameFromFilePath(folder + QStringLiteral("/notes"), 0),
              folder + QStringLiteral("/notes(1)"));
}

// Counting up replaces the text "(1)" wherever it occurs. "Take(1).mp4" is taken, and so is the
// first candidate "Take(1)(1).mp4"; turning "(1)" into "(2)" then changes the user's own number
// too and gives "Take(2)(2).mp4".
TEST(ToolString, FreeNameReplacesEveryOccurrenceOfTheCounter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    touch(folder + QStringLiteral("/Take(1).mp4"));
    touch(folder + QStringLiteral("/Take(1)(1).mp4"));
    EXPECT_EQ(ToolString::renameFromFilePath(folder + QStringLiteral("/Take(1).mp4"), 0),
              folder + QStringLiteral("/Take(2)(2).mp4"));
}

TEST(ToolString, ComparisonsTellAbsentFromEmpty)
{
    EXPECT_TRUE(ToolString::isSuperString(QStringLiteral("Screen Capture"), QStringLiteral("Cap")));
    EXPECT_FALSE(ToolString::isSuperString(QStringLiteral("Screen Capture"), QStringLiteral("cap")));
    // A null string on either side means no match, even where the other side has text.
    EXPECT_FALSE(ToolString::isSuperString(QString(), QStringLiteral("a")));
    EXPECT_FALSE(ToolString::isSuperString(QStringLiteral("a"), QString()));

    EXPECT_TRUE(ToolString::isEqual(QStringLiteral(""), QStringLiteral("")));
    // Two null strings are not equal here, although two empty ones are; a plain == would call both
    // pairs equal.
    EXPECT_FALSE(ToolString::isEqual(QString(), QString()));
    EXPECT_FALSE(ToolString::isEqual(QStringLiteral("A"), QStringLiteral("a")));

    EXPECT_EQ(ToolString::replaceString(QStringLiteral("%s of %s"), QStringLiteral("%s"), QStringLiteral("x")),
              QStringLiteral("x of x"));
    // A null replacement deletes the matches, while a null search text leaves the source as it is.
    // A null source stays null.
    EXPECT_EQ(ToolString::replaceString(QStringLiteral("a-b-c"), QStringLiteral("-"), QString()), QStringLiteral("abc"));
    EXPECT_EQ(ToolString::replaceString(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    EXPECT_TRUE(ToolString::replaceString(QString(), QStringLiteral("a"), QStringLiteral("b")).isNull());

    EXPECT_TRUE(ToolString::trim(QString()).isNull());
    EXPECT_EQ(ToolString::trim(QStringLiteral(" \t\n name \r\n")), QStringLiteral("name"));
    // Text made up of blanks trims to an empty string that is not null, so callers can still tell
    // it from an absent one.
    EXPECT_FALSE(ToolString::trim(QStringLiteral("   ")).isNull());
    EXPECT_EQ(ToolString::trim(QStringLiteral("--a-b--"), QStringLiteral("-")), QStringLiteral("a-b"));
    // Without a set of characters to trim, whitespace is trimmed as in the one-argument form.
    EXPECT_EQ(ToolString::trim(QStringLiteral("  a  "), QString()), QStringLiteral("a"));
    EXPECT_TRUE(ToolString::trim(QString(), QStringLiteral("-")).isNull());
}

TEST(ToolString, DatesInFixedAndLocalForms)
{
    // 30 December 2024 is the Monday of the week that contains 1 January 2025, so the calendar
    // year and the week-year differ. The "yyyy" form must print 2024 and "YYYY" 2025; most other
    // dates would not show a mix-up.
    const QDateTime date(QDate(2024, 12, 30), QTime(14, 5, 9)); // local time; week-year would be 2025
    EXPECT_EQ(ToolString::stringFromDate(date), QStringLiteral("2024-12-30 14:05:09"));
    EXPECT_EQ(ToolString::stringFromDate(date, QStringLiteral("yyyy/MM/dd HH:mm")), QStringLiteral("2024/12/30 14:05"));
    EXPECT_EQ(ToolString::stringFromDate(date, QStringLiteral("YYYY")), QStringLiteral("2025"));
    EXPECT_EQ(ToolString::stringFromDate(QDateTime()), QStringLiteral(""));

    const QString localized = ToolString::stringFromDateWithLocalization(date);
    EXPECT_TRUE(localized.endsWith(QStringLiteral(" 14:05:09"))) << localized.toStdString();
    EXPECT_TRUE(localized.contains(QStringLiteral("2024"))) << localized.toStdString();
    const QString locale = QLocale::system().name();
    // The order of day, month and year depends on the system locale, so the full text is compared
    // for C and en_US alone. Elsewhere the looser checks above must do.
    if (locale == QLatin1String("C") || locale == QLatin1String("en_US"))
        EXPECT_EQ(localized, QStringLiteral("Dec 30, 2024 14:05:09"));
}

TEST(ToolString, TemporaryNamesAndGuids)
{
    const QString a = ToolString::getGUID();
    const QString b = ToolString::getGUID();
    EXPECT_NE(a, b);
    // Upper-case hex digits in groups of 8, 4, 4, 4 and 12, without braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(a).hasMatch());

    const QString caches = platform::StandardPaths::folder(platform::StandardPaths::Folder::Caches);
    EXPECT_EQ(ToolString::getTempDir(), caches);
    EXPECT_TRUE(caches.startsWith(testenv::home()));
    // The extension is passed without its dot. The result is just a name: the file must not exist
    // afterwards, and creating it is left to the caller.
    const QString temp = ToolString::getUniqeNameInTempDirWithExtenionName(QStringLiteral("m4a"));
    EXPECT_TRUE(temp.startsWith(caches + QLatin1Char('/')));
    EXPECT_TRUE(temp.endsWith(QStringLiteral(".m4a")));
    EXPECT_FALSE(QFile::exists(temp));
}

TEST(ToolString, Base64OfAsciiAndMachineFacts)
{
    // The ten letters leave one byte over after three groups of three, hence the two "=" at the
    // end.
    EXPECT_EQ(ToolString::base64String(QStringLiteral("Reelwright")), QStringLiteral("UmVlbHdyaWdodA=="));
    EXPECT_EQ(ToolString::base64String(QStringLiteral("")), QStringLiteral(""));
    // Text outside ASCII gives null rather than some encoding of it, whereas empty text gives an
    // empty result.
    EXPECT_TRUE(ToolString::base64String(QStringLiteral("caf\u00e9")).isNull());

    EXPECT_TRUE(ToolString::getOSversion().startsWith(QStringLiteral("Linux version: ")));
    EXPECT_GT(ToolString::getOSversion().size(), QStringLiteral("Linux version: ").size());
    // value(0) yields an empty string for an empty language list, where indexing would not be
    // allowed.
    EXPECT_EQ(ToolString::getOSLanguage(), QLocale::system().uiLanguages().value(0));

    // The address is written upper-case with colons before hashing.
    const QByteArray address = QByteArray::fromHex("a45e60010203");
    // The MD5 digest has 32 hex digits, of which the first 20 are kept. Changing the separators or
    // the letter case of the address would change the hash for the same machine.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash("A4:5E:60:01:02:03", QCryptographicHash::Md5).toHex().left(20));
    EXPECT_EQ(ToolString::osHashFromHardwareAddress(address), expected);
    // Three bytes are not accepted as an address, and twenty nines take the place of the hash.
    EXPECT_EQ(ToolString::osHashFromHardwareAddress(QByteArray("abc")), QStringLiteral("99999999999999999999"));
    // What comes back depends on the machine running the test, so only its form is checked.
    const QString hash = ToolString::getOSHash();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9a-f]{20}|9{20})$")).match(hash).hasMatch())
        << hash.toStdString();
}
