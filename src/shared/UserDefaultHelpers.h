#pragma once

// Typed helpers over the program's own settings domain
// (platform::UserDefaults::standard()). Each setter stores one key and
// synchronises at once, returning the result of the synchronisation; each
// getter reads one key and falls back to the given default when the key is
// absent or holds a value of another kind (e.g. a text where a rectangle is
// expected, or data where a flag is expected). Unreadable archive data also
// gives the default.
//
// Rectangles are stored as archived "NSValue" objects with the rectangle under
// "NS.rectval"; lists and custom objects as archive data (platform/Archive.h).
//
// Thread-safe: the helpers hold no state; the settings store is thread-safe.

#include "platform/Archive.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <type_traits>

// Setters: (value, key) -> result of synchronising the store.
bool ZTUserDefaultSetValue_NSInteger(qint64 value, const QString& key);
bool ZTUserDefaultSetValue_BOOL(bool value, const QString& key);
bool ZTUserDefaultSetValue_Double(double value, const QString& key);
bool ZTUserDefaultSetValue_NSRect(const QRectF& value, const QString& key);
bool ZTUserDefaultSetValue_Array(const QVariantList& value, const QString& key);
// Stores the value as given; an invalid (null) QVariant removes the key.
bool ZTUserDefaultSetValue_Object(const QVariant& value, const QString& key);

// Getters: (key, default).
// The stored text; a stored value that is not a text gives the default.
QString ZTUserDefaultGetNSStringValue(const QString& key, const QString& defaultValue = QString());
// A stored number, or a text beginning with decimal digits, as an integer.
qint64 ZTUserDefaultGetNSIntegerValue(const QString& key, qint64 defaultValue = 0);
bool ZTUserDefaultGetBoolValue(const QString& key, bool defaultValue = false);
double ZTUserDefaultGetDoubleValue(const QString& key, double defaultValue = 0.0);
// Whatever the archive holds, when the key holds data of at least one byte
// that unarchives to a value.
QVariant ZTUserDefaultGetArray(const QString& key, const QVariant& defaultValue = QVariant());
// The rectangle inside archived "NSValue" data, else the default unchanged.
QRectF ZTUserDefaultGetRect(const QString& key, const QRectF& defaultValue = QRectF());
// The stored data, only when the stored value is data.
QByteArray ZTUserDefaultGetDataValue(const QString& key, const QByteArray& defaultValue = QByteArray());
QVariant ZTUserDefaultGetObjectValue(const QString& key, const QVariant& defaultValue = QVariant());

// Registers nothing: every default lives in its getter.
void UserDefaultInit();

// Conversions shared with the settings store, which applies the same rules to
// values read from the older edition's domain. Nothing when the value is of
// another kind.
namespace ztdefaults {
std::optional<qint64> integerValue(const QVariant& value);
std::optional<bool> boolValue(const QVariant& value);
std::optional<double> doubleValue(const QVariant& value);
std::optional<QString> textValue(const QVariant& value);
std::optional<QByteArray> dataValue(const QVariant& value);
// The rectangle archived as a value object by ZTUserDefaultSetValue_NSRect.
std::optional<QRectF> rectFromData(const QByteArray& data);
QByteArray rectData(const QRectF& rect);
// An archived object map of any class, nothing for empty or unreadable data.
std::optional<QVariantMap> objectMapFromData(const QByteArray& data);
} // namespace ztdefaults

// Custom objects: T provides `QVariantMap encodeWithCoder() const` and
// `static std::optional<T> initWithCoder(const QVariantMap&)`.

// Stores the object archived into data. An object that encodes to nothing
// (an empty map) stores nothing and gives false.
template <typename T>
bool ZTUserDefaultSetValue_CustomObject(const T& object, const QString& key)
{
    const QVariantMap coded = object.encodeWithCoder();
    if (coded.isEmpty())
        return false;
    const QByteArray data = platform::Archive::archivedData(coded);
    if (data.isEmpty())
        return false;
    return ZTUserDefaultSetValue_Object(data, key);
}

// A missing object stores nothing and gives false.
template <typename T>
bool ZTUserDefaultSetValue_CustomObject(const T* object, const QString& key)
{
    return object ? ZTUserDefaultSetValue_CustomObject(*object, key) : false;
}

// The object unarchived from the stored data, else the default.
template <typename T>
std::optional<T> ZTUserDefaultGetCustomObjectValue(const QString& key,
                                                   const std::optional<T>& defaultValue = std::nullopt)
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults)
        return defaultValue;
    const auto stored = defaults->object(key);
    if (!stored)
        return defaultValue;
    const auto data = ztdefaults::dataValue(*stored);
    if (!data)
        return defaultValue;
    const auto map = ztdefaults::objectMapFromData(*data);
    if (!map)
        return defaultValue;
    std::optional<T> object = T::initWithCoder(*map);
    return object ? object : defaultValue;
}
