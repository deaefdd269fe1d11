/*
 * Turns one remembered rectangle and its display into an archive map and back. Encoding nests the
 * display's own map beside the rectangle. Decoding checks each layer's type before using it and is
 * strict only about the display.
 */
#include "region/LastSelectRegionInfo.h"

#include "platform/Archive.h"
#include "shared/ToolScreen.h"

#include <cmath>

namespace {

const QString kClassName = QStringLiteral("LastSelectRegionInfo");
const QString kScreenInfoKey = QStringLiteral("lastSelectRegion.screenInfo");
const QString kSelectRegionKey = QStringLiteral("lastSelectRegion.selectRegion");

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

LastSelectRegionInfo::LastSelectRegionInfo(const QRectF& selectRegion, const std::optional<ScreenInfo>& screenInfo)
    : mSelectRegion(selectRegion)
{
    // With neither a given display nor a first one, mScreenInfo stays default-constructed.
    if (screenInfo)
        mScreenInfo = *screenInfo;
    else if (const auto first = ToolScreen::getScreenInfoWithScreen(ToolScreen::getFirstScreen()))
        mScreenInfo = *first;
}

QVariantMap LastSelectRegionInfo::encodeWithCoder() const
{
    QVariantMap coder = platform::Archive::object(kClassName);
    coder.insert(kScreenInfoKey, mScreenInfo.encodeWithCoder());
    coder.insert(kSelectRegionKey, mSelectRegion);
    return coder;
}

std::optional<LastSelectRegionInfo> LastSelectRegionInfo::initWithCoder(const QVariantMap& coder)
{
    if (!platform::Archive::isObject(coder, kClassName))
        return std::nullopt;
    const QVariant screen = coder.value(kScreenInfoKey);
    if (screen.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const std::optional<ScreenInfo> info = ScreenInfo::initWithCoder(screen.toMap());
    // An entry is looked up by its display's identifier, so one without a readable display is
    // dropped whole.
    if (!info)
        return std::nullopt;
    LastSelectRegionInfo entry;
    entry.mScreenInfo = *info;
    const QVariant region = coder.value(kSelectRegionKey);
    // An infinite or NaN coordinate counts as unreadable too, which keeps such values out of later
    // scaling and fit arithmetic.
    if (region.typeId() == QMetaType::QRectF && isFinite(region.toRectF()))
        entry.mSelectRegion = region.toRectF();
    return entry;
}
