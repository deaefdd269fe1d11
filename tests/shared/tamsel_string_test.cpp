/*
 * Checks the string, regex, folder and clipboard helpers by fixed inputs and their expected
 * results. The tests are independent: those that need files build their own temporary folder, and
 * the last one goes through the application's clipboard. Much depends on telling a null QString
 * from an empty one, because several helpers use null for failure and "" for an empty result.
 * QString's == treats the two as equal, so an isNull() check stands beside the comparison where
 * the difference matters. The list helpers signal "nothing found" by an optional without a value
 * instead of an empty list.
 */
#include "shared/Pasteboard.h"
#include "shared/RegexMethod.h"
#include "shared/TamselString.h"

#include <gtest/gtest.h>

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QTemporaryDir>

namespace {

using testfiles::readFile;
using testfiles::writeFile;



} // namespace

TEST(TamselString, EmptinessAndCaseFreeEquality)
{
    // A null string does not count as empty here, although QString::isEmpty() says true for it; a
    // caller that wants to catch both must check for null as well.
    EXPECT_FALSE(Tamsel::isEmpty(QString()));
    EXPECT_TRUE(Tamsel::isEmpty(QStringLiteral("")));
    // Blanks are content; nothing is trimmed before the check.
    EXPECT_FALSE(Tamsel::isEmpty(QStringLiteral(" ")));

    EXPECT_TRUE(Tamsel::isEqualToStringIgnorCase(QStringLiteral("English"), QStringLiteral("ENGLISH")));
    // Case is ignored outside ASCII too: U+00C9 and U+00E9 are the capital and small form of the
    // same letter.
    EXPECT_TRUE(Tamsel::isEqualToStringIgnorCase(QStringLiteral("Caf\u00c9"), QStringLiteral("caf\u00e9")));
    // Null equals nothing, not even another null, so two unset strings are not reported as the
    // same.
    EXPECT_FALSE(Tamsel::isEqualToStringIgnorCase(QString(), QString()));
    EXPECT_FALSE(Tamsel::isEqualToStringIgnorCase(QStringLiteral("a"), QStringLiteral("b")));
    // The NSString(Tool) name is the same function.
    EXPECT_EQ(&StringTool::isEqualToStringIgnorCase, &Tamsel::isEqualToStringIgnorCase);
}

TEST(TamselString, RegexFirstIsCaseFreeButAllMatchesIsNot)
{
    const QString text = QStringLiteral("Video: H264 (High), 1920x1080, H264 again");
    // The result is the text as it stands in the source, "H264", not the spelling of the pattern.
    EXPECT_EQ(Tamsel::regexGetStringWithExpression(text, QStringLiteral("h264")), QStringLiteral("H264"));
    // The same pattern that matched above finds nothing here, since this function minds case, and
    // no match gives no value at all.
    EXPECT_FALSE(Tamsel::regexGetArrayWithExpression(text, QStringLiteral("h264")).has_value());
    const auto all = Tamsel::regexGetArrayWithExpression(text, QStringLiteral("H264"));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, (QStringList{QStringLiteral("H264"), QStringLiteral("H264")}));
    EXPECT_EQ(Tamsel::regexGetStringWithExpression(text, QStringLiteral("vp9")), QStringLiteral(""));
    // The comparison above would also pass for a null result; this line settles that no match
    // gives a non-null "".
    EXPECT_FALSE(Tamsel::regexGetStringWithExpression(text, QStringLiteral("vp9")).isNull());
    // A lone "[" is not a valid expression; it is answered like a pattern without a match.
    EXPECT_EQ(Tamsel::regexGetStringWithExpression(text, QStringLiteral("[")), QStringLiteral(""));

    EXPECT_EQ(RegexMethod::regexGetStringFromString(text, QStringLiteral("\\d+x\\d+")), QStringLiteral("1920x1080"));
    // Unlike the Tamsel function, this one minds case for the first match too: "video" does not
    // find "Video".
    EXPECT_EQ(RegexMethod::regexGetStringFromString(text, QStringLiteral("video")), QStringLiteral(""));
    EXPECT_FALSE(RegexMethod::regexGetArrayFromString(text, QStringLiteral("video")).has_value());
    // The two matches are 1920 and 1080; the digits of H264 are one short of four.
    EXPECT_EQ(RegexMethod::regexGetArrayFromString(text, QStringLiteral("\\d{4}"))->size(), 2);
}

TEST(TamselString, ReplaceContainAndSubstrings)
{
    // The search text is taken literally. As an expression "." would match every character and
    // leave nothing of "a.b.c". A null replacement deletes, just as "" does below.
    EXPECT_EQ(Tamsel::replaceFromString(QStringLiteral("a.b.c"), QStringLiteral("."), QString()), QStringLiteral("abc"));
    EXPECT_EQ(Tamsel::replaceFromString(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("")),
              QStringLiteral("abc"));
    EXPECT_EQ(Tamsel::replaceFromString(QStringLiteral("a.b"), QStringLiteral("."), QStringLiteral("::")),
              QStringLiteral("a::b"));
    EXPECT_TRUE(Tamsel::containString(QStringLiteral("Screen"), QStringLiteral("cre")));
    EXPECT_FALSE(Tamsel::containString(QStringLiteral("Screen"), QStringLiteral("CRE")));
    EXPECT_TRUE(Tamsel::startsWith(QStringLiteral("http://x"), QStringLiteral("http")));
    EXPECT_FALSE(Tamsel::startsWith(QString(), QStringLiteral("h")));
    // The arguments are a start index and a length, not an end: from index 2, four characters of
    // "recording" are "cord".
    EXPECT_EQ(Tamsel::substringFromInex(QStringLiteral("recording"), 2, 4), QStringLiteral("cord"));
    // A length beyond the end is cut to what is there, and in the next check a start beyond the
    // end gives "".
    EXPECT_EQ(Tamsel::substringFromInex(QStringLiteral("abc"), 1, 99), QStringLiteral("bc"));
    EXPECT_EQ(Tamsel::substringFromInex(QStringLiteral("abc"), 9, 1), QStringLiteral(""));
    EXPECT_EQ(Tamsel::trim(QStringLiteral("\n x \t")), QStringLiteral("x"));
    // The second argument is a set of characters, not a prefix: any mix of "*" and "-" is stripped
    // from both ends.
    EXPECT_EQ(Tamsel::trimWithCharacter(QStringLiteral("**-x-**"), QStringLiteral("*-")), QStringLiteral("x"));
}

TEST(TamselString, EncodingsAndDigests)
{
    // The text is encoded as UTF-8 first: "café" is five bytes, because its last letter takes two
    // (C3 A9), which makes seven symbols and one "=".
    EXPECT_EQ(Tamsel::base64Encode(QStringLiteral("caf\u00e9")), QStringLiteral("Y2Fmw6k="));
    EXPECT_EQ(Tamsel::base64Decode(QStringLiteral("Y2Fmw6k=")), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(Tamsel::base64Decode(QStringLiteral("")), QStringLiteral(""));
    // An empty input decodes to a non-null "", which keeps it apart from the null that reports bad
    // input below.
    EXPECT_FALSE(Tamsel::base64Decode(QStringLiteral("")).isNull());
    // Decoding is strict. In order the inputs have a foreign character, padding in the middle,
    // missing padding, a blank inside, too much padding, and well-formed base64 whose byte is not
    // UTF-8 text.
    for (const QString& bad : {QStringLiteral("Y2Fm*6k="), QStringLiteral("Y2=mw6k="), QStringLiteral("Y2Fmw6k"),
                               QStringLiteral("Y2Fm w6k="), QStringLiteral("Y2Fmw==="), QStringLiteral("/w==")})
        EXPECT_TRUE(Tamsel::base64Decode(bad).isNull()) << bad.toStdString(); // "/w==" is byte 0xFF: not UTF-8

    // Digests are written as 32 lowercase hex digits; code that compares them as text depends on
    // that case.
    EXPECT_EQ(Tamsel::md5(QStringLiteral("")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(Tamsel::md5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

    // Characters with a meaning in a URL are all escaped, including "/" and ":", so this suits a
    // single component and would break a whole address.
    EXPECT_EQ(Tamsel::urlEncode(QStringLiteral("!*'();:@&=+$,/?%#[]")),
              QStringLiteral("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"));
    // A blank becomes %20 and not "+", the marks "-", "_", "." and "~" stay, and é is escaped as
    // its two UTF-8 bytes.
    EXPECT_EQ(Tamsel::urlEncode(QStringLiteral("My Clip-1_a.b~\u00e9")), QStringLiteral("My%20Clip-1_a.b~%C3%A9"));
    EXPECT_EQ(Tamsel::urlDecode(QStringLiteral("My%20Clip%C3%A9%2F")), QStringLiteral("My Clip\u00e9/"));
    EXPECT_EQ(Tamsel::urlDecode(QString()), QStringLiteral(""));
    // A null input comes out as a non-null "", which the comparison above cannot show.
    EXPECT_FALSE(Tamsel::urlDecode(QString()).isNull());
    EXPECT_EQ(Tamsel::htmlEncode(QStringLiteral("<b>")), QStringLiteral(""));
    EXPECT_EQ(Tamsel::htmlDecode(QStringLiteral("&lt;")), QStringLiteral(""));
}

TEST(TamselString, ValidatorsForMailNumbersAndAddresses)
{
    // The rows around the limits are the ones to keep: "info" has the longest ending allowed,
    // "museum" is too long, and a blank or line break at either end is not trimmed away.
    const struct {
        const char* text;
        bool valid;
    } emails[] = {
        {"user.name+tag@example.co", true},
        {"a@b.info", true},
        {"", false},
        {"user@example", false},
        {"user@example.museum", false},    // the TLD takes 2 to 4 letters
        {" user@example.com", false},      // the whole text must match
        {"user@example.com\n", false},
    };
    for (const auto& c : emails)
        EXPECT_EQ(Tamsel::validateEmail(QString::fromLatin1(c.text)), c.valid) << c.text;

    EXPECT_TRUE(Tamsel::isNumerice(QStringLiteral("12345")));
    EXPECT_FALSE(Tamsel::isNumerice(QStringLiteral("12a")));
    // Only digits pass, so a sign or a decimal point is refused even though the text is a number.
    EXPECT_FALSE(Tamsel::isNumerice(QStringLiteral("-12")));
    EXPECT_FALSE(Tamsel::isNumerice(QStringLiteral("")));
    EXPECT_FALSE(Tamsel::isNumerice(QString()));
    EXPECT_FALSE(Tamsel::isNumerice(QStringLiteral("1.5")));

    // Blanks around the address are accepted, as the second row shows, while a blank inside the
    // host is not.
    const struct {
        const char* text;
        bool valid;
    } urls[] = {
        {"https://www.example.com/path?q=1", true},
        {"  ftp://files.example.org  ", true},
        {"http://localhost:8080/", false},  // the host has no "name.tld" part
        {"example.com", false},             // no scheme, no host
        {"mailto:someone@example.com", false},
        {"http://exa mple.com", false},
        {"", false},
    };
    for (const auto& c : urls)
        EXPECT_EQ(Tamsel::isValidURL(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(TamselString, LinkDetectorFindsTheFirstLink)
{
    const struct {
        const char* text;
        const char* link;
    } cases[] = {
        {"Visit https://example.com/help?x=1. Thanks", "https://example.com/help?x=1"},
        {"see (http://example.org/a_(b)) now", "http://example.org/a_(b)"},
        {"go to www.example.net, then", "http://www.example.net"},
        {"mail mailto:help@example.com!", "mailto:help@example.com"},
        {"FTP://Files.Example.com/x and http://later.example", "FTP://Files.Example.com/x"},
        {"no link here: example dot com", ""},
        {"http:// alone", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tamsel::getURL(QString::fromLatin1(c.text)), QString::fromLatin1(c.link)) << c.text;
}

TEST(TamselString, CleaningNamesAndTags)
{
    // "/" and "&#039;" each end up as "-", "%28;" as "(" and "%29" as ")". The quote entity at the
    // start and the run of symbols at the end leave no trace.
    EXPECT_EQ(Tamsel::removeInvalidChars(QStringLiteral("&quot;My/Clip&#039;s?%28;1%29*|<>!")),
              QStringLiteral("My-Clip-s-(1)"));
    EXPECT_EQ(Tamsel::removeInvalidChars(QStringLiteral("a\\b")), QStringLiteral("a-b"));
    // Dashes at the ends are dropped, so a name made of cleaned characters does not begin or end
    // with them.
    EXPECT_EQ(Tamsel::removeInvalidChars(QStringLiteral("--ok--")), QStringLiteral("ok"));
    EXPECT_EQ(Tamsel::removeHtmlTags(QStringLiteral("<p>Hello <b>World</b></p>")), QStringLiteral("Hello World"));
    // A tag runs from the first "<" to the next ">".
    EXPECT_EQ(Tamsel::removeHtmlTags(QStringLiteral("a<<i>b>c")), QStringLiteral("ab>c"));
    // Brackets are matched without knowledge of HTML: "< 2 >" goes as if it were a tag, and the
    // blanks on both sides of it remain.
    EXPECT_EQ(Tamsel::removeHtmlTags(QStringLiteral("1 < 2 > 0")), QStringLiteral("1  0"));
}

TEST(TamselString, FilesAndFoldersInAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/b.MP4"), "x");
    writeFile(root + QStringLiteral("/a.mp4"), "x");
    writeFile(root + QStringLiteral("/c.mov"), "x");
    writeFile(root + QStringLiteral("/.hidden.mp4"), "x");
    // The folder is named like a video so that a listing going by the name alone would wrongly
    // count it as a file.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub.mp4/deep")));

    EXPECT_TRUE(Tamsel::fileExist(root + QStringLiteral("/a.mp4")));
    // fileExist() is true for folders as well; use folderExist() to tell them apart.
    EXPECT_TRUE(Tamsel::fileExist(root + QStringLiteral("/sub.mp4")));
    EXPECT_TRUE(Tamsel::folderExist(root + QStringLiteral("/sub.mp4")));
    EXPECT_FALSE(Tamsel::folderExist(root + QStringLiteral("/a.mp4")));
    EXPECT_FALSE(Tamsel::fileExist(root + QStringLiteral("/none")));

    const auto mp4 = Tamsel::allFilesWithExtensionName(root, QStringLiteral("mp4"));
    ASSERT_TRUE(mp4.has_value());
    // The extension is compared without regard to case, hidden files are included, and full paths
    // come back in name order although b.MP4 was written first.
    EXPECT_EQ(*mp4, (QStringList{root + QStringLiteral("/.hidden.mp4"), root + QStringLiteral("/a.mp4"),
                                 root + QStringLiteral("/b.MP4")}));
    // The four are the files written above; the folder sub.mp4 is not among them.
    EXPECT_EQ(Tamsel::allFiles(root)->size(), 4);
    EXPECT_FALSE(Tamsel::allFilesWithExtensionName(root, QStringLiteral("avi")).has_value());
    // Folders are listed one level deep: "deep" inside sub.mp4 is not reported.
    EXPECT_EQ(*Tamsel::allFolders(root), QStringList{root + QStringLiteral("/sub.mp4")});
    EXPECT_FALSE(Tamsel::allFolders(root + QStringLiteral("/sub.mp4/deep")).has_value());
    // A missing folder also gives no value, so that result does not prove that the folder exists.
    EXPECT_FALSE(Tamsel::allFiles(root + QStringLiteral("/missing")).has_value());

    EXPECT_TRUE(Tamsel::createFolder(root + QStringLiteral("/x/y/z")));
    EXPECT_TRUE(Tamsel::folderExist(root + QStringLiteral("/x/y/z")));
    // Creating a folder that is already there counts as success, so callers need no check of their
    // own.
    EXPECT_TRUE(Tamsel::createFolder(root + QStringLiteral("/x/y/z")));
}

TEST(TamselString, WritingAndReadingTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/notes.txt");

    Tamsel::writeToFile(QStringLiteral("caf\u00e9"), path, true); // missing: created
    // Compared as raw bytes, which fixes the encoding on disk: UTF-8 without a byte order mark.
    EXPECT_EQ(readFile(path), QByteArray("caf\xc3\xa9"));
    // The last argument chooses between adding to the end (true) and replacing the whole content
    // (false, below).
    Tamsel::writeToFile(QStringLiteral("+1"), path, true);
    EXPECT_EQ(readFile(path), QByteArray("caf\xc3\xa9+1"));
    Tamsel::writeToFile(QStringLiteral("new"), path, false);
    EXPECT_EQ(readFile(path), QByteArray("new"));

    EXPECT_EQ(Tamsel::contentFromPath(path), QStringLiteral("new"));
    EXPECT_EQ(Tamsel::contentFromPath(dir.path() + QStringLiteral("/missing")), QStringLiteral(""));
    // A missing file reads as a non-null "", whereas content that cannot be read as text gives
    // null.
    EXPECT_FALSE(Tamsel::contentFromPath(dir.path() + QStringLiteral("/missing")).isNull());
    EXPECT_TRUE(Tamsel::contentFromPath(dir.path()).isNull()); // a folder cannot be read as text
    // The length is passed explicitly because the data ends in a zero byte, which would otherwise
    // be taken for the end of the string. 0xFF never occurs in UTF-8, so the text cannot be
    // decoded.
    writeFile(dir.path() + QStringLiteral("/binary"), QByteArray("\xff\xfe\x00", 3));
    EXPECT_TRUE(Tamsel::contentFromPath(dir.path() + QStringLiteral("/binary")).isNull());
}

TEST(TamselString, CopyToPasteboard)
{
    // With nothing to copy the call reports false, for null and "" alike.
    EXPECT_FALSE(Tamsel::copyToPasteboard(QString()));
    EXPECT_FALSE(Tamsel::copyToPasteboard(QStringLiteral("")));
    ASSERT_TRUE(Tamsel::copyToPasteboard(QStringLiteral("/home/me/Videos/Screen Capture 1.mp4")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/home/me/Videos/Screen Capture 1.mp4"));
}
