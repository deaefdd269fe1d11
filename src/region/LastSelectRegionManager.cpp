/*
 * Keeps one rectangle per display in a list that is read from the settings at construction, then
 * searched and changed in memory until save() writes it back. Rectangles are stored in the points
 * of the display as first described, so both adding and looking up convert through atScale() when
 * the scale factor differs. A lookup then tests the converted rectangle against the display's
 * present size. The static calls forward to the one shared instance, and an added rectangle
 * reaches the settings only with a later save.
 */
#include "region/LastSelectRegionManager.h"

#include "platform/Archive.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/CommUtils.h"
#include "shared/UserDefaultHelpers.h"

#include <cmath>

namespace {

qint64 displayIdOf(const std::optional<ScreenInfo>& screenInfo)
{
    return screenInfo ? screenInfo->GetDisplayID() : 0;
}

QList<LastSelectRegionInfo> entriesFrom(const QVariant& root)
{
    QList<LastSelectRegionInfo> entries;
    if (root.typeId() != QMetaType::QVariantList)
        return entries;
    for (const QVariant& item : root.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        if (const auto entry = LastSelectRegionInfo::initWithCoder(item.toMap()))
            entries.append(*entry);
    }
    return entries;
}

// A rectangle that still lies wholly on a display of that size.
bool fitsOn(const QRectF& r, const QSizeF& display)
{
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return false;
    // The far edges may touch the border: a rectangle 1920 wide at x 0 fits a display 1920 wide,
    // at x 1 it does not.
    return r.width() > 0 && r.height() > 0 && r.x() >= 0 && r.y() >= 0 && r.x() + r.width() <= display.width()
        && r.y() + r.height() <= display.height();
}

// The same device pixels at another scale factor, in whole points. A
// rectangle stored without a scale factor is taken as it is.
QRectF atScale(const QRectF& r, double storedScale, double scale)
{
    if (storedScale <= 0 || scale <= 0 || storedScale == scale)
        return r;
    // From scale 2 to scale 1 the factor is 2, so a width of 100 points becomes 200, the same
    // pixels.
    const double f = storedScale / scale;
    const double left = std::round(r.x() * f);
    const double bottom = std::round(r.y() * f);
    // The edges are rounded, not the size, so the far edge stays within half a point of its true
    // place. With factor 0.5, x 5 and width 11 give edges 3 and 8, so width 5, where rounding the
    // width alone would give 6.
    return QRectF(left, bottom, std::round((r.x() + r.width()) * f) - left,
                  std::round((r.y() + r.height()) * f) - bottom);
}

} // namespace

LastSelectRegionManager::LastSelectRegionManager()
    : mLastSelectRegionList(load())
{
}

LastSelectRegionManager& LastSelectRegionManager::sharedInstance()
{
    // Built on the first call, which is when the settings are read; later changes made to them
    // elsewhere are not picked up.
    static LastSelectRegionManager instance;
    return instance;
}

QString LastSelectRegionManager::KeyName()
{
    return QStringLiteral("screenRecorder.default.lastSelectRegionInfo");
}

QList<LastSelectRegionInfo> LastSelectRegionManager::load()
{
    const QString key = KeyName();
    const auto own = platform::UserDefaults::standard();
    // The presence of the key decides, not its content: a list of our own that yields no entries
    // still keeps the older edition's list from being read.
    if (own && own->contains(key))
        return entriesFrom(ZTUserDefaultGetArray(key));

    const QString older = CommUtils::GetCompatibleBundleIdentifier(AppSettings::AppOldBundleId());
    if (!older.isEmpty()) {
        const auto domain = platform::UserDefaults::persistentDomain(older);
        if (domain && domain->contains(key)) {
            // The other domain's value is taken as raw archive bytes and unarchived here. Missing
            // or empty data falls through to the last return.
            const auto data = ztdefaults::dataValue(domain->object(key).value_or(QVariant()));
            if (data && !data->isEmpty())
                return entriesFrom(platform::Archive::unarchive(*data).value_or(QVariant()));
        }
    }
    return entriesFrom(ZTUserDefaultGetArray(key));
}

QRectF LastSelectRegionManager::lastSelectRegion(const std::optional<ScreenInfo>& screenInfo) const
{
    const qint64 id = displayIdOf(screenInfo);
    for (const LastSelectRegionInfo& entry : mLastSelectRegionList) {
        if (entry.screenInfo().GetDisplayID() != id)
            continue;
        // The display may have another scale factor now: the rectangle keeps
        // its pixels. Checked against the display as it is now; without one,
        // as stored.
        const QRectF rect = screenInfo ? atScale(entry.selectRegion(), entry.screenInfo().GetScaleFactor(),
                                                 screenInfo->GetScaleFactor())
                                       : entry.selectRegion();
        const QSizeF display = screenInfo ? screenInfo->GetScreenFrame().size() : entry.screenInfo().GetScreenFrame().size();
        // The first entry with the identifier settles the answer: when its rectangle does not fit,
        // no later entry is tried.
        return fitsOn(rect, display) ? rect : QRectF();
    }
    return QRectF();
}

void LastSelectRegionManager::addSelectRegion(const QRectF& rect, const std::optional<ScreenInfo>& screenInfo)
{
    const LastSelectRegionInfo added(rect, screenInfo);
    // Taken from the built entry, not from the argument, so a rectangle given without a display is
    // filed under the display that the constructor chose.
    const qint64 id = added.screenInfo().GetDisplayID();
    for (LastSelectRegionInfo& entry : mLastSelectRegionList) {
        if (entry.screenInfo().GetDisplayID() == id) {
            // Kept in the points of the display as first stored.
            entry.setNewSelectRegion(atScale(rect, added.screenInfo().GetScaleFactor(),
                                             entry.screenInfo().GetScaleFactor()));
            return;
        }
    }
    mLastSelectRegionList.append(added);
}

bool LastSelectRegionManager::save() const
{
    QVariantList list;
    for (const LastSelectRegionInfo& entry : mLastSelectRegionList)
        list.append(entry.encodeWithCoder());
    if (ZTUserDefaultSetValue_Array(list, KeyName()))
        return true;
    // The static Save() drops the result, so for its callers this log line is the only sign of a
    // failure.
    CommLog::E(QStringLiteral("The remembered regions could not be saved"));
    return false;
}

QRectF LastSelectRegionManager::getLastSelectRegionWithScreenInfo(const std::optional<ScreenInfo>& screenInfo)
{
    return sharedInstance().lastSelectRegion(screenInfo);
}

void LastSelectRegionManager::addNewSelectRegion(const QRectF& rect, const std::optional<ScreenInfo>& screenInfo)
{
    sharedInstance().addSelectRegion(rect, screenInfo);
}

void LastSelectRegionManager::Save()
{
    sharedInstance().save();
}
