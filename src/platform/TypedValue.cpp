/*
 * Converts QVariants to JSON and back. Each supported value becomes an object with a single key
 * that names its type, such as {"bool": true}, and decode() picks the type by that key. Both
 * directions recurse through lists and maps, and one malformed item makes decode() refuse the
 * whole tree. Related types share a tag, so a round trip keeps the value but may widen its type:
 * an int returns as qint64, a float as double, a QRect as QRectF.
 */
#include "platform/TypedValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cmath>
#include <limits>

namespace platform::TypedValue {
namespace {

QJsonObject tagged(const char* tag, const QJsonValue& v)
{
    QJsonObject o;
    o.insert(QLatin1String(tag), v);
    return o;
}

QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// Demands exactly count elements, all numbers. The caller's array must have room for count values,
// and after a false result it may be partly filled.
bool readNumbers(const QJsonValue& v, int count, double* out)
{
    if (!v.isArray())
        return false;
    const QJsonArray a = v.toArray();
    if (a.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!a.at(i).isDouble())
            return false;
        out[i] = a.at(i).toDouble();
    }
    return true;
}

} // namespace

QJsonValue encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Written as text: a JSON number cannot hold every 64-bit integer exactly.
        return tagged("int", QString::number(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON has no NaN or infinity; they travel as text so that one such
        // value cannot make a whole archive unreadable.
        const double d = value.toDouble();
        if (std::isnan(d))
            return tagged("double", QStringLiteral("nan"));
        if (std::isinf(d))
            return tagged("double", d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        return tagged("double", d);
    }
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList:
    // Items are tagged one by one, so a string list holding "a" becomes {"array": [{"string":
    // "a"}]} and decodes as a QVariantList.
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant& item : value.toList())
            a.append(encode(item));
        return tagged("array", a);
    }
    // Only the values are tagged; keys stay as they are. A map key called "int" is not mistaken
    // for a tag, because the map sits inside the "dict" object.
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            o.insert(it.key(), encode(it.value()));
        return tagged("dict", o);
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF r = value.toRectF();
        return tagged("rect", numbers({r.x(), r.y(), r.width(), r.height()}));
    }
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF p = value.toPointF();
        return tagged("point", numbers({p.x(), p.y()}));
    }
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        const QSizeF s = value.toSizeF();
        return tagged("size", numbers({s.width(), s.height()}));
    }
    // Milliseconds since the epoch, as text. The instant survives but the time zone does not:
    // decode() builds a local time from it.
    case QMetaType::QDateTime:
        return tagged("date", QString::number(value.toDateTime().toMSecsSinceEpoch()));
    // An invalid variant and a type without a case above both become null, which decode() reads as
    // an invalid QVariant.
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

std::optional<QVariant> decode(const QJsonValue& json)
{
    // Null is a successful result holding an invalid QVariant, whereas nullopt means malformed
    // input, so callers must test the optional and not the variant.
    if (json.isNull())
        return QVariant();
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    // Exactly one key, since with more of them the tag would be ambiguous.
    if (o.size() != 1)
        return std::nullopt;
    const QString tag = o.begin().key();
    const QJsonValue v = o.begin().value();

    // Each test pairs the tag with the JSON type that encode() writes for it. A mismatch such as
    // {"int": 5}, a number where text is expected, falls through to the final nullopt.
    if (tag == QLatin1String("bool") && v.isBool())
        return QVariant(v.toBool());
    if (tag == QLatin1String("int") && v.isString()) {
        bool ok = false;
        // ok is false for text that is no number and for one out of range, such as
        // "9223372036854775808".
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    if (tag == QLatin1String("double") && v.isDouble())
        return QVariant(v.toDouble());
    if (tag == QLatin1String("double") && v.isString()) {
        const QString special = v.toString();
        if (special == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (special == QLatin1String("inf"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (special == QLatin1String("-inf"))
            return QVariant(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    if (tag == QLatin1String("string") && v.isString())
        return QVariant(v.toString());
    if (tag == QLatin1String("data") && v.isString()) {
        // By default Qt skips illegal base64 characters; with this flag damaged data is refused
        // instead of decoding to other bytes.
        auto result = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return std::nullopt;
        return QVariant(result.decoded);
    }
    if (tag == QLatin1String("array") && v.isArray()) {
        QVariantList list;
        for (const QJsonValue& item : v.toArray()) {
            auto decoded = decode(item);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (tag == QLatin1String("dict") && v.isObject()) {
        QVariantMap map;
        const QJsonObject d = v.toObject();
        for (auto it = d.begin(); it != d.end(); ++it) {
            auto decoded = decode(it.value());
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    // Left uninitialised: the elements are read only after readNumbers() returned true and so
    // filled the first 4 or 2 of them.
    double n[4];
    if (tag == QLatin1String("rect") && readNumbers(v, 4, n))
        return QVariant(QRectF(n[0], n[1], n[2], n[3]));
    if (tag == QLatin1String("point") && readNumbers(v, 2, n))
        return QVariant(QPointF(n[0], n[1]));
    if (tag == QLatin1String("size") && readNumbers(v, 2, n))
        return QVariant(QSizeF(n[0], n[1]));
    if (tag == QLatin1String("date") && v.isString()) {
        bool ok = false;
        const qint64 ms = v.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(QDateTime::fromMSecsSinceEpoch(ms))) : std::nullopt;
    }
    return std::nullopt;
}

// Decides by the stored type alone, so the string "5" is not a number, while a bool is. What
// decode() returns for "int" and "double" passes.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace platform::TypedValue
