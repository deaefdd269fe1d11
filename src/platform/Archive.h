#pragma once
// Keyed archives: how stored objects (displays, list entries, presets, tasks,
// colours) become data inside the settings store.
//
// An archive is a header line "RWARCHIVE <version>\n" followed by the typed
// text form of one root value (platform/TypedValue.h). An object is a map whose
// "$class" entry names its class and whose other entries are its coder keys.
// Unreadable data of any kind decodes to nothing; callers then use their default.
//
// Thread-safe: pure functions.

#include <QByteArray>
#include <QVariant>
#include <optional>

namespace platform::Archive {

inline constexpr int kFormatVersion = 1;
inline constexpr char kClassKey[] = "$class";

QByteArray archivedData(const QVariant& root);

// Nothing for empty, foreign, newer-versioned or damaged data.
std::optional<QVariant> unarchive(const QByteArray& data);

// A new object map with its class name set.
QVariantMap object(const QString& className);

// True when the value is an object map of that class.
bool isObject(const QVariant& value, const QString& className);

// The object map inside data archived with archivedData(), when it is of that class.
std::optional<QVariantMap> unarchiveObject(const QByteArray& data, const QString& className);

} // namespace platform::Archive
