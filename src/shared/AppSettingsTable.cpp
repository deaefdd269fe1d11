/*
 * Turns a settings key into a typed value and back, with the Kind deciding how the stored form is
 * checked and converted. Reads end in readWith, which asks readOwn for the program's own value, or
 * readOlder for the older edition's, and runs the default function last. Both readers answer
 * nothing for a value they cannot use, so a bad value becomes a default and not an error. The
 * public overloads differ in where kind and default come from: the caller, or the table row that
 * find looks up.
 */
#include "shared/AppSettingsTable.h"

#include "platform/Archive.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/CommUtils.h"
#include "shared/Lang.h"
#include "shared/UserDefaultHelpers.h"

#include <QHash>
#include <QRectF>

#include <algorithm>
#include <limits>

namespace AppSettingsTable {
namespace {

// A 32-bit setting holds what a settings file gives it up to its limits, as
// the 64-bit ones do: a larger number does not wrap around.
QVariant int32Saturated(qint64 value)
{
    // Clamped before the cast: 3000000000 becomes 2147483647, where the bare cast would give
    // -1294967296.
    return QVariant(static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max())));
}

QVariant textDefault(const char* text) { return QString::fromUtf8(text); }

// Gives the encoded map, not archive bytes. A default is returned without passing through
// unarchived, so it must already have the shape that a stored colour has after unarchiving.
QVariant colorDefault(double r, double g, double b)
{
    return ArchivedColor::fromRgba(r, g, b, 1.0).encodeWithCoder();
}

// Builds the rows that entries() keeps. The default lambdas capture nothing, because Entry holds a
// plain function pointer and a capturing lambda would not convert to one. The keys are the names
// used in the store, so even an odd spelling such as "LatsRecordType" has to stay, or values saved
// under it are no longer found. Defaults reach the caller unconverted, which is why Integer rows
// give a qint64 and Int32 rows an int.
QList<Entry> buildEntries()
{
    using K = Kind;
    return {
        // Identity and language
        {QStringLiteral("ChannelProviderID"), K::TextAnyPresent, [] { return textDefault(""); }},
        {QStringLiteral("ClientLanguage"), K::Text, [] { return textDefault("English"); }},
        // Recording
        {QStringLiteral("OutputFolderPath"), K::Text, [] { return QVariant(AppSettings::defaultRecordFolderPath()); }},
        {QStringLiteral("AutoGenerateFileName"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("AutoGenerateFileNameNumber"), K::Integer, [] { return QVariant(qint64(0)); }},
        {QStringLiteral("SelectedAudioDevice"), K::Integer, [] { return QVariant(qint64(1)); }},
        {QStringLiteral("OutputQuality"), K::Text,
         [] { return QVariant(Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityHigh"))); }},
        {QStringLiteral("FPSName"), K::Text, [] { return textDefault("30"); }},
        {QStringLiteral("RecordCodecName"), K::Text, [] { return textDefault("MOV"); }},
        {QStringLiteral("LatsRecordType"), K::Integer, [] { return QVariant(qint64(1)); }},
        {QStringLiteral("MinWindowBeforeRecording"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("ShowCountdonwBeforeRecording"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("BeepOnStartOrStopRecord"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("ShowRecordingBoundary"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("ShowRecordPanel"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("CaptureMouseCursor"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("BoolDoNotShowRecordSettings"), K::Flag, [] { return QVariant(false); }},
        {QStringLiteral("screenshot.userdefault.screeninfo"), K::Archive, [] { return QVariant(); }},
        {QStringLiteral("UserLastSelectedRegion"), K::Rect, [] { return QVariant(QRectF(0, 0, 0, 0)); }},
        {QStringLiteral("FirstUseToRecord"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("AutoStart"), K::Flag, [] { return QVariant(true); }},
        // Click effects
        {QStringLiteral("LeftClickColor"), K::Archive, [] { return colorDefault(1, 0, 0); }},
        {QStringLiteral("RightMouseClickColor"), K::Archive, [] { return colorDefault(0, 0, 1); }},
        {QStringLiteral("MouseHotSpotSize"), K::Integer, [] { return QVariant(qint64(32)); }},
        {QStringLiteral("ShowMouseClickAnimation"), K::Flag, [] { return QVariant(true); }},
        // Hot keys
        {QStringLiteral("HotKeyStartRecord"), K::Text, [] { return textDefault("alt s"); }},
        {QStringLiteral("HotKeyStopRecord"), K::Text, [] { return textDefault("alt t"); }},
        {QStringLiteral("HotKeyPauseOrResumeRecord"), K::Text, [] { return textDefault("alt p"); }},
        {QStringLiteral("HotKeyShowRecordPanel"), K::Text, [] { return textDefault("alt e"); }},
        // Lists, conversion, schedule and sharing
        {QStringLiteral("RecordedFilesList"), K::RecordList, [] { return QVariant(QVariantList()); }},
        {QStringLiteral("ConvertOutputPath"), K::Text, [] { return QVariant(AppSettings::defaultRecordFolderPath()); }},
        {QStringLiteral("ConvertLastPreset"), K::Archive, [] { return QVariant(); }},
        {QStringLiteral("ConvertLastProfile"), K::Text, [] { return textDefault(""); }},
        {QStringLiteral("ConvertAddFilesFolder"), K::Text, [] { return textDefault(""); }},
        {QStringLiteral("ScheduleTaskCount"), K::Int32, [] { return QVariant(0); }},
        {QStringLiteral("ScheduleTasks"), K::List, [] { return QVariant(QVariantList()); }},
        {QStringLiteral("scheduleTaskLastSelectedRegion"), K::Rect, [] { return QVariant(QRectF(0, 0, 0, 0)); }},
        {QStringLiteral("userdefault.youtube.openURLAfterUpload"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("userdefault.youtube.showVideoInfoBeforeUpload"), K::Flag, [] { return QVariant(true); }},
        {QStringLiteral("Upload Type"), K::Integer, [] { return QVariant(qint64(0)); }},
        {QStringLiteral("UpdateSkipVersionID"), K::Int32, [] { return QVariant(0); }},
        // Addresses are settings too; none is shipped.
        {QStringLiteral("urlReport"), K::Text, [] { return textDefault(""); }},
    };
}

// Folds a failed unarchive into an invalid QVariant, so the callers need one isValid() test and
// choose themselves what a failure means.
QVariant unarchived(const QByteArray& data)
{
    const auto root = platform::Archive::unarchive(data);
    return root ? *root : QVariant();
}

// The value in the form of its kind, from the own domain (which holds the
// key); nothing when the stored value is of another kind or does not unarchive.
// The same conversions as the typed getters.
std::optional<QVariant> readOwn(const QVariant& stored, Kind kind)
{
    // The switch has no default label, so compilers that warn about unhandled enum values point
    // here when a Kind is added.
    switch (kind) {
    case Kind::Integer:
        if (const auto value = ztdefaults::integerValue(stored))
            return QVariant::fromValue<qint64>(*value);
        return std::nullopt;
    case Kind::Int32:
        if (const auto value = ztdefaults::integerValue(stored))
            return int32Saturated(*value);
        return std::nullopt;
    case Kind::Flag:
        if (const auto value = ztdefaults::boolValue(stored))
            return QVariant(*value);
        return std::nullopt;
    case Kind::Text:
    case Kind::TextAnyPresent:
        // Exactly as stored, the empty text included.
        if (const auto value = ztdefaults::textValue(stored))
            return QVariant(*value);
        return std::nullopt;
    // Two things can fail here: the stored value may not be data, and the data may not hold a
    // rectangle. Both end as no value.
    case Kind::Rect: {
        const auto data = ztdefaults::dataValue(stored);
        if (!data)
            return std::nullopt;
        if (const auto rect = ztdefaults::rectFromData(*data))
            return QVariant(*rect);
        return std::nullopt;
    }
    // These three kinds read alike from the own domain; RecordList gets a rule of its own only in
    // readOlder.
    case Kind::List:
    case Kind::Archive:
    case Kind::RecordList: {
        const auto data = ztdefaults::dataValue(stored);
        if (!data)
            return std::nullopt;
        const QVariant value = unarchived(*data);
        // Passing the invalid value on would look like a successful read, and readWith would then
        // skip the default.
        if (!value.isValid())
            return std::nullopt;
        return value;
    }
    }
    return std::nullopt;
}

// The value from the older domain under the rules of its kind; nothing when
// the older domain does not give one.
std::optional<QVariant> readOlder(const platform::UserDefaults& older, const QString& key, Kind kind)
{
    // Repeats the conversions of readOwn, but is stricter about emptiness: for most kinds kept as
    // text or data, an empty value counts as absent.
    const auto stored = older.object(key);
    if (!stored)
        return std::nullopt;
    switch (kind) {
    case Kind::Integer:
        if (const auto value = ztdefaults::integerValue(*stored))
            return QVariant::fromValue<qint64>(*value);
        return std::nullopt;
    case Kind::Int32:
        if (const auto value = ztdefaults::integerValue(*stored))
            return int32Saturated(*value);
        return std::nullopt;
    case Kind::Flag:
        if (const auto value = ztdefaults::boolValue(*stored))
            return QVariant(*value);
        return std::nullopt;
    // An empty "OutputFolderPath" in the older domain therefore gives the default folder, while an
    // empty one in the own domain is returned empty.
    case Kind::Text: {
        const auto value = ztdefaults::textValue(*stored);
        if (!value || value->isEmpty())
            return std::nullopt;
        return QVariant(*value);
    }
    // Here an empty text is an answer and ends the read, so it also wins over a default that the
    // caller passed in.
    case Kind::TextAnyPresent:
        if (const auto value = ztdefaults::textValue(*stored))
            return QVariant(*value);
        return std::nullopt;
    case Kind::Rect: {
        const auto data = ztdefaults::dataValue(*stored);
        // Empty data is turned away before any decoding is tried.
        if (!data || data->isEmpty())
            return std::nullopt;
        if (const auto rect = ztdefaults::rectFromData(*data))
            return QVariant(*rect);
        return std::nullopt;
    }
    case Kind::List:
    case Kind::Archive: {
        const auto data = ztdefaults::dataValue(*stored);
        if (!data || data->isEmpty())
            return std::nullopt;
        const QVariant value = unarchived(*data);
        if (!value.isValid())
            return std::nullopt;
        return value;
    }
    case Kind::RecordList: {
        // Taken whenever present; data that does not unarchive reads as no list.
        const auto data = ztdefaults::dataValue(*stored);
        // Only a value that is not data counts as absent. Empty data goes on to unarchived, and if
        // that fails the answer is an empty list. This matters to callers of read(key, kind,
        // defaultValue): their default is not used in that case.
        if (!data)
            return std::nullopt;
        const QVariant value = unarchived(*data);
        return value.isValid() ? value : QVariant(QVariantList());
    }
    }
    return std::nullopt;
}

// A template, so that makeDefault can be the capturing lambda of one read overload or the function
// pointer of a table row. It runs at most once, and only after the stored values have been ruled
// out.
template <typename MakeDefault>
QVariant readWith(const QString& key, Kind kind, MakeDefault makeDefault)
{
    // 1. The own domain, when its key list holds the key; the default only
    //    stands in for a value of the wrong kind or unreadable data.
    if (const auto own = platform::UserDefaults::standard(); own && own->contains(key)) {
        if (const auto stored = own->object(key)) {
            if (auto value = readOwn(*stored, kind))
                return *value;
        }
        // The read ends here even when the own value was unusable. Going on to the older domain
        // would bring back a setting that the program's own value has since replaced.
        return makeDefault();
    }
    // 2. The older edition's domain, read only.
    const QString olderName = olderDomain();
    // The null test comes first, as olderDomain() gives a null text when there is no older edition
    // and there is then no domain to look up.
    if (!olderName.isNull() && platform::UserDefaults::domainExists(olderName)) {
        const auto older = platform::UserDefaults::persistentDomain(olderName);
        if (older && older->contains(key)) {
            // A value that readOlder turns down is treated like a missing key and falls through to
            // the default.
            if (auto value = readOlder(*older, key, kind))
                return *value;
        }
    }
    // 3. The default.
    return makeDefault();
}

} // namespace

// The language makes the first caller build the static while other threads wait. The list is not
// changed later, so find can hand out pointers into it.
const QList<Entry>& entries()
{
    static const QList<Entry> table = buildEntries();
    return table;
}

const Entry* find(const QString& key)
{
    // Maps each key to its row number, which spares a scan of the table on each read. Since insert
    // replaces, a key listed twice would resolve to the later row.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> map;
        const auto& table = entries();
        for (qsizetype i = 0; i < table.size(); ++i)
            map.insert(table.at(i).key, i);
        return map;
    }();
    const auto it = index.constFind(key);
    return it == index.constEnd() ? nullptr : &entries().at(*it);
}

QString olderDomain()
{
    // Worked out anew on each call, so each read that gets past the own domain repeats this
    // lookup.
    return CommUtils::GetCompatibleBundleIdentifier(AppSettings::AppOldBundleId());
}

// Does not consult the table: a key without a row can be read too, and for a key with one the
// passed default is used instead of the row's.
QVariant read(const QString& key, Kind kind, const QVariant& defaultValue)
{
    return readWith(key, kind, [&] { return defaultValue; });
}

QVariant read(const Entry& entry)
{
    // Computed only when needed: some defaults create folders or look up texts.
    return readWith(entry.key, entry.kind, entry.defaultValue);
}

// An invalid result does not prove that the key is unknown: "ConvertLastPreset" also gives one
// when nothing is stored, because its default is invalid. The log entry tells the two apart.
QVariant read(const QString& key)
{
    if (const Entry* entry = find(key))
        return read(*entry);
    platform::systemLog(QStringLiteral("AppSettings: \"%1\" is not a setting").arg(key), platform::LogLevel::Error);
    return QVariant();
}

bool write(const QString& key, Kind kind, const QVariant& value)
{
    switch (kind) {
    // Int32 is not narrowed when stored. 3000000000 goes to the helper whole and is clamped to
    // 2147483647 when it is read back.
    case Kind::Integer:
    case Kind::Int32:
        return ZTUserDefaultSetValue_NSInteger(value.toLongLong(), key);
    case Kind::Flag:
        return ZTUserDefaultSetValue_BOOL(value.toBool(), key);
    case Kind::Text:
    case Kind::TextAnyPresent: {
        // An invalid QVariant converts to a null text, so no value and a null text both take the
        // removal path. A text that is empty but not null is stored.
        const QString text = value.toString();
        return ZTUserDefaultSetValue_Object(text.isNull() ? QVariant() : QVariant(text), key);
    }
    case Kind::Rect:
        return ZTUserDefaultSetValue_NSRect(value.toRectF(), key);
    case Kind::List:
        return ZTUserDefaultSetValue_Array(value.toList(), key);
    case Kind::Archive:
    case Kind::RecordList:
        // Tested before archiving, so that no value removes the key instead of storing an archive
        // of nothing under it.
        if (!value.isValid())
            return ZTUserDefaultSetValue_Object(QVariant(), key);
        return ZTUserDefaultSetValue_Object(platform::Archive::archivedData(value), key);
    }
    return false;
}

// Without a row there is no kind to choose a stored form by, so an unknown key is refused. False
// can also mean that the store failed; only the unknown key is logged here.
bool write(const QString& key, const QVariant& value)
{
    if (const Entry* entry = find(key))
        return write(key, entry->kind, value);
    platform::systemLog(QStringLiteral("AppSettings: \"%1\" is not a setting; not stored").arg(key),
                        platform::LogLevel::Error);
    return false;
}

} // namespace AppSettingsTable
