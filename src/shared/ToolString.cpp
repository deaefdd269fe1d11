/*
 * Turns dates, durations, byte counts and paths into text and back, working only from arguments
 * and system queries, so no call order matters. Dates pass through two engines: ICU supplies the
 * localized or caller-chosen patterns and Qt the fixed numeric ones, with one zone lookup keeping
 * both on the same local time. The size functions build on each other, a fixed-form text being
 * made first and localized afterwards. Null and empty strings are kept apart on purpose, which is
 * why many returns spell out an empty literal instead of a default QString.
 */
#include "shared/ToolString.h"

#include "platform/HostInfo.h"
#include "platform/StandardPaths.h"
#include "shared/Lang.h"
#include "shared/Log.h"
#include "shared/ToolFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <climits>
#include <cmath>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

// Stands in for the identifier when the hardware address is missing or is not six bytes long, so
// callers get a text in either case.
const QString kNoHash = QStringLiteral("99999999999999999999");

// The ICU locale of the chosen language's locale; the POSIX "C" locale reads
// as ICU's en_US_POSIX, the same as ICU's own default for it.
icu::Locale userIcuLocale()
{
    // Lang::locale() decides here, not the system locale, so ICU's dates follow the language
    // chosen in the program.
    const QString name = Lang::locale().name();
    if (name.isEmpty() || name == QLatin1String("C"))
        return icu::Locale("en_US_POSIX");
    return icu::Locale(name.toLatin1().constData());
}

// The zone Qt uses for local time, so that ICU's text agrees with QDateTime.
icu::TimeZone* localIcuZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty()) {
        icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
        // ICU answers an unrecognized id with its "unknown" zone, not with null, so the comparison
        // is what detects failure. The rejected object is deleted before falling back to ICU's
        // default. The caller owns whichever zone is returned.
        if (zone && *zone != icu::TimeZone::getUnknown())
            return zone;
        delete zone;
    }
    return icu::TimeZone::createDefault();
}

// Copies the UTF-16 units with an explicit length, so the result outlives the ICU string and needs
// no terminator in its buffer.
QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Takes ownership of the format, and the format in turn adopts the zone, so callers must not
// delete or reuse what they pass. ICU's UDate counts milliseconds since the epoch, the same unit
// as toMSecsSinceEpoch, so no scaling is needed.
QString formatWith(icu::DateFormat* format, const QDateTime& date)
{
    if (!format || !date.isValid())
        return QStringLiteral("");
    std::unique_ptr<icu::DateFormat> owned(format);
    owned->adoptTimeZone(localIcuZone());
    icu::UnicodeString out;
    owned->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    return toQString(out);
}

// The leading integer of a text, as a C-style integer conversion reads it:
// blanks skipped, an optional sign, then digits; 0 when there are none.
double leadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulating in a double leaves room for one more digit beyond INT_MAX, so the check after
    // each step sees the true value before it saturates. "07" gives 7, "12ab" gives 12.
    double value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > INT_MAX) { // saturates like an int conversion
            value = INT_MAX;
            break;
        }
    }
    return negative ? -value : value;
}

// Trailing slashes are dropped first, so "/a/b/" gives "/a" and not "/a/b". "/x" gives "/", and a
// bare name gives a null string, which joinPath takes as "no folder".
QString folderOf(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

// The slash test matters for the root folder: "/" and "x" give "/x", not "//x".
QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

bool ToolString::isSuperString(const QString& text, const QString& part)
{
    // The null checks are needed because Qt finds a null or empty part in every text.
    return !text.isNull() && !part.isNull() && text.contains(part);
}

QString ToolString::replaceString(const QString& text, const QString& from, const QString& to)
{
    if (text.isNull())
        return QString();
    QString result = text;
    // Qt's replace would insert the new text around every character if the searched text were
    // empty.
    if (from.isEmpty())
        return result;
    return result.replace(from, to.isNull() ? QStringLiteral("") : to);
}

// Qt's == treats a null and an empty string as equal, so absence has to be tested separately.
bool ToolString::isEqual(const QString& a, const QString& b) { return !a.isNull() && !b.isNull() && a == b; }

QString ToolString::stringFromDateWithLocalization(const QDateTime& date)
{
    if (!date.isValid())
        return QStringLiteral("");
    // Only the day goes through ICU; the time keeps a fixed 24-hour form in every language. An
    // invalid date has to be caught above, before the format object is created.
    const QString day = formatWith(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, userIcuLocale()), date);
    return day + QLatin1Char(' ') + date.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString ToolString::stringFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return QStringLiteral("");
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString ToolString::stringFromDate(const QDateTime& date, const QString& pattern)
{
    if (!date.isValid() || pattern.isNull())
        return QStringLiteral("");
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()),
                                        static_cast<int32_t>(pattern.size()));
    auto* format = new icu::SimpleDateFormat(icuPattern, userIcuLocale(), status);
    // A format that failed to build never reaches formatWith, so it must be freed here.
    if (U_FAILURE(status)) {
        delete format;
        return QStringLiteral("");
    }
    return formatWith(format, date);
}

QString ToolString::stringFromDuration(double seconds)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up
    // here.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return QStringLiteral("00:00:00");
    // Each part is truncated before printing because "%.0f" rounds: 3725.9 gives 1 hour, a rest of
    // 125.9, 2 minutes and 5 seconds, so "01:02:05" and not "01:02:06". Doubles let the hours grow
    // past the range of an int.
    const double hours = std::trunc(seconds / 3600);
    const double rest = seconds - hours * 3600;
    const double minutes = std::trunc(rest / 60);
    const double secs = std::trunc(rest - minutes * 60);
    return QString::asprintf("%02.0f:%02.0f:%02.0f", hours, minutes, secs);
}

qint64 ToolString::secondFromString(const QString& time)
{
    if (time.isEmpty())
        return 0;
    const QString wholePart = time.section(QLatin1Char('.'), 0, 0);
    if (!wholePart.contains(QLatin1Char(':')))
        return 0;
    const QStringList parts = wholePart.split(QLatin1Char(':'));
    double total = 0;
    double weight = 1;
    // Walks from the right, so the last field is always seconds and shorter forms work too:
    // "01:02:03.45" loses its fraction and gives 3 + 2*60 + 1*3600 = 3723, while "02:03" gives
    // 123.
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        total += leadingInteger(parts.at(i)) * weight;
        weight *= 60;
    }
    // With very many fields the weight grows to infinity, and zero times infinity is NaN; both
    // cases end as 0.
    if (!std::isfinite(total))
        return 0;
    // Converting a double outside the range of qint64 is undefined in C++, so the limits, set
    // slightly inside that range, are tested before the cast.
    const double truncated = std::trunc(total);
    if (truncated >= 9.2e18)
        return LLONG_MAX;
    if (truncated <= -9.2e18)
        return LLONG_MIN;
    return static_cast<qint64>(truncated);
}

QString ToolString::trim(const QString& text)
{
    if (text.isNull())
        return QString();
    const QString trimmed = text.trimmed();
    // Keeps the null result reserved for absent input: a text of blanks alone comes back empty but
    // not null.
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

QString ToolString::trim(const QString& text, const QString& characterSet)
{
    if (text.isNull())
        return QString();
    if (characterSet.isNull())
        return trim(text);
    // Two indexes close in from both ends and never cross. If every character belongs to the set
    // they meet, giving an empty, non-null text; an empty but present set removes nothing.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characterSet.contains(text.at(begin)))
        ++begin;
    while (end > begin && characterSet.contains(text.at(end - 1)))
        --end;
    return begin == end ? QStringLiteral("") : text.mid(begin, end - begin);
}

bool ToolString::nameIsTaken(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and says no for a dangling one, hence the second test.
    return info.exists() || info.isSymLink();
}

// Each round renames the previous candidate, not the original path. With count 0 a taken
// "clip.mp4" becomes "clip(1).mp4"; if that is taken too, "(1)" is replaced, giving "clip(2).mp4"
// and not "clip(1)(2).mp4". Nothing is created or reserved, so the answer describes the disk only
// at the moment of the check.
QString ToolString::renameFromFilePath(const QString& path, int renameCount)
{
    QString candidate = path;
    int count = renameCount < 0 ? 0 : renameCount;
    // Any existing entry counts as taken: a folder of that name would make
    // the writer fail later.
    while (!candidate.isEmpty() && nameIsTaken(candidate)) {
        QString base = ToolFile::fileNameAtPath(candidate);
        const QString extension = ToolFile::fileExtensionAtPath(candidate);
        if (count == 0) {
            base += QStringLiteral("(1)");
        } else {
            const QString last = QStringLiteral("(%1)").arg(count);
            const QString next = QStringLiteral("(%1)").arg(count + 1);
            if (base.contains(last))
                base.replace(last, next);
            else
                base += next; // a caller's count that the name does not carry
        }
        ++count;
        const QString name = extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
        candidate = joinPath(folderOf(candidate), name);
        // Stops before the next round would compute count + 1 beyond the range of an int.
        if (count == INT_MAX)
            break;
    }
    return candidate;
}

QString ToolString::formatSizeFromByte(qint64 bytes, int decimalCount)
{
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    constexpr int kLastUnit = 3;
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    if (bytes > 1000) {
        // The comparison is strict, so exactly 1000000 bytes stays "1000 KB", while 13600000 bytes
        // goes from 13600 KB to 13.6 MB. Terabytes are the last unit, so larger values just get
        // more digits. Negative counts are never scaled and stay in KB.
        while (value > 1000 && unit < kLastUnit) {
            value /= 1000;
            ++unit;
        }
    }
    const int decimals = decimalCount >= 1 && decimalCount <= 4 ? decimalCount : 0;
    return QString::asprintf("%4.*f %s", decimals, value, kUnits[unit]);
}

QString ToolString::displaySizeFromByte(qint64 bytes)
{
    return displaySizeText(formatSizeFromByte(bytes, 2));
}

QString ToolString::displaySizeText(const QString& sizeText)
{
    // "%4.2f" wrote the number: a point, no group separators, blanks before.
    QString text = sizeText.trimmed();
    const QString point = Lang::locale().decimalPoint();
    // The bounds guarantee a neighbour on both sides. Only a point between two digits is swapped,
    // so "13.60 MB" becomes "13,60 MB" and any other point in the text is left alone.
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text.at(i) == QLatin1Char('.') && text.at(i - 1).isDigit() && text.at(i + 1).isDigit())
            text.replace(i, 1, point);
    return text;
}

QString ToolString::getGUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString ToolString::getTempDir() { return platform::StandardPaths::folder(platform::StandardPaths::Folder::Caches); }

QString ToolString::getUniqeNameInTempDirWithExtenionName(const QString& extension)
{
    // The three-argument arg() fills all places in one pass, so a "%" sequence inside the folder
    // path is not taken for a placeholder.
    return QStringLiteral("%1/%2.%3").arg(getTempDir(), getGUID(), extension);
}

QString ToolString::base64String(const QString& text)
{
    if (text.isNull())
        return QString();
    // Refusing anything above 0x7F first makes the Latin-1 conversion below lossless.
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return QString();
    return QString::fromLatin1(text.toLatin1().toBase64());
}

QString ToolString::getOSversion()
{
    QString version = platform::HostInfo::osReleaseField(QStringLiteral("PRETTY_NAME"));
    if (version.isEmpty())
        version = platform::HostInfo::kernelRelease();
    return QStringLiteral("Linux version: %1").arg(version);
}

QString ToolString::getOSLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

QString ToolString::osHashFromHardwareAddress(const QByteArray& address)
{
    if (address.size() != 6)
        return kNoHash;
    // The step through quint8 is needed where char is signed: byte 0xFF would otherwise widen to a
    // huge unsigned value and print as "FFFFFFFF".
    const auto b = [&](int i) { return static_cast<unsigned>(static_cast<quint8>(address.at(i))); };
    // The digest covers this exact text, colons and upper-case digits included, so any change to
    // the format changes the identifier of every machine.
    const QString text = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b(0), b(1), b(2), b(3), b(4), b(5));
    const QByteArray digest = QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(digest.left(20));
}

QString ToolString::getOSHash()
{
    // The address and the identifier stay out of the log: an MD5 of a
    // hardware address is easily reversed.
    const std::optional<QByteArray> address = platform::HostInfo::primaryHardwareAddress();
    if (!address) {
        Log(QStringLiteral("Error: %1").arg(QStringLiteral("if_nametoindex failure")));
        return kNoHash;
    }
    return osHashFromHardwareAddress(*address);
}
