// The region overlay on a second display of another size: DUMMY1 becomes
// 1280x1024 to the right of the 1920x1080 primary, so its bottom edge is 56
// points above the primary's and a flip against the wrong height shows.
//
// These tests change the monitor layout: their names begin with
// "DisplayChange" and they hold the layout lock exclusively (no other desktop
// test runs meanwhile), and they put the layout back however they end.

#include "region/FullScreenWindow.h"
#include "region/SelectRegionPanelView.h"

#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/DisplayLayoutLock.h"
#include "support/RectPrinting.h"
#include "support/RegionDesktop.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace regiondesktop;

namespace {

// As the program sees displays: asked from the server afresh. (Qt 6.4 does
// not notice a mode change that leaves the root window's size alone.)
bool secondDisplayIs(const QRect& pixels)
{
    for (const platform::DisplayDescription& d : platform::Displays::activeDisplays())
        if (d.connector == QLatin1String("DUMMY1"))
            return d.pixelRect == pixels;
    return false;
}

// Sets DUMMY1's mode for the life of the object, then the test desktop's own.
class SecondDisplayMode {
public:
    explicit SecondDisplayMode(const QString& mode) { set(mode); }
    ~SecondDisplayMode() { set(QStringLiteral("1920x1080")); }

private:
    static void set(const QString& mode)
    {
        QString output;
        // The mode exists on the server; the output must be allowed to use it.
        run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), QStringLiteral("DUMMY1"), mode});
        EXPECT_EQ(run(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("DUMMY1"),
                                                 QStringLiteral("--mode"), mode, QStringLiteral("--pos"),
                                                 QStringLiteral("1920x0")},
                      &output),
                  0)
            << output.toStdString();
        const QStringList size = mode.split(QLatin1Char('x'));
        const QRect pixels(1920, 0, size.value(0).toInt(), size.value(1).toInt());
        EXPECT_TRUE(spinUntil([&] { return secondDisplayIs(pixels); }, 10000))
            << "DUMMY1 did not become " << mode.toStdString();
    }
};

class DisplayChangeRegionOverlay : public ::testing::Test {
protected:
    void TearDown() override
    {
        delete overlay;
        target.reset();
    }

    std::unique_ptr<testenv::DisplayLayoutLock> layout = testenv::DisplayLayoutLock::forChanging();
    testenv::DesktopLock input{QStringLiteral("input")};
    testenv::DesktopLock screen{QStringLiteral("screen")};
    SecondDisplayMode smaller{QStringLiteral("1280x1024")};
    RecordingDelegate delegate;
    std::unique_ptr<QWidget> target;
    FullScreenWindow* overlay = nullptr;
};

} // namespace

TEST_F(DisplayChangeRegionOverlay, SmallerSecondDisplayKeepsLocalPointsExact)
{
    const platform::DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    ASSERT_EQ(second.pixelRect, QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(second.frame, QRectF(1920, 56, 1280, 1024));

    // A managed window to hover over, near the display's top.
    AppSettings::setIsFirstUseToRecord(false);
    target = std::make_unique<QWidget>();
    target->setWindowTitle(QStringLiteral("Region snap target"));
    target->setGeometry(QRect(1920 + 200, 150, 400, 300));
    target->show();
    target->raise();
    target->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return target->frameGeometry() != target->geometry(); }, 10000));
    spinFor(300);
    const QRect frame = target->frameGeometry();

    overlay = openShown(second, QRectF(), &delegate);
    EXPECT_EQ(overlay->geometry(), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(overlay->size(), QSize(1280, 1024));

    xdotool(moveTo(frame.center()) << QStringLiteral("mousemove_relative") << QStringLiteral("1")
                                  << QStringLiteral("1"));
    const QRectF snapped(frame.x() - 1920, 1024 - (frame.y() + frame.height()), frame.width(), frame.height());
    EXPECT_TRUE(spinUntil([&] { return overlay->selection() == snapped; }))
        << testing::PrintToString(overlay->selection()) << " instead of " << testing::PrintToString(snapped);

    // Root pixels (2020, 100) to (2420, 400): local (100, 924) to (500, 624).
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")}); // cancels
    ASSERT_TRUE(spinUntil([&] { return delegate.cancels == 1; }));
    delegate.cancels = 0;
    // Shown again, as its creator does for the next choice.
    overlay->makeKeyAndOrderFront();
    spinFor(200);
    dragOn(*overlay, {100, 924}, {500, 624});
    ASSERT_TRUE(spinUntil([&] { return overlay->isRegionLocked(); }));
    EXPECT_EQ(overlay->selection(), QRectF(100, 624, 400, 300));
    EXPECT_EQ(overlay->regionPanelView()->mapToGlobal(QPoint(0, 0)).y(), 1024 - 624 + 5);

    // A click near the display's bottom: grown down, clipped at 0, even.
    xdotool({QStringLiteral("click"), QStringLiteral("3")}); // a right click clears the locked selection
    ASSERT_TRUE(spinUntil([&] { return !overlay->isRegionLocked(); }));
    xdotool(moveTo(rootPixel(*overlay, {1000, 101})) << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([&] { return overlay->isRegionLocked(); }));
    EXPECT_EQ(overlay->selection(), QRectF(1000, -1, 280, 102)) << "clipped at the right and bottom, then even";

    clickOn(*overlay->regionPanelView()->okButton());
    ASSERT_TRUE(spinUntil([&] { return !delegate.selected.isEmpty(); }));
    EXPECT_EQ(delegate.selected.value(0), QRectF(1000, 1, 280, 100)) << "what reaches the recorder lies on the display";
    EXPECT_EQ(delegate.cancels, 0);
}
