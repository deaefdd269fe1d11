/*
 * Converts a colour to and from the keyed map that is archived, using a class name in the map to
 * recognise it.
 */
#include "shared/ArchivedColor.h"

#include "platform/Archive.h"

namespace {
// Written on encoding and compared on decoding, so a changed name would make colours already
// stored undecodable.
const QString kClass = QStringLiteral("NSColor");

std::optional<double> component(const QVariantMap& coder, const QString& key)
{
    const QVariant value = coder.value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}
} // namespace

QVariantMap ArchivedColor::encodeWithCoder() const
{
    QVariantMap coder = platform::Archive::object(kClass);
    coder.insert(QStringLiteral("red"), r);
    coder.insert(QStringLiteral("green"), g);
    coder.insert(QStringLiteral("blue"), b);
    coder.insert(QStringLiteral("alpha"), a);
    return coder;
}

std::optional<ArchivedColor> ArchivedColor::initWithCoder(const QVariantMap& coder)
{
    if (!platform::Archive::isObject(coder, kClass))
        return std::nullopt;
    const auto red = component(coder, QStringLiteral("red"));
    const auto green = component(coder, QStringLiteral("green"));
    const auto blue = component(coder, QStringLiteral("blue"));
    const auto alpha = component(coder, QStringLiteral("alpha"));
    if (!red || !green || !blue || !alpha)
        return std::nullopt;
    return ArchivedColor{*red, *green, *blue, *alpha};
}
