// Under the test desktop: DUMMY0 (primary) at 0,0 and DUMMY1 at 1920,0, both
// 1920x1080 pixels, no EDID, at the scale the desktop was started with
// (scripts/test-desktop.sh --scale: REELWRIGHT_TEST_SCALE percent).
#include "platform/Displays.h"
#include "platform/support/FocusWindow.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// Runs the check while our window holds the focus; another test may take it
// in between, then we try again.
std::optional<DisplayDescription> mainDisplayWithFocusIn(const QRect& windowPixels)
{
    testdesktop::FocusWindow window(windowPixels);
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!window.takeFocus())
            continue;
        const auto main = Displays::mainDisplay();
        if (window.hasFocus())
            return main;
    }
    ADD_FAILURE() << "could not keep the keyboard focus";
    return std::nullopt;
}

// Device pixels per point on this test desktop.
double desktopScale()
{
    const int percent = qEnvironmentVariableIntValue("REELWRIGHT_TEST_SCALE");
    return percent > 0 ? percent / 100.0 : 1.0;
}

} // namespace

TEST(DisplaysDesktop, TwoMonitorsSideBySide)
{
    const QList<DisplayDescription> displays = Displays::activeDisplays();
    ASSERT_EQ(displays.size(), 2);
    const DisplayDescription& left = displays[0];
    const DisplayDescription& right = displays[1];
    EXPECT_EQ(left.connector.toStdString(), "DUMMY0");
    EXPECT_TRUE(left.primary);
    EXPECT_EQ(left.pixelRect, QRect(0, 0, 1920, 1080));
    const double s = desktopScale();
    // Each display's points: its pixels over the scale, its corner where its pixels start.
    EXPECT_EQ(left.frame, QRectF(0, 0, 1920 / s, 1080 / s));
    EXPECT_EQ(right.connector.toStdString(), "DUMMY1");
    EXPECT_FALSE(right.primary);
    EXPECT_EQ(right.pixelRect, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(right.frame, QRectF(1920, 0, 1920 / s, 1080 / s));
    for (const DisplayDescription& d : displays) {
        EXPECT_EQ(d.scaleFactor, s) << "the device-pixel ratio of the desktop";
        EXPECT_TRUE(d.productName.isNull()) << "the dummy outputs have no EDID";
        EXPECT_EQ(d.displayId, Displays::displayIdFor({}, d.connector));
    }
    EXPECT_NE(left.displayId, right.displayId);

    // Asked again, the same answer (identifiers included).
    EXPECT_EQ(Displays::activeDisplays(), displays);
}

TEST(DisplaysDesktop, ConversionsUseThePrimaryDisplay)
{
    const double s = desktopScale();
    const CoordinateSpace space = Displays::currentCoordinateSpace();
    EXPECT_EQ(space.primaryPixels, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(space.scaleFactor, s);
    // 80 pixels into the second display, 100 below its top.
    const QRectF points(1920 + 80 / s, (1080 - 200) / s, 200 / s, 100 / s);
    EXPECT_EQ(Displays::specRectFromPixelRect(QRectF(2000, 100, 200, 100)), points);
    EXPECT_EQ(Displays::pixelRectFromSpecRect(points), QRectF(2000, 100, 200, 100));
}

TEST(DisplaysDesktop, MainDisplayHoldsTheFocusedWindow)
{
    testenv::DesktopLock lock(QStringLiteral("input"));
    const auto right = mainDisplayWithFocusIn(QRect(2400, 300, 400, 300));
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->connector.toStdString(), "DUMMY1");

    const auto left = mainDisplayWithFocusIn(QRect(100, 600, 400, 300));
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->connector.toStdString(), "DUMMY0");

    // A window mostly on the right monitor counts for the right one.
    const auto straddling = mainDisplayWithFocusIn(QRect(1800, 100, 400, 300));
    ASSERT_TRUE(straddling.has_value());
    EXPECT_EQ(straddling->connector.toStdString(), "DUMMY1");

    // Its centre on no monitor: the primary.
    const auto outside = mainDisplayWithFocusIn(QRect(3700, 1000, 400, 300));
    ASSERT_TRUE(outside.has_value());
    EXPECT_TRUE(outside->primary);
}
