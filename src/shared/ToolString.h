#pragma once
// Text helpers shared by the windows and services: comparing and replacing,
// the fixed forms of durations, dates and sizes, ffmpeg's time texts read back
// into seconds, free file names beside an existing file, temporary names and
// machine facts.
//
// An absent text is a null QString; several operations treat it apart from
// the empty text "".
//
// Thread-safe: no state (the duration text and size text run on conversion
// threads as well as on the main thread).

#include <QByteArray>
#include <QDateTime>
#include <QString>

class ToolString {
public:
    ToolString() = delete;

    // Yes when both are present and the text contains the part (case-sensitive).
    static bool isSuperString(const QString& text, const QString& part);
    // The text with every occurrence of `from` replaced by `to` (an absent
    // `to` removes them; an empty `from` changes nothing; absent stays absent).
    static QString replaceString(const QString& text, const QString& from, const QString& to);
    // Exact equality; no when either is absent.
    static bool isEqual(const QString& a, const QString& b);

    // The date in the chosen language's locale (Lang::locale), medium date
    // style, then " HH:mm:ss".
    static QString stringFromDateWithLocalization(const QDateTime& date);
    // "yyyy-MM-dd HH:mm:ss" in local time.
    static QString stringFromDate(const QDateTime& date);
    // The date in a Unicode date-format pattern ("yyyy-MM-dd"), local time.
    static QString stringFromDate(const QDateTime& date, const QString& pattern);

    // "%02d:%02d:%02d"; fractions are dropped, hours are not capped; a value
    // not above 0, not a number or infinite gives "00:00:00".
    static QString stringFromDuration(double seconds);
    // Whole seconds of ffmpeg's "hh:mm:ss.ff"; 0 for an absent or empty text
    // and for a text without ":" (before its first ".").
    static qint64 secondFromString(const QString& time);

    // Without leading and trailing white space and line breaks; absent stays absent.
    static QString trim(const QString& text);
    // Without the given characters at either end; an absent set acts as trim(text).
    static QString trim(const QString& text, const QString& characterSet);

    // A path at which nothing exists: the path itself, else the base name
    // followed by "(1)", "(2)", ... (every occurrence of the last number tried
    // is replaced by the next). Callers pass 0.
    static QString renameFromFilePath(const QString& path, int renameCount = 0);
    // Something stands at the path that a new file of that name would meet:
    // a file, a folder or a symbolic link (a dangling one too).
    static bool nameIsTaken(const QString& path);

    // Base 1000, "KB" to "TB", "%4.Nf %@" for N = 1..4 decimals, "%4.0f %@"
    // for any other count. A count of at most 1000 bytes shows count/1000 "KB".
    static QString formatSizeFromByte(qint64 bytes, int decimalCount = 0);
    // What the user reads: the size with two decimals, as the list shows it,
    // in the chosen language's number form ("13,60 MB" in German).
    static QString displaySizeFromByte(qint64 bytes);
    // A size text made by formatSizeFromByte (a stored one, say) in the
    // chosen language's number form, without the leading blanks.
    static QString displaySizeText(const QString& sizeText);

    // A new globally unique text on each call.
    static QString getGUID();
    // The user's Caches folder.
    static QString getTempDir();
    // "<Caches>/<GUID>.<extension>"; the file is not created.
    static QString getUniqeNameInTempDirWithExtenionName(const QString& extension);

    // Base64 with "=" padding of the text's ASCII bytes; absent when the text
    // is absent or holds a character outside ASCII.
    static QString base64String(const QString& text);

    // "Linux version: <PRETTY_NAME of os-release>", else "Linux version: <kernel release>".
    static QString getOSversion();
    // The user's first preferred language ("en-US").
    static QString getOSLanguage();
    // A machine identifier: the first 20 characters of the lower-case hex MD5
    // of the primary network interface's hardware address written as
    // "%02X:%02X:%02X:%02X:%02X:%02X"; "99999999999999999999" when there is
    // none. Neither the address nor the identifier is logged.
    static QString getOSHash();
    // The identifier for a given 6-byte hardware address.
    static QString osHashFromHardwareAddress(const QByteArray& address);
};
