#pragma once
// One remembered selection: the display it was made on and the rectangle, in
// points local to that display (origin at its bottom-left corner, y upwards).
// Archived as a "LastSelectRegionInfo" object with the keys
// "lastSelectRegion.screenInfo" (a ScreenInfo archive object) and
// "lastSelectRegion.selectRegion" (the rectangle).
//
// Thread-safe: a value.

#include "shared/ScreenInfo.h"

#include <QRectF>
#include <QVariantMap>
#include <optional>

class LastSelectRegionInfo {
public:
    // Nothing for the display stands for the first display (ToolScreen::getFirstScreen).
    LastSelectRegionInfo(const QRectF& selectRegion, const std::optional<ScreenInfo>& screenInfo);

    const ScreenInfo& screenInfo() const { return mScreenInfo; }
    QRectF selectRegion() const { return mSelectRegion; }
    void setNewSelectRegion(const QRectF& rect) { mSelectRegion = rect; }

    QVariantMap encodeWithCoder() const;
    // Nothing when the object is not a LastSelectRegionInfo or carries no
    // readable display; a missing or unreadable rectangle reads as the zero
    // rectangle.
    static std::optional<LastSelectRegionInfo> initWithCoder(const QVariantMap& coder);

private:
    LastSelectRegionInfo() = default;

    ScreenInfo mScreenInfo;
    QRectF mSelectRegion;
};
