// The last rectangle per display: lookup and update by display identifier,
// the stored form, the older edition's settings, a relaunch (a fresh manager
// reading the settings files again), and stored data that cannot be trusted.

#include "region/LastSelectRegionManager.h"
#include "region/RegionRecordFlow.h"

#include "platform/Archive.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/UserDefaultHelpers.h"

#include <gtest/gtest.h>

namespace {

// Written out instead of taken from KeyName(), so that a changed key, which would lose the
// rectangles already stored, makes a test fail.
const QString kKey = QStringLiteral("screenRecorder.default.lastSelectRegionInfo");
const ScreenInfo kFirst(QStringLiteral("Left"), QRectF(0, 0, 1920, 1080), 1001, 1.0);
// Its frame starts at (1920, 56), yet the tests store (0, 0, 336, 184) for it and get it back.
// Rectangles are therefore relative to their display, not to the desktop.
const ScreenInfo kSecond(QStringLiteral("Right"), QRectF(1920, 56, 1280, 1024), 2002, 1.0);

// A relaunch: every settings domain is read from its file again.
LastSelectRegionManager relaunched()
{
    // Without this the new manager could read values still held in memory, and a missing save
    // would go unnoticed.
    platform::UserDefaults::resetAll();
    return LastSelectRegionManager();
}

// Puts a raw value under the key, past the manager's own encoding. It is synchronized because
// relaunched() drops what is not in the file. A failed ASSERT leaves only this helper, not the
// test that called it.
void store(const QVariant& value)
{
    auto own = platform::UserDefaults::standard();
    own->setObject(kKey, value);
    ASSERT_TRUE(own->synchronize());
}

} // namespace

TEST(LastSelectRegion, NothingStoredGivesTheZeroRectangle)
{
    const LastSelectRegionManager manager;
    EXPECT_TRUE(manager.entries().isEmpty());
    EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF());
    // An unknown display gives the zero rectangle as well, not some other display's entry.
    EXPECT_EQ(manager.lastSelectRegion(std::nullopt), QRectF());
    EXPECT_EQ(LastSelectRegionManager::KeyName(), kKey);
}

TEST(LastSelectRegion, OnePerDisplayReplacedInPlaceAndKeptAcrossARelaunch)
{
    {
        LastSelectRegionManager manager;
        manager.addSelectRegion(QRectF(100, 100, 640, 360), kFirst);
        manager.addSelectRegion(QRectF(0, 0, 336, 184), kSecond);
        EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF(100, 100, 640, 360));
        // Confirming again on the first display replaces its rectangle in place.
        const ScreenInfo renamed(QStringLiteral("Renamed"), QRectF(0, 0, 1920, 1080), 1001, 1.0);
        // Same identifier, other name: the entry is matched by the display identifier alone. Only
        // the rectangle changes, so the stored name remains "Left".
        manager.addSelectRegion(QRectF(200, 300, 800, 450), renamed);
        ASSERT_EQ(manager.entries().size(), 2);
        EXPECT_EQ(manager.entries().at(0).screenInfo().GetScreenName(), QStringLiteral("Left"));
        EXPECT_EQ(manager.entries().at(0).selectRegion(), QRectF(200, 300, 800, 450));
        EXPECT_EQ(manager.entries().at(1).screenInfo().GetDisplayID(), 2002);
        EXPECT_TRUE(manager.save());
    }
    const LastSelectRegionManager after = relaunched();
    ASSERT_EQ(after.entries().size(), 2);
    EXPECT_EQ(after.lastSelectRegion(kFirst), QRectF(200, 300, 800, 450));
    EXPECT_EQ(after.lastSelectRegion(kSecond), QRectF(0, 0, 336, 184));
    EXPECT_EQ(after.entries().at(1).screenInfo(), kSecond);
    // Has the frame and scale of the first display but another identifier, so a lookup by size
    // would wrongly find a rectangle here.
    const ScreenInfo unknown(QStringLiteral("Other"), QRectF(0, 0, 1920, 1080), 3003, 1.0);
    EXPECT_EQ(after.lastSelectRegion(unknown), QRectF());
}

TEST(LastSelectRegion, StoredAsAnArchivedListOfEntries)
{
    // Reads the settings without the manager, because reading back through it would not notice a
    // changed key or class name that older files still use.
    LastSelectRegionManager manager;
    manager.addSelectRegion(QRectF(10, 20, 400, 300), kSecond);
    ASSERT_TRUE(manager.save());
    const QVariant root = ZTUserDefaultGetArray(kKey);
    ASSERT_EQ(root.typeId(), QMetaType::QVariantList);
    // value(0) gives an empty value for an empty list, so a missing entry fails the checks below
    // instead of crashing.
    const QVariantMap entry = root.toList().value(0).toMap();
    EXPECT_TRUE(platform::Archive::isObject(entry, QStringLiteral("LastSelectRegionInfo")));
    EXPECT_EQ(entry.value(QStringLiteral("lastSelectRegion.selectRegion")).toRectF(), QRectF(10, 20, 400, 300));
    const QVariantMap screen = entry.value(QStringLiteral("lastSelectRegion.screenInfo")).toMap();
    // The prefix is "tool." here and "tools." for the name. Both spellings belong to the stored
    // form; making them alike would leave existing entries unreadable.
    EXPECT_EQ(screen.value(QStringLiteral("tool.screen.displayId")).toLongLong(), 2002);
    EXPECT_EQ(screen.value(QStringLiteral("tools.screen.name")).toString(), QStringLiteral("Right"));
}

TEST(LastSelectRegion, OlderEditionsListIsReadAndReachesOursAtTheNextSave)
{
    {
        // Used only to encode an entry and never saved, so the app's own settings stay empty and
        // the list can only come from the older domain.
        LastSelectRegionManager older;
        older.addSelectRegion(QRectF(100, 100, 640, 360), kFirst);
        QVariantList list;
        for (const auto& entry : older.entries())
            list.append(entry.encodeWithCoder());
        auto domain = platform::UserDefaults::persistentDomain(AppSettings::AppOldBundleId());
        domain->setObject(kKey, platform::Archive::archivedData(list));
        ASSERT_TRUE(domain->synchronize());
    }
    LastSelectRegionManager manager = relaunched();
    EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF(100, 100, 640, 360));
    EXPECT_FALSE(platform::UserDefaults::standard()->contains(kKey)) << "nothing is written back at load";
    manager.addSelectRegion(QRectF(0, 0, 336, 184), kSecond);
    ASSERT_TRUE(manager.save());
    // The save writes the whole list, the entry read from the older settings included, so both
    // rectangles are now under the app's own key.
    const LastSelectRegionManager after = relaunched();
    EXPECT_TRUE(platform::UserDefaults::standard()->contains(kKey));
    EXPECT_EQ(after.lastSelectRegion(kFirst), QRectF(100, 100, 640, 360));
    EXPECT_EQ(after.lastSelectRegion(kSecond), QRectF(0, 0, 336, 184));
}

TEST(LastSelectRegion, UntrustedStoredDataIsIgnored)
{
    struct Case {
        const char* what;
        QVariant stored;
    };
    // Has the right class and a usable rectangle, so the missing display is the only reason to
    // drop it.
    QVariantMap noScreen = platform::Archive::object(QStringLiteral("LastSelectRegionInfo"));
    noScreen.insert(QStringLiteral("lastSelectRegion.selectRegion"), QRectF(1, 2, 400, 300));
    // The foreign bytes carry an explicit length because the first one is zero, where a plain C
    // string would end. The last list also holds 42, which is not an object at all.
    const Case cases[] = {
        {"damaged data", QByteArray("RWARCHIVE 1\n{{{ not a value")},
        {"foreign data", QByteArray("\x00\x01\x02", 3)},
        {"an archive that is not a list", platform::Archive::archivedData(QStringLiteral("text"))},
        {"a text instead of data", QStringLiteral("[1, 2, 3]")},
        {"entries without a display", platform::Archive::archivedData(QVariantList{noScreen, 42})},
    };
    for (const Case& c : cases) {
        store(c.stored);
        const LastSelectRegionManager manager = relaunched();
        EXPECT_TRUE(manager.entries().isEmpty()) << c.what;
        EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF()) << c.what;
    }
}

TEST(LastSelectRegion, ARectangleThatNoLongerFitsItsDisplayIsNotOffered)
{
    LastSelectRegionManager manager;
    manager.addSelectRegion(QRectF(1000, 500, 800, 500), kFirst);
    // The display came back smaller (same identifier).
    const ScreenInfo smaller(QStringLiteral("Left"), QRectF(0, 0, 1280, 1024), 1001, 1.0);
    // Fits the first display: 1000 + 800 = 1800 of 1920 and 500 + 500 = 1000 of 1080. On the
    // smaller one 1800 is past 1280, so the same entry is not offered.
    EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF(1000, 500, 800, 500));
    EXPECT_EQ(manager.lastSelectRegion(smaller), QRectF());
    // In turn: past the left edge, no width, a width that is not a number, and 1800 + 400 = 2200
    // past the right edge. Every comparison with NaN is false, so a check that only looks for
    // values out of range would let it through.
    for (const QRectF& bad : {QRectF(-10, 0, 400, 300), QRectF(0, 0, 0, 300), QRectF(0, 0, qQNaN(), 300),
                              QRectF(1800, 0, 400, 300)}) {
        manager.addSelectRegion(bad, kFirst);
        // The bad rectangle did replace the good one, or the lookup would still return (1000, 500,
        // 800, 500).
        EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF()) << bad.x() << " " << bad.width();
    }
}

// A display whose scale changed (100 % to 200 %, 150 %, and back) offers the
// same device pixels in its new points.
TEST(LastSelectRegion, ARectangleKeepsItsPixelsWhenTheDisplaysScaleChanges)
{
    // 960x540 points at scale 2 and 1280x720 at 1.5 both make 1920x1080 pixels, so it is the same
    // display each time.
    const ScreenInfo at200(QStringLiteral("Left"), QRectF(0, 0, 960, 540), 1001, 2.0);
    const ScreenInfo at150(QStringLiteral("Left"), QRectF(0, 0, 1280, 720), 1001, 1.5);
    LastSelectRegionManager manager;
    manager.addSelectRegion(QRectF(200, 100, 800, 450), kFirst);
    EXPECT_EQ(manager.lastSelectRegion(at200), QRectF(100, 50, 400, 225));
    // These are the numbers rounded edges give: left 200 / 1.5 = 133.3 becomes 133 and right 1000
    // / 1.5 = 666.7 becomes 667, so the width is 534. Rounding the width alone would give 533.
    EXPECT_EQ(manager.lastSelectRegion(at150), QRectF(133, 67, 534, 300));
    // 226 rather than 225, so the 452 expected at scale 1 cannot be the old 450.
    manager.addSelectRegion(QRectF(100, 50, 400, 226), at200);
    EXPECT_EQ(manager.lastSelectRegion(kFirst), QRectF(200, 100, 800, 452));
    ASSERT_TRUE(manager.save());
    // If the scale were not stored, the relaunch would return the rectangle in points of the other
    // scale, 400x226.
    EXPECT_EQ(relaunched().lastSelectRegion(kFirst), QRectF(200, 100, 800, 452)) << "stored with its scale";
}

TEST(LastSelectRegion, InitialRegionFallsBackToTheOlderRectangleOnTheFirstDisplayOnly)
{
    // Would fit the second display too, ending at 550 and 460, so the zero rectangle expected for
    // it is not due to the size check.
    AppSettings::setLastSelectedRecordRegion(QRectF(50, 60, 500, 400));
    LastSelectRegionManager manager;
    // The older single rectangle belongs to the first display only.
    EXPECT_EQ(RegionRecordFlow::initialRegion(manager, kSecond), QRectF());
    manager.addSelectRegion(QRectF(0, 0, 336, 184), kSecond);
    // Once a display has its own entry, that entry is used.
    EXPECT_EQ(RegionRecordFlow::initialRegion(manager, kSecond), QRectF(0, 0, 336, 184));
}
