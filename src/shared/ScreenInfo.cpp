/*
 * Holds one display's data as a plain value and moves it to and from a keyed map for archiving.
 * encodeWithCoder and initWithCoder share the key constants below, so changing a key makes maps
 * written earlier lose that field. Reading checks the object's class first and then judges each
 * field separately, so one bad field costs only itself.
 */
#include "shared/ScreenInfo.h"
#include "platform/TypedValue.h"

#include "platform/Archive.h"

namespace {
const QString kClassName = QStringLiteral("ScreenInfo");
// The name's key really has the plural first word; stored archives use it.
const QString kNameKey = QStringLiteral("tools.screen.name");
const QString kDisplayIdKey = QStringLiteral("tool.screen.displayId");
const QString kFrameKey = QStringLiteral("tool.screen.frame");
const QString kScaleFactorKey = QStringLiteral("tool.screen.scaleFactor");

} // namespace

ScreenInfo::ScreenInfo(const QString& screenName, const QRectF& screenFrame,
                       qint64 screenDisplayId, double screenScaleFactor)
    : m_name(screenName)
    , m_frame(screenFrame)
    , m_displayId(screenDisplayId)
    , m_scaleFactor(screenScaleFactor)
{
}

QString ScreenInfo::GetScreenName() const
{
    return m_name.isNull() ? QStringLiteral("") : m_name;
}

QRectF ScreenInfo::GetScreenFrame() const
{
    return m_frame;
}

qint64 ScreenInfo::GetDisplayID() const
{
    return m_displayId;
}

double ScreenInfo::GetScaleFactor() const
{
    return m_scaleFactor;
}

QString ScreenInfo::description() const
{
    return QString::asprintf("\nScreen Info:{\n  ScreenName:%s\n  ScreenFrame:(%0.1f,%0.1f,%0.1f,%0.1f)\n"
                             "  ScreenScaleFactor:%0.1f\n}",
                             GetScreenName().toUtf8().constData(), m_frame.x(), m_frame.y(),
                             m_frame.width(), m_frame.height(), m_scaleFactor);
}

QVariantMap ScreenInfo::encodeWithCoder() const
{
    QVariantMap coder = platform::Archive::object(kClassName);
    // A null name writes no key, so decoding gives a null name again and not an empty one.
    if (!m_name.isNull())
        coder.insert(kNameKey, m_name);
    coder.insert(kDisplayIdKey, m_displayId);
    coder.insert(kFrameKey, m_frame);
    // Single precision on purpose: older archives hold a float here.
    coder.insert(kScaleFactorKey, static_cast<float>(m_scaleFactor));
    return coder;
}

std::optional<ScreenInfo> ScreenInfo::initWithCoder(const QVariantMap& coder)
{
    if (!platform::Archive::isObject(coder, kClassName))
        return std::nullopt;

    const QVariant name = coder.value(kNameKey);
    const QVariant frame = coder.value(kFrameKey);
    const QVariant displayId = coder.value(kDisplayIdKey);
    const QVariant scaleFactor = coder.value(kScaleFactorKey);

    // A value of the wrong type counts as missing and does not fail the whole read. The scale is
    // narrowed to float here as in the encoder: 1.25 or 2 survive a round trip exactly, but 1.1
    // comes back as about 1.10000002, and the exact comparison of operator== then sees a different
    // scale.
    return ScreenInfo(name.typeId() == QMetaType::QString ? name.toString() : QString(),
                      frame.typeId() == QMetaType::QRectF ? frame.toRectF() : QRectF(),
                      platform::TypedValue::isNumber(displayId) ? displayId.toLongLong() : 0,
                      platform::TypedValue::isNumber(scaleFactor) ? static_cast<float>(scaleFactor.toDouble()) : 0.0);
}
