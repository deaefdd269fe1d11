/*
 * Checks the conversion between root-window pixels, where y grows downwards, and points, where y
 * grows upwards from the bottom left corner of the primary display. The first tests build a
 * CoordinateSpace by hand. Later ones pass made-up output readings to arrangeDisplays and check
 * the order, the frames and the identifiers, and the last one makes its space from such a list.
 * Only the test without an X server asks the system itself.
 */
#include "platform/Displays.h"
#include "platform/support/EdidBuilder.h"

#include <gtest/gtest.h>

using platform::CoordinateSpace;

TEST(CoordinateSpace, ConvertsBetweenPixelsAndPoints)
{
    // A row holds the same rectangle in both systems, so it serves both directions of the
    // conversion.
    struct Case {
        const char* label;
        CoordinateSpace space;
        QRectF pixels;
        QRectF points;
    };
    const QRect primaryAtOrigin(0, 0, 1920, 1080);
    // In points a rectangle's y is that of its bottom edge: the primary's bottom in pixels less
    // the rectangle's bottom, over the scale. The region near the top left gives 1080 - (50 + 200)
    // = 830. With scale 2 the y is (1800 - (100 + 300)) / 2 = 700 and the size halves to 200 x
    // 150.
    const Case cases[] = {
        {"the primary itself", {primaryAtOrigin, 1.0}, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
        {"right of the primary", {primaryAtOrigin, 1.0}, QRectF(1920, 0, 1920, 1080),
         QRectF(1920, 0, 1920, 1080)},
        {"a region near the top left", {primaryAtOrigin, 1.0}, QRectF(100, 50, 300, 200),
         QRectF(100, 830, 300, 200)},
        // A monitor left of the primary moves the primary to x 1920 in root pixels.
        {"left of the primary", {QRect(1920, 0, 1920, 1080), 1.0}, QRectF(0, 0, 1920, 1080),
         QRectF(-1920, 0, 1920, 1080)},
        // A monitor above the primary: the primary's top is 1080 in root pixels.
        {"above the primary", {QRect(0, 1080, 1920, 1080), 1.0}, QRectF(0, 0, 1920, 1080),
         QRectF(0, 1080, 1920, 1080)},
        {"below the primary", {primaryAtOrigin, 1.0}, QRectF(0, 1080, 1280, 720), QRectF(0, -720, 1280, 720)},
        {"a shorter monitor beside a taller primary", {QRect(0, 0, 2560, 1440), 1.0},
         QRectF(2560, 0, 1920, 1080), QRectF(2560, 360, 1920, 1080)},
        {"scale factor 2", {QRect(0, 0, 2880, 1800), 2.0}, QRectF(200, 100, 400, 300),
         QRectF(100, 700, 200, 150)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.space.specRectFromPixelRect(c.pixels), c.points) << c.label;
        EXPECT_EQ(c.space.pixelRectFromSpecRect(c.points), c.pixels) << c.label;
    }
}

TEST(CoordinateSpace, PointsMapLikeRectangleCorners)
{
    // The primary starts at x 1920, so its bottom left pixel corner is the origin in points. A
    // point has no height to subtract: (100, 80) becomes 100 - 1920 = -1820 and 1080 - 80 = 1000.
    const CoordinateSpace space{QRect(1920, 0, 1920, 1080), 1.0};
    EXPECT_EQ(space.specPointFromPixelPoint(QPointF(1920, 1080)), QPointF(0, 0));
    EXPECT_EQ(space.specPointFromPixelPoint(QPointF(1920, 0)), QPointF(0, 1080));
    EXPECT_EQ(space.specPointFromPixelPoint(QPointF(100, 80)), QPointF(-1820, 1000));
    EXPECT_EQ(space.pixelPointFromSpecPoint(QPointF(-1820, 1000)), QPointF(100, 80));
}

namespace {

platform::Displays::OutputReading output(const char* connector, QRect pixels, bool primary = false, QByteArray edid = {})
{
    // The scale, the fifth value, is left at its default; the tests that use this helper count on
    // it being 1.0.
    return platform::Displays::OutputReading{QString::fromLatin1(connector), edid, primary, pixels};
}

QStringList connectors(const QList<platform::DisplayDescription>& displays)
{
    QStringList names;
    for (const auto& d : displays)
        names << d.connector;
    return names;
}

} // namespace

// Primary first, then by x, then by y; the frames relative to the primary.
TEST(ArrangeDisplays, PrimaryFirstThenByPosition)
{
    using platform::Displays::arrangeDisplays;
    // Given out of order on purpose. DP-2 leads as the primary although two outputs lie further
    // left, and eDP-1 comes before DP-1 because they share x 0 and its y is smaller.
    const auto displays = arrangeDisplays({
        output("HDMI-1", QRect(3840, 0, 1920, 1080)),
        output("DP-2", QRect(1920, 0, 1920, 1080), true),
        output("DP-1", QRect(0, 1080, 1920, 1080)),
        output("eDP-1", QRect(0, 0, 1920, 1080)),
    });
    EXPECT_EQ(connectors(displays), QStringList({"DP-2", "eDP-1", "DP-1", "HDMI-1"}));
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(displays.size(), 4);
    EXPECT_TRUE(displays[0].primary);
    EXPECT_FALSE(displays[1].primary || displays[2].primary || displays[3].primary);
    EXPECT_EQ(displays[0].frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(displays[1].frame, QRectF(-1920, 0, 1920, 1080));
    // DP-1 ends at pixel row 2160, which is 1080 below the primary's bottom, hence the negative y.
    EXPECT_EQ(displays[2].frame, QRectF(-1920, -1080, 1920, 1080));
    EXPECT_EQ(displays[3].frame, QRectF(1920, 0, 1920, 1080));
    for (const auto& d : displays)
        EXPECT_EQ(d.scaleFactor, 1.0);
}

TEST(ArrangeDisplays, ExactlyOnePrimaryWhenRandrNamesNone)
{
    using platform::Displays::arrangeDisplays;
    // The one at the root origin...
    auto displays = arrangeDisplays({output("B", QRect(1920, 0, 800, 600)), output("A", QRect(0, 0, 1920, 1080))});
    EXPECT_EQ(connectors(displays), QStringList({"A", "B"}));
    EXPECT_TRUE(displays[0].primary);
    // ...else the top-left-most.
    displays = arrangeDisplays({output("B", QRect(900, 10, 800, 600)), output("A", QRect(100, 10, 800, 600))});
    EXPECT_EQ(connectors(displays), QStringList({"A", "B"}));
    EXPECT_TRUE(displays[0].primary);
    EXPECT_FALSE(displays[1].primary);
    // B is measured from the chosen primary, not from the root origin: x is 900 - 100 = 800, and
    // both bottoms lie at 610, so y is 0.
    EXPECT_EQ(displays[1].frame, QRectF(800, 0, 800, 600));

    EXPECT_TRUE(arrangeDisplays({}).isEmpty());
}

TEST(ArrangeDisplays, NamesAndIdentifiersFromTheEdid)
{
    using platform::Displays::arrangeDisplays;
    using platform::Displays::displayIdFor;
    testedid::EdidSpec unnamed;
    unnamed.name = nullptr;
    unnamed.product = 0x1234;
    const QByteArray dell = testedid::makeEdid({});
    // Three kinds of EDID: one with a name, one that is readable but has no name, and one that
    // cannot be parsed. The last holds a zero byte, so its length is given explicitly; otherwise
    // the array would end before it.
    const auto displays = arrangeDisplays({
        output("DP-1", QRect(0, 0, 1920, 1080), true, dell),
        output("DP-2", QRect(1920, 0, 1920, 1080), false, testedid::makeEdid(unnamed)),
        output("VIRTUAL-1", QRect(3840, 0, 1920, 1080), false, QByteArray("\x00\xff garbage", 10)),
    });
    ASSERT_EQ(displays.size(), 3);
    EXPECT_EQ(displays[0].productName, QStringLiteral("DELL U2720Q"));
    // The connector passed here differs from the real one, which shows that a readable EDID alone
    // decides the identifier.
    EXPECT_EQ(displays[0].displayId, displayIdFor(dell, QStringLiteral("elsewhere")));
    EXPECT_TRUE(displays[1].productName.isNull());
    EXPECT_TRUE(displays[2].productName.isNull());
    EXPECT_EQ(displays[2].displayId, displayIdFor({}, QStringLiteral("VIRTUAL-1")));
}

// Two of the same model without serial numbers must still be told apart.
TEST(ArrangeDisplays, TwinMonitorsGetDistinctIdentifiers)
{
    using platform::Displays::arrangeDisplays;
    // With serial number 0 both monitors send identical bytes, so the EDID cannot separate them.
    testedid::EdidSpec noSerial;
    noSerial.serial = 0;
    const QByteArray edid = testedid::makeEdid(noSerial);
    const auto twins = arrangeDisplays({output("DP-1", QRect(0, 0, 1920, 1080), true, edid),
                                        output("DP-2", QRect(1920, 0, 1920, 1080), false, edid)});
    ASSERT_EQ(twins.size(), 2);
    EXPECT_NE(twins[0].displayId, twins[1].displayId);
    // Stable: the same set-up gives the same identifiers again.
    const auto again = arrangeDisplays({output("DP-2", QRect(1920, 0, 1920, 1080), false, edid),
                                        output("DP-1", QRect(0, 0, 1920, 1080), true, edid)});
    // The readings came in the opposite order, yet the primary on DP-1 is first again and each
    // connector keeps its identifier.
    EXPECT_EQ(again[0].displayId, twins[0].displayId);
    EXPECT_EQ(again[1].displayId, twins[1].displayId);
}

TEST(Displays, NoXServerMeansNoDisplays)
{
    for (const char* display : {"", ":4242"}) {
        // Set before the queries of each round, which must then report an empty list, no main
        // display and a null rectangle.
        qputenv("DISPLAY", display);
        EXPECT_TRUE(platform::Displays::activeDisplays().isEmpty()) << display;
        EXPECT_FALSE(platform::Displays::mainDisplay().has_value()) << display;
        EXPECT_EQ(platform::Displays::currentCoordinateSpace().primaryPixels, QRect()) << display;
    }
}

// Displays of their own scale (QT_SCREEN_SCALE_FACTORS): each keeps its
// top-left corner where its pixels start and shrinks by its own ratio, as Qt
// places its screens; a pixel converts by the display it lies on.
TEST(CoordinateSpace, EachDisplayConvertsByItsOwnScale)
{
    // Two scales side by side, so a conversion that used the primary's scale for both would fail
    // on B.
    const QList<platform::DisplayDescription> displays = platform::Displays::arrangeDisplays({
        {QStringLiteral("A"), {}, true, QRect(0, 0, 1920, 1080), 2.0},
        {QStringLiteral("B"), {}, false, QRect(1920, 0, 1920, 1080), 1.25},
    });
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].frame, QRectF(0, 0, 960, 540));
    // B is 1920 / 1.25 = 1536 wide and 1080 / 1.25 = 864 high. Its x stays 1920 undivided, and its
    // top lines up with A's top at 540 points, so its bottom is at 540 - 864 = -324.
    EXPECT_EQ(displays[1].frame, QRectF(1920, 540 - 864, 1536, 864));
    EXPECT_EQ(displays[1].scaleFactor, 1.25);
    const CoordinateSpace space = platform::Displays::coordinateSpaceOf(displays);
    EXPECT_EQ(space.specPointFromPixelPoint(QPointF(200, 100)), QPointF(100, 490));
    // 250 pixels into B are 200 points, and 100 pixels down are 80 points below the top at 540.
    EXPECT_EQ(space.specPointFromPixelPoint(QPointF(1920 + 250, 100)), QPointF(2120, 460));
    EXPECT_EQ(space.pixelPointFromSpecPoint(QPointF(2120, 460)), QPointF(1920 + 250, 100));
    // The rectangle's top is at -200 + 300 = 100 points, 440 below B's top, which gives pixel row
    // 440 * 1.25 = 550. Its left edge is 20 points into B, or 25 pixels.
    EXPECT_EQ(space.pixelRectFromSpecRect(QRectF(1940, -200, 400, 300)), QRectF(1945, 550, 500, 375));
    // Qt's coordinates are the points turned y down.
    EXPECT_EQ(space.logicalPointFromPixelPoint(QPointF(1920 + 250, 100)), QPointF(2120, 80));
    // The y axis turns about the primary's height in points: 540 - 80 = 460.
    EXPECT_EQ(space.specPointFromLogicalPoint(QPointF(2120, 80)), QPointF(2120, 460));
}
