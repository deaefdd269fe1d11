/*
 * Turns one value into a line of header plus JSON text, and reads it back by giving up at the
 * first check that fails. The writer puts the encoded root into a one-element array and the reader
 * accepts just that shape, so the two must change together. The object helpers sit on top:
 * object() stamps a class name into a map, and unarchiveObject() checks that stamp before it hands
 * the map back.
 */
#include "platform/Archive.h"

#include "platform/TypedValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace platform::Archive {
namespace {
const QByteArray kMagic = QByteArrayLiteral("RWARCHIVE ");
}

QByteArray archivedData(const QVariant& root)
{
    // Wrapped in an array because a JSON document must be an array or object.
    QJsonArray wrapper;
    wrapper.append(TypedValue::encode(root));
    return kMagic + QByteArray::number(kFormatVersion) + '\n'
        + QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
}

std::optional<QVariant> unarchive(const QByteArray& data)
{
    if (!data.startsWith(kMagic))
        return std::nullopt;
    const qsizetype lineEnd = data.indexOf('\n');
    if (lineEnd < 0)
        return std::nullopt;
    bool ok = false;
    // For the header "RWARCHIVE 1" the magic is 10 bytes and the newline is at index 11, so the
    // slice is "1". An empty or non-numeric slice leaves ok false.
    const int version = data.mid(kMagic.size(), lineEnd - kMagic.size()).toInt(&ok);
    if (!ok || version < 1 || version > kFormatVersion)
        return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data.mid(lineEnd + 1), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return TypedValue::decode(doc.array().at(0));
}

QVariantMap object(const QString& className)
{
    QVariantMap map;
    map.insert(QLatin1String(kClassKey), className);
    return map;
}

bool isObject(const QVariant& value, const QString& className)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant name = value.toMap().value(QLatin1String(kClassKey));
    return name.typeId() == QMetaType::QString && name.toString() == className;
}

std::optional<QVariantMap> unarchiveObject(const QByteArray& data, const QString& className)
{
    const auto root = unarchive(data);
    if (!root || !isObject(*root, className))
        return std::nullopt;
    return root->toMap();
}

} // namespace platform::Archive
