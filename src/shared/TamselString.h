#pragma once
// Helpers whose subject is a text (a path, a name, an address, a pattern
// source), as free functions taking that text first. An absent text is a null
// QString; where an answer can be absent it is a null QString or an empty
// std::optional.
//
// Patterns are in ICU syntax.
//
// Thread-safe: no state. (copyToPasteboard, in Pasteboard.h, is main thread only.)

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Tamsel {

// Yes when a file or a folder exists at the path.
bool fileExist(const QString& path);
// Yes when a folder exists at the path.
bool folderExist(const QString& path);
// Yes when the length is 0; an absent text answers no.
bool isEmpty(const QString& text);
// Equality of the lower-cased forms; no when either is absent.
bool isEqualToStringIgnorCase(const QString& text, const QString& other);
// Without leading and trailing white space and line breaks.
QString trim(const QString& text);
// Without any of the given characters at either end.
QString trimWithCharacter(const QString& text, const QString& characters);

// The first whole match, searched case-insensitively; "" when none.
QString regexGetStringWithExpression(const QString& text, const QString& pattern);
// Every whole match in order, case-sensitive; absent when there is none.
std::optional<QStringList> regexGetArrayWithExpression(const QString& text, const QString& pattern);

// Case-sensitive containment; no when either is absent.
bool containString(const QString& text, const QString& part);
// Every occurrence replaced; an absent or empty replacement removes them.
QString replaceFromString(const QString& text, const QString& from, const QString& to);
bool startsWith(const QString& text, const QString& prefix);
// The part at a start index with a length, clamped to the text.
QString substringFromInex(const QString& text, qsizetype index, qsizetype length);

// Writes the text's UTF-8 bytes to the file at the path. With append they go
// to the end of an existing file (a missing one is created); without it the
// file is replaced, not atomically. Failures are not reported.
void writeToFile(const QString& text, const QString& path, bool append);
// The file's content as UTF-8 when something exists at the path (absent when
// it cannot be read as such, e.g. a folder); "" when nothing is there.
QString contentFromPath(const QString& path);
// Makes the folder with its missing parents unless a folder is there already.
bool createFolder(const QString& path);

// Full paths of the entries directly inside the folder that are not folders,
// whose extension equals the given one ignoring case (all of them for an
// absent or empty extension), sorted by name; absent when there are none.
std::optional<QStringList> allFilesWithExtensionName(const QString& folder, const QString& extension);
std::optional<QStringList> allFiles(const QString& folder);
// Full paths of the folders directly inside the folder; absent when none.
std::optional<QStringList> allFolders(const QString& folder);

// Base64 with "=" padding of the UTF-8 bytes.
QString base64Encode(const QString& text);
// The UTF-8 text of the Base64 input; absent for a character outside the
// alphabet, misplaced padding, a length that is not a multiple of 4, or bytes
// that are not UTF-8.
QString base64Decode(const QString& text);
// Lower-case hexadecimal MD5 of the UTF-8 bytes.
QString md5(const QString& text);
// Percent-escapes in UTF-8; only letters, digits and "-._~" stay as they are
// (so each of "!*'();:@&=+$,/?%#[]" is escaped).
QString urlEncode(const QString& text);
// Percent escapes decoded as UTF-8; "" for an absent or empty text.
QString urlDecode(const QString& text);
// Both always answer "".
QString htmlEncode(const QString& text);
QString htmlDecode(const QString& text);

// Yes when the whole non-empty text is an e-mail address of the form
// "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}".
bool validateEmail(const QString& text);
// The first link in the text (http, https, ftp, mailto, or "www." taken as
// http), as an absolute address; "" when there is none.
QString getURL(const QString& text);
// One link the detector found: where it stands in the text (UTF-16 units)
// and its absolute address.
struct LinkMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    QString url;
};
// Every link in the text, in order (the same detector as getURL).
QList<LinkMatch> findLinks(const QString& text);
// Yes when the text is digits only ("\d+" matches it whole).
bool isNumerice(const QString& text);
// Yes when the trimmed text is a URL with a scheme and a host holding a
// "[\w\-]+\.\w{2,5}" part.
bool isValidURL(const QString& text);

// Every "<...>" tag removed, one at a time, until none is left.
QString removeHtmlTags(const QString& text);
// A name safe for a file: entities and quotes mapped, then each of
// '!/\?%*|"<> replaced by "-", then "-" trimmed from both ends.
QString removeInvalidChars(const QString& text);

} // namespace Tamsel

// The one comparison of the NSString(Tool) set: the same function.
namespace StringTool {
using Tamsel::isEqualToStringIgnorCase;
} // namespace StringTool
