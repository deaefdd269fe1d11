/*
 * Gathers text, file, encoding and link helpers that keep no state between calls. Several settle
 * how null or empty input is answered and then hand the work to ToolString, ToolFile, RegexMethod
 * or platform::IcuRegex. Null and empty mean different things: contentFromPath and base64Decode
 * answer null when the input cannot be read as text, and a non-null empty text for a real empty
 * result. getURL and findLinks share one pattern and the same two steps after it, trimming the end
 * and then completing the address.
 */
#include "shared/TamselString.h"

#include "platform/IcuRegex.h"
#include "shared/RegexMethod.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace Tamsel {
namespace {

using platform::IcuRegex::firstMatch;
using platform::RegexCase;

// Links the detector knows; the host part must start right after "://".
const QString kLinkPattern = QStringLiteral(
    "\\b(?:(?:https?|ftp)://[^\\s<>\"'`/?#]+[^\\s<>\"'`]*"
    "|mailto:[^\\s<>\"'`@]+@[^\\s<>\"'`]+"
    "|www\\.[^\\s<>\"'`]+)");

// Drops what a sentence adds after a link: final punctuation and closing
// brackets that have no opening partner inside the link.
QString withoutTrailingPunctuation(QString link)
{
    static const QString kTrailing = QStringLiteral(".,;:!?'\"");
    // Works inward from the end, one character a pass. For "a.b/x_(y))." the dot goes first, then
    // one ")" because one "(" is fewer than two ")", and the loop stops at the balanced
    // "a.b/x_(y)".
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (kTrailing.contains(last)) {
            link.chop(1);
            continue;
        }
        // A null QChar marks a last character that is no closing bracket, which ends the loop.
        const QChar open = last == QLatin1Char(')') ? QLatin1Char('(')
                         : last == QLatin1Char(']') ? QLatin1Char('[')
                         : last == QLatin1Char('}') ? QLatin1Char('{')
                                                    : QChar();
        if (!open.isNull() && link.count(open) < link.count(last)) {
            link.chop(1);
            continue;
        }
        break;
    }
    return link;
}

// An empty list becomes an absent answer, so callers cannot tell a folder without matches from a
// missing folder.
std::optional<QStringList> nonEmpty(QStringList list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

// Null means the bytes are not valid UTF-8. Stateless makes a sequence cut off at the end an error
// as well, where it would otherwise be kept for a next call. Valid empty input must not look like
// a failure, so it is turned into a non-null empty text.
QString decodeUtf8Strictly(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return text.isNull() ? QStringLiteral("") : text;
}

// QByteArray::fromBase64 skips characters it does not know by default, so the strict rules are
// checked here. "QUI=" passes with one "=", "QQ=A" fails because data follows padding, and "Q==="
// fails on its three "=". Empty input passes.
bool isBase64Strict(const QByteArray& input)
{
    if (input.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char c = input.at(i);
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return false; // data after padding
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                             || c == '+' || c == '/';
        if (!inAlphabet)
            return false;
    }
    return padding <= 2;
}

} // namespace

bool fileExist(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

bool folderExist(const QString& path) { return ToolFile::isFolderExistsAtPath(path); }

bool isEmpty(const QString& text) { return !text.isNull() && text.isEmpty(); }

bool isEqualToStringIgnorCase(const QString& text, const QString& other)
{
    // QString treats null and empty as equal, so the null tests are what keeps an absent text from
    // matching an empty one.
    return !text.isNull() && !other.isNull() && text.toLower() == other.toLower();
}

QString trim(const QString& text) { return ToolString::trim(text); }

QString trimWithCharacter(const QString& text, const QString& characters)
{
    return ToolString::trim(text, characters.isNull() ? QStringLiteral("") : characters);
}

QString regexGetStringWithExpression(const QString& text, const QString& pattern)
{
    const std::optional<platform::RegexMatch> match = firstMatch(text, pattern, RegexCase::Insensitive);
    return match ? match->captured(0) : QStringLiteral("");
}

std::optional<QStringList> regexGetArrayWithExpression(const QString& text, const QString& pattern)
{
    return RegexMethod::regexGetArrayFromString(text, pattern);
}

bool containString(const QString& text, const QString& part) { return ToolString::isSuperString(text, part); }

QString replaceFromString(const QString& text, const QString& from, const QString& to)
{
    return ToolString::replaceString(text, from, to);
}

bool startsWith(const QString& text, const QString& prefix)
{
    // QString::startsWith accepts a null prefix, so null is ruled out first. An empty but non-null
    // prefix still answers yes for a non-null text.
    return !text.isNull() && !prefix.isNull() && text.startsWith(prefix);
}

QString substringFromInex(const QString& text, qsizetype index, qsizetype length)
{
    if (text.isNull())
        return QString();
    // A start outside the text gives an empty answer, while a length that runs over is cut by mid:
    // "abcdef" from 4 with length 10 gives "ef".
    if (index < 0 || length <= 0 || index >= text.size())
        return QStringLiteral("");
    return text.mid(index, length);
}

void writeToFile(const QString& text, const QString& path, bool append)
{
    if (text.isNull() || path.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    QFile file(path);
    // Both open modes create a missing file, so the branch only decides whether old content stays.
    if (append && fileExist(path)) {
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(bytes);
        return;
    }
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QString contentFromPath(const QString& path)
{
    if (!fileExist(path))
        return QStringLiteral("");
    if (QFileInfo(path).isDir())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return decodeUtf8Strictly(file.readAll());
}

bool createFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (folderExist(path))
        return true;
    return ToolFile::createFolderAtPath(path);
}

std::optional<QStringList> allFilesWithExtensionName(const QString& folder, const QString& extension)
{
    if (!folderExist(folder))
        return std::nullopt;
    const QDir dir(folder);
    QStringList found;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // isDir follows links, so a link to a folder is left out here, while a broken link, which
        // QDir::System lets into the listing, stays in.
        if (QFileInfo(path).isDir())
            continue;
        // The compared extension carries no dot: "png" finds "A.PNG", but ".png" finds nothing.
        if (extension.isEmpty()
            || ToolFile::fileExtensionAtPath(name).compare(extension, Qt::CaseInsensitive) == 0)
            found.append(path);
    }
    return nonEmpty(found);
}

std::optional<QStringList> allFiles(const QString& folder) { return allFilesWithExtensionName(folder, QString()); }

std::optional<QStringList> allFolders(const QString& folder)
{
    if (!folderExist(folder))
        return std::nullopt;
    const QDir dir(folder);
    QStringList found;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        found.append(dir.filePath(name));
    return nonEmpty(found);
}

QString base64Encode(const QString& text)
{
    if (text.isNull())
        return QString();
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString base64Decode(const QString& text)
{
    if (text.isNull())
        return QString();
    // toLatin1 would replace characters it cannot hold, so input beyond ASCII is refused before
    // the conversion.
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return QString();
    const QByteArray input = text.toLatin1();
    if (!isBase64Strict(input))
        return QString();
    return decodeUtf8Strictly(QByteArray::fromBase64(input));
}

QString md5(const QString& text)
{
    // A null text hashes like an empty one, whereas base64Encode and urlEncode keep null.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString urlEncode(const QString& text)
{
    if (text.isNull())
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString urlDecode(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    // Only percent escapes are decoded, so a plus sign stays: "a+b%20c" gives "a+b c". Bytes that
    // are not UTF-8 become replacement characters here and do not make the answer null.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString htmlEncode(const QString&) { return QStringLiteral(""); }

QString htmlDecode(const QString&) { return QStringLiteral(""); }

bool validateEmail(const QString& text)
{
    // The last label may have two to four letters, so an address ending in ".info" can pass and
    // one ending in ".museum" cannot.
    return !text.isEmpty()
        && platform::IcuRegex::matchesEntirely(text,
                                               QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}"));
}

namespace {

// The address a detected link stands for: "www." links are http links.
QString absoluteLink(const QString& link)
{
    if (link.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + link;
    return link;
}

} // namespace

QString getURL(const QString& text)
{
    const std::optional<platform::RegexMatch> match = firstMatch(text, kLinkPattern, RegexCase::Insensitive);
    if (!match)
        return QStringLiteral("");
    return absoluteLink(withoutTrailingPunctuation(match->captured(0)));
}

QList<LinkMatch> findLinks(const QString& text)
{
    QList<LinkMatch> links;
    for (const platform::RegexMatch& match : platform::IcuRegex::allMatches(text, kLinkPattern, RegexCase::Insensitive)) {
        const QString link = withoutTrailingPunctuation(match.captured(0));
        if (!link.isEmpty())
            links.append({match.start, link.size(), absoluteLink(link)});
    }
    return links;
}

bool isNumerice(const QString& text)
{
    const QString digits = RegexMethod::regexGetStringFromString(text, QStringLiteral("\\d+"));
    return !digits.isEmpty() && digits == text;
}

bool isValidURL(const QString& text)
{
    const QString trimmed = ToolString::trim(text);
    if (trimmed.isEmpty())
        return false;
    // StrictMode refuses malformed input that the tolerant mode would repair. The host test below
    // also turns down mailto links, although getURL finds them.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return false;
    // The pattern may match anywhere in the host but needs a dot, so "localhost" is refused.
    return !RegexMethod::regexGetStringFromString(url.host(), QStringLiteral("[\\w\\-]+\\.\\w{2,5}")).isEmpty();
}

QString removeHtmlTags(const QString& text)
{
    if (text.isNull())
        return QString();
    QString result = text;
    static const QString kTag = QStringLiteral("<[^>]+>");
    // Each pass takes out at least three characters, so the loop ends. "a<b>c</b>" becomes "ac",
    // while "<>" has nothing between its brackets and stays.
    while (const std::optional<platform::RegexMatch> match = firstMatch(result, kTag))
        result.remove(match->start, match->length);
    return result;
}

QString removeInvalidChars(const QString& text)
{
    if (text.isNull())
        return QString();
    QString result = text;
    // The entities and percent escapes must be read before the loop below turns quotes and "%"
    // into "-". For example "&quot;a/b&quot;" becomes a quoted a/b, then "-a-b-", and the final
    // trim leaves "a-b".
    result.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    result.replace(QStringLiteral("%28;"), QStringLiteral("("));
    result.replace(QStringLiteral("%29"), QStringLiteral(")"));
    for (const QChar c : QStringLiteral("'!/\\?%*|\"<>"))
        result.replace(c, QLatin1Char('-'));
    return ToolString::trim(result, QStringLiteral("-"));
}

} // namespace Tamsel
