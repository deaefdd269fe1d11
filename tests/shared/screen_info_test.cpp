/*
 * Checks how a screen's description is stored, read back and printed, and how it is built from a
 * display. A ScreenInfo turns itself into a keyed map, the archive turns that into data and back,
 * and initWithCoder rebuilds the object or answers nothing. The later tests look at ToolScreen,
 * first with a display described by hand and then with no display to be reached.
 */
#include "shared/ScreenInfo.h"
#include "shared/ToolScreen.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>

namespace {

// Through the whole archive, as the settings store keeps it.
std::optional<ScreenInfo> roundTrip(const ScreenInfo& info)
{
    // The expected class name is passed along, and a map that cannot be had ends the round trip
    // with nothing.
    const auto map = platform::Archive::unarchiveObject(
        platform::Archive::archivedData(info.encodeWithCoder()), QStringLiteral("ScreenInfo"));
    if (!map)
        return std::nullopt;
    return ScreenInfo::initWithCoder(*map);
}

} // namespace

TEST(ScreenInfo, ArchiveRoundTripKeepsEveryField)
{
    for (double scale : {1.0, 2.0}) {
        // The frame has a negative, fractional origin, and the identifier is above 2147483647, so
        // a signed 32-bit field on the way would spoil it.
        const ScreenInfo info(QStringLiteral("DELL U2720Q"), QRectF(1920, -120.5, 2560, 1440), 3735928559LL,
                              scale);
        const auto back = roundTrip(info);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->GetScreenName(), QStringLiteral("DELL U2720Q"));
        EXPECT_EQ(back->GetScreenFrame(), QRectF(1920, -120.5, 2560, 1440));
        EXPECT_EQ(back->GetDisplayID(), 3735928559LL);
        // 1.0 and 2.0 have exact single-precision forms, so storing the scale as a float loses
        // nothing here.
        EXPECT_EQ(back->GetScaleFactor(), scale); // exact
    }
}

TEST(ScreenInfo, CoderKeysAndSinglePrecisionScale)
{
    const QVariantMap coder = ScreenInfo(QStringLiteral("A"), QRectF(0, 0, 10, 20), 7, 1.1).encodeWithCoder();
    EXPECT_EQ(coder.value(QStringLiteral("$class")).toString(), QStringLiteral("ScreenInfo"));
    // The name's key begins with "tools" and the others with "tool". Stored data is found by these
    // exact keys, so evening them out would make older archives read as empty.
    EXPECT_EQ(coder.value(QStringLiteral("tools.screen.name")).toString(), QStringLiteral("A"));
    EXPECT_EQ(coder.value(QStringLiteral("tool.screen.displayId")).toLongLong(), 7);
    EXPECT_EQ(coder.value(QStringLiteral("tool.screen.frame")).toRectF(), QRectF(0, 0, 10, 20));
    EXPECT_EQ(coder.value(QStringLiteral("tool.screen.scaleFactor")).typeId(), QMetaType::Float);
    // 1.1 comes back as the float nearest to it, as older archives hold it.
    const auto back = roundTrip(ScreenInfo(QString(), QRectF(), 0, 1.1));
    ASSERT_TRUE(back.has_value());
    // The float nearest 1.1 is about 1.10000002 once widened, so a comparison with the double 1.1
    // would fail.
    EXPECT_EQ(back->GetScaleFactor(), double(1.1f));
}

TEST(ScreenInfo, MissingKeysReadAsAbsentOrZero)
{
    const QVariantMap onlyClass = platform::Archive::object(QStringLiteral("ScreenInfo"));
    const auto info = ScreenInfo::initWithCoder(onlyClass);
    ASSERT_TRUE(info.has_value());
    // EXPECT_EQ cannot tell a null string from an empty one, hence the separate isNull check.
    EXPECT_EQ(info->GetScreenName(), QStringLiteral(""));
    EXPECT_FALSE(info->GetScreenName().isNull());
    EXPECT_EQ(info->GetScreenFrame(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(info->GetDisplayID(), 0);
    EXPECT_EQ(info->GetScaleFactor(), 0.0);

    // Values of the wrong kind count as missing.
    QVariantMap wrongKinds = onlyClass;
    // QVariant would gladly convert these, 12 to "12" and "5" to 5, so the expected empty and zero
    // results show that the stored type is checked before reading.
    wrongKinds.insert(QStringLiteral("tools.screen.name"), 12);
    wrongKinds.insert(QStringLiteral("tool.screen.frame"), QStringLiteral("0,0,1,1"));
    wrongKinds.insert(QStringLiteral("tool.screen.displayId"), QStringLiteral("5"));
    const auto wrong = ScreenInfo::initWithCoder(wrongKinds);
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->GetScreenName(), QStringLiteral(""));
    EXPECT_EQ(wrong->GetScreenFrame(), QRectF());
    EXPECT_EQ(wrong->GetDisplayID(), 0);

    // Not a ScreenInfo at all: nothing.
    EXPECT_FALSE(ScreenInfo::initWithCoder(QVariantMap()).has_value());
    EXPECT_FALSE(ScreenInfo::initWithCoder(platform::Archive::object(QStringLiteral("Other"))).has_value());
}

TEST(ScreenInfo, DescriptionText)
{
    // Frame and scale are printed with one decimal even when whole, and the display identifier
    // does not appear.
    EXPECT_EQ(ScreenInfo(QStringLiteral("Built-in"), QRectF(0, 0, 1440, 900), 1, 2.0).description(),
              QStringLiteral("\nScreen Info:{\n  ScreenName:Built-in\n  ScreenFrame:(0.0,0.0,1440.0,900.0)\n"
                             "  ScreenScaleFactor:2.0\n}"));
    // An unnamed display shows an empty name.
    EXPECT_TRUE(ScreenInfo(QString(), QRectF(-1920, 0, 1920, 1080), 1, 1.0)
                    .description()
                    .contains(QStringLiteral("ScreenName:\n  ScreenFrame:(-1920.0,0.0,1920.0,1080.0)")));
}

TEST(ToolScreen, NoScreenGivesNoScreenInfo)
{
    EXPECT_FALSE(ToolScreen::getScreenInfoWithScreen(nullptr).has_value());
    EXPECT_FALSE(ToolScreen::getScreenInfoWithScreen(std::optional<ToolScreen::Screen>()).has_value());
}

TEST(ToolScreen, ScreenInfoOfAScreenCarriesItsOwnDisplay)
{
    // The connector and the product name differ, so the check on the name shows which of them is
    // used.
    platform::DisplayDescription screen;
    screen.connector = QStringLiteral("DP-2");
    screen.productName = QStringLiteral("Side monitor");
    screen.displayId = 99;
    screen.frame = QRectF(0, 1080, 1920, 1080); // stacked above the primary
    screen.scaleFactor = 1.0;
    const auto info = ToolScreen::getScreenInfoWithScreen(&screen);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->GetDisplayID(), 99);
    EXPECT_EQ(info->GetScreenName(), QStringLiteral("Side monitor"));
    EXPECT_EQ(info->GetScreenFrame(), QRectF(0, 1080, 1920, 1080));
    EXPECT_EQ(info->GetScaleFactor(), 1.0);
}

// With no active display at all: identifier 0, no name, no screens.
TEST(ToolScreen, NoDisplayAtAll)
{
    // Points to an X display number where no server is expected. The setting lasts for the
    // process, so later tests in it would see it too.
    qputenv("DISPLAY", ":4242");
    EXPECT_EQ(ToolScreen::numberOfScreens(), 0);
    EXPECT_FALSE(ToolScreen::getMainScreenInfo().has_value());
    EXPECT_FALSE(ToolScreen::getFirstScreen().has_value());
    EXPECT_FALSE(ToolScreen::getScreenInfoWithRect(QRectF(0, 0, 10, 10)).has_value());
    EXPECT_FALSE(ToolScreen::getScreenInfoWithPoint(QPointF(5, 5)).has_value());
    EXPECT_FALSE(ToolScreen::getScreenWithWindowDisplayId(1).has_value());
    // The outputs start with values other than the expected ones, so the checks prove that they
    // are overwritten and not merely left alone.
    qint64 id = 7;
    QString name = QStringLiteral("x");
    ToolScreen::getScreenDisplayId(&id, &name, QPointF(5, 5));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(name.isNull());
    QList<quint32> all{1, 2};
    quint32 count = 9;
    ToolScreen::getAllDisplays(&all, &count);
    EXPECT_TRUE(all.isEmpty());
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(ToolScreen::getDisplayNameFromDisplayID(1).isNull());
}
