/*
 * Pins down what the regular expression functions return for a text and a pattern given as
 * QStrings. A search yields an optional match or a list of them, and a match is read through its
 * start, its length and its numbered groups, group 0 being the whole match. A pattern that does
 * not compile behaves like one that finds nothing, so callers get a plain result instead of an
 * error. The tests share no state, and the last one uses a single pattern from eight threads at
 * once.
 */
#include "platform/IcuRegex.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <thread>
#include <vector>

using platform::RegexCase;
namespace re = platform::IcuRegex;

TEST(IcuRegex, FirstMatchGivesPositionAndCaptures)
{
    const QString line = QStringLiteral("  Duration: 00:01:05.32, start: 0.000000, bitrate: 1205 kb/s");
    const auto match = re::firstMatch(line, QStringLiteral("Duration: (\\d+):(\\d+):(\\d+\\.\\d+)(x)?"));
    ASSERT_TRUE(match.has_value());
    // The two leading spaces are skipped: the search is not anchored to the start of the text.
    EXPECT_EQ(match->start, 2);
    EXPECT_EQ(match->captured(0), QStringLiteral("Duration: 00:01:05.32"));
    EXPECT_EQ(match->length, match->captured(0).size());
    EXPECT_EQ(match->captured(1), QStringLiteral("00"));
    EXPECT_EQ(match->captured(2), QStringLiteral("01"));
    EXPECT_EQ(match->captured(3), QStringLiteral("05.32"));
    // The optional group took no part: a null text, unlike an empty capture.
    EXPECT_TRUE(match->captured(4).isNull());
    // The pattern has four groups; a number past the last also gives null text, so null alone does
    // not tell the two cases apart.
    EXPECT_TRUE(match->captured(9).isNull());
}

TEST(IcuRegex, AllMatchesInOrderWithTheirGroups)
{
    const QString text = QStringLiteral("Stream #0:0: Video: h264, Stream #0:1: Audio: aac");
    const QList<platform::RegexMatch> matches = re::allMatches(text, QStringLiteral("#(\\d):(\\d): (\\w+)"));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].captured(2), QStringLiteral("0"));
    EXPECT_EQ(matches[0].captured(3), QStringLiteral("Video"));
    EXPECT_EQ(matches[1].captured(2), QStringLiteral("1"));
    EXPECT_EQ(matches[1].captured(3), QStringLiteral("Audio"));
    EXPECT_LT(matches[0].start, matches[1].start);
    EXPECT_EQ(re::allMatchTexts(QStringLiteral("a1b22c333"), QStringLiteral("\\d+")),
              (QStringList{QStringLiteral("1"), QStringLiteral("22"), QStringLiteral("333")}));
}

TEST(IcuRegex, CaseFlagChangesTheResult)
{
    const QString text = QStringLiteral("Output FORMAT mp4");
    // Without the third argument the case must match.
    EXPECT_FALSE(re::firstMatch(text, QStringLiteral("format")).has_value());
    const auto match = re::firstMatch(text, QStringLiteral("format"), RegexCase::Insensitive);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->captured(0), QStringLiteral("FORMAT"));
}

TEST(IcuRegex, PositionsCountUtf16UnitsLikeQString)
{
    // An emoji outside the BMP takes two UTF-16 units.
    const QString text = QStringLiteral("\U0001F3A5 Caméra 42");
    // The emoji fills units 0 and 1, so the digits start at 10; counted in code points they would
    // start at 9 and mid() would return " 4".
    const auto match = re::firstMatch(text, QStringLiteral("\\d+"));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(text.mid(match->start, match->length), QStringLiteral("42"));
    EXPECT_EQ(re::firstMatch(text, QStringLiteral("CAMÉRA"), RegexCase::Insensitive)->captured(0),
              QStringLiteral("Caméra"));
}

TEST(IcuRegex, InvalidPatternMatchesNothingAndDoesNotCrash)
{
    const QString bad = QStringLiteral("(unclosed[");
    EXPECT_FALSE(re::isValid(bad));
    // The text equals the pattern, so falling back to a literal search would show up here.
    EXPECT_FALSE(re::firstMatch(QStringLiteral("(unclosed["), bad).has_value());
    EXPECT_TRUE(re::allMatches(QStringLiteral("anything"), bad).isEmpty());
    EXPECT_FALSE(re::matchesEntirely(QStringLiteral("x"), bad));
    // Replacing returns the text untouched, and splitting returns it as one piece despite its
    // comma.
    EXPECT_EQ(re::replaceAll(QStringLiteral("keep me"), bad, QStringLiteral("-")), QStringLiteral("keep me"));
    EXPECT_EQ(re::split(QStringLiteral("a,b"), bad), QStringList{QStringLiteral("a,b")});
}

TEST(IcuRegex, EmptyMatchesAdvanceAndNullTextIsEmpty)
{
    // An empty match at 0, 1, 2 and at the end, 3; without a step forward after each, the search
    // would never finish.
    EXPECT_EQ(re::allMatches(QStringLiteral("abc"), QStringLiteral("x*")).size(), 4);
    EXPECT_FALSE(re::firstMatch(QString(), QStringLiteral("a")).has_value());
    EXPECT_TRUE(re::firstMatch(QString(), QStringLiteral("^$")).has_value());
}

TEST(IcuRegex, WholeTextMatchReplaceAndSplit)
{
    EXPECT_TRUE(re::matchesEntirely(QStringLiteral("12345"), QStringLiteral("\\d+")));
    EXPECT_FALSE(re::matchesEntirely(QStringLiteral("12345a"), QStringLiteral("\\d+")));
    EXPECT_EQ(re::replaceAll(QStringLiteral("w=1920 h=1080"), QStringLiteral("(\\w)=(\\d+)"), QStringLiteral("$2$1")),
              QStringLiteral("1920w 1080h"));
    EXPECT_EQ(re::replaceAll(QStringLiteral("A-a"), QStringLiteral("a"), QStringLiteral("_"), RegexCase::Insensitive),
              QStringLiteral("_-_"));
    // The separator swallows the space after a comma, and the two adjacent commas keep an empty
    // piece between them.
    EXPECT_EQ(re::split(QStringLiteral("a, b,,c"), QStringLiteral(",\\s*")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(""), QStringLiteral("c")}));
}

TEST(IcuRegex, SharedPatternsServeManyThreads)
{
    const QString pattern = QStringLiteral("time=(\\d\\d):(\\d\\d):(\\d\\d)");
    std::vector<std::thread> threads;
    std::vector<int> found(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is copied because the loop changes it while threads run; each thread writes
        // only its own element, so the counts need no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Padded to the two digits the pattern demands: i = 65 gives "05", read back as 5.
                const QString line = QStringLiteral("frame=%1 time=00:00:%2 bitrate").arg(i).arg(i % 60, 2, 10, QLatin1Char('0'));
                const auto match = re::firstMatch(line, pattern);
                if (match && match->captured(3).toInt() == i % 60)
                    ++found[t];
            }
        });
    }
    // The counts may be read only after every thread has ended.
    for (auto& thread : threads)
        thread.join();
    for (int count : found)
        EXPECT_EQ(count, 300);
}
