#pragma once
// Type-preserving text form of stored values. Settings files and archives both
// use it, so an integer stays an integer, a flag a flag and data stays data
// across a round trip (plain JSON would blur all three).
//
// Supported: invalid (null), bool, every integer type (read back as qint64),
// double, QString, QByteArray, QVariantList, QVariantMap, QRectF, QPointF,
// QSizeF, QDateTime. Anything else encodes as null.
//
// Thread-safe: pure functions.

#include <QJsonValue>
#include <QVariant>
#include <optional>

namespace platform::TypedValue {

QJsonValue encode(const QVariant& value);

// Returns nothing when the JSON is not a value this encoding produces.
std::optional<QVariant> decode(const QJsonValue& json);

// True for the kinds a stored number can have: a flag, an integer or a double.
bool isNumber(const QVariant& value);

} // namespace platform::TypedValue
