// ZTButton, HoverButton and the shared tool-tip window, offscreen.
#include "shared/controls/ZTButton.h"

#include "shared/controls/ZTToolTips.h"
#include "shared/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace {

// Stands in for a pointer entering the widget. sendEvent() delivers synchronously, so the widget's
// handlers have finished when this returns and the state can be checked at once, without running
// the event loop.
void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

// Counterpart of enter(), equally synchronous. It does not check that the widget was entered
// before, which lets a test send a leave to a different button.
void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(ZTButton, ImageGapAndTitleAreCentredAsOneGroup)
{
    struct Case {
        QSizeF button, title, image, right;
        QRectF titleRect, imageRect, rightRect;
    };
    // An absent part takes its gap along: an image alone starts at (100 - 20) / 2 = 40. In the
    // last row 16 + 9 + 50 = 75 is centred in 120 from 22.5, and the title follows at 47.5. The
    // right image takes no part in the centring; it ends 8 before the right edge, at 120 - 8 - 10
    // = 102.
    const Case cases[] = {
        // 9 + 20 + 40 = 69 points centred in 100.
        {{100, 30}, {40, 16}, {20, 20}, {}, {44.5, 7, 40, 16}, {15.5, 5, 20, 20}, {}},
        {{100, 30}, {}, {20, 20}, {}, {}, {40, 5, 20, 20}, {}},
        {{100, 30}, {40, 16}, {}, {}, {30, 7, 40, 16}, {}, {}},
        {{100, 30}, {}, {}, {}, {}, {}, {}},
        {{120, 24}, {50, 14}, {16, 16}, {10, 6}, {47.5, 5, 50, 14}, {22.5, 4, 16, 16}, {102, 9, 10, 6}},
    };
    for (const Case& c : cases) {
        const ZTButton::Layout layout = ZTButton::layoutFor(c.button, c.title, c.image, c.right);
        EXPECT_EQ(layout.title, c.titleRect);
        EXPECT_EQ(layout.image, c.imageRect);
        EXPECT_EQ(layout.rightImage, c.rightRect);
    }
}

TEST(ZTButton, DisabledButtonIsHalfTransparentAndTheTitleColourDefaultsToBlack)
{
    ZTButton button;
    EXPECT_EQ(button.titleColor(), QColor(Qt::black));
    button.setEnabled(false);
    // The dimming is a graphics effect that exists just while the button is disabled; enabling it
    // again removes the effect instead of setting its opacity to 1.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    button.setEnabled(true);
    EXPECT_EQ(button.graphicsEffect(), nullptr);
    // Through the base class as well.
    static_cast<QWidget&>(button).setEnabled(false);
    // QWidget::setEnabled() is not virtual, so the call through the base reference bypasses any
    // version the button declares. The effect must therefore hang on something that both routes
    // reach, such as the change event.
    ASSERT_NE(button.graphicsEffect(), nullptr);
}

// exists() reports process-wide state. This test and the next need a process in which no earlier
// test has created the shared window, so their place before the timing test matters.
TEST(ZTToolTips, HidingBeforeAnyTipCreatesNothing)
{
    EXPECT_FALSE(ZTToolTips::exists());
    ZTToolTips::hiddenToolTips();
    ZTToolTips::cancelShowToolTips();
    EXPECT_FALSE(ZTToolTips::exists());
}

TEST(ZTToolTips, ButtonWithoutTipShowsNoneButStillHidesTheWindow)
{
    ZTButton plain;
    enter(&plain);
    EXPECT_FALSE(ZTToolTips::exists());

    ZTButton withTip;
    withTip.setToolTip(QStringLiteral("Pause <b>now</b>"));
    // The text is kept away from QWidget's own property, since otherwise Qt would open its
    // standard tip as well.
    EXPECT_TRUE(withTip.QWidget::toolTip().isEmpty()); // not the platform's
    enter(&withTip);
    ASSERT_TRUE(ZTToolTips::exists());
    ZTToolTips* tips = ZTToolTips::sharedTooltipsWindow();
    EXPECT_TRUE(tips->isWaiting());
    EXPECT_EQ(tips->pendingText(), QStringLiteral("Pause <b>now</b>"));
    // The leave goes to the button that has no tip, yet it cancels the wait begun by the other
    // one: hiding acts on the shared window, whoever asks.
    leave(&plain);
    EXPECT_FALSE(tips->isWaiting());
    EXPECT_TRUE(tips->isNeedCancelShow());
}

TEST(ZTToolTips, ShowAndHideTiming)
{
    ZTToolTips* tips = ZTToolTips::sharedTooltipsWindow();
    ZTToolTips::setToolTips(QStringLiteral("Stop recording"));

    // Hidden: a request waits 0.5 s; leaving within it shows nothing.
    ZTToolTips::showToolTips();
    EXPECT_TRUE(tips->isWaiting());
    // A remaining wait above the shorter delay shows that the longer one, for a hidden window, was
    // chosen.
    EXPECT_GT(tips->remainingWait(), ZTToolTips::kShowDelayWhileVisible);
    EXPECT_LE(tips->remainingWait(), ZTToolTips::kShowDelay);
    uidriver::spin(200);
    ZTToolTips::hiddenToolTips();
    // 200 + 500 ms is well past the half second, so a request that had survived the hide would
    // have shown by now.
    uidriver::spin(500);
    EXPECT_FALSE(tips->isShowing());

    // Two requests 0.1 s apart show once, 0.5 s after the second.
    QElapsedTimer clock;
    ZTToolTips::showToolTips();
    uidriver::spin(100);
    clock.start();
    ZTToolTips::showToolTips();
    ASSERT_TRUE(uidriver::waitUntil([tips] { return tips->isShowing(); }, 3000));
    // If the first request still counted, the tip would appear about 400 ms after the clock
    // started. The 10 ms are slack for timer rounding.
    EXPECT_GE(clock.elapsed(), ZTToolTips::kShowDelay - 10);
    EXPECT_EQ(tips->label()->text(), QStringLiteral("Stop recording"));
    // Plain text keeps markup in a tip, such as the bold tags used above, literal.
    EXPECT_EQ(tips->label()->textFormat(), Qt::PlainText);
    ASSERT_TRUE(uidriver::waitUntil([tips] { return tips->alpha() == 1.0; }, 3000));

    // Visible: the next request waits only 0.25 s, and hiding fades out.
    ZTToolTips::setToolTips(QStringLiteral("Pause"));
    ZTToolTips::showToolTips();
    EXPECT_LE(tips->remainingWait(), ZTToolTips::kShowDelayWhileVisible);
    // Hiding does two things here: the pending request is dropped at once, while the window that
    // is already up takes a moment to go.
    ZTToolTips::hiddenToolTips();
    EXPECT_FALSE(tips->isWaiting());
    EXPECT_TRUE(uidriver::waitUntil([tips] { return !tips->isShowing(); }, 3000));
    EXPECT_FALSE(tips->isVisible());
}

TEST(ZTToolTips, WindowStandsRightOfThePointerUnlessTheDisplayEndsThere)
{
    const QRectF left(0, 0, 1920, 1080);
    const QRectF right(1920, 0, 1920, 1080);
    const QSizeF label(80, 14);
    const QPointF margins(8, 5);
    // The window is the label, its margins twice, and 6 by 22 more: 102 by 46.
    struct Case {
        QPointF mouse;
        QRectF screen;
        double x;
    };
    // The tip starts 12 right of the pointer and moves left when it would cross the edge. From
    // 1806 it ends at 1818 + 102 = 1920 and just fits; from 1817 it would end at 1931, so it
    // starts at 1829 - 102 - 5 = 1722.
    for (const Case& c : {Case{{500, 300}, left, 512}, Case{{1817, 300}, left, 1829 - 107},
                          Case{{1806, 300}, left, 1818}, Case{{1900, 10}, left, 1912 - 107},
                          Case{{2000, 300}, right, 2012}, Case{{3800, 300}, right, 3812 - 107}}) {
        const QRectF frame = ZTToolTips::windowFrame(label, margins, c.mouse, c.screen);
        EXPECT_EQ(frame, QRectF(c.x, c.mouse.y(), 102, 46)) << c.mouse.x();
    }
}

TEST(HoverButton, SwapsImagesOnEnterAndLeaveAndKeepsItsImageWithoutAny)
{
    const ControlImage normal = ControlImage::named(QStringLiteral("gallery-folder"));
    const ControlImage hover = ControlImage::named(QStringLiteral("gallery-folder-hover"));
    // Null images would send the button down the path that the second half of this test covers, so
    // their presence is made certain first.
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(hover.isNull());
    HoverButton button(QRect(0, 0, 24, 24), normal, hover);
    EXPECT_EQ(button.currentImage(), normal);
    enter(&button);
    EXPECT_EQ(button.currentImage(), hover);
    leave(&button);
    EXPECT_EQ(button.currentImage(), normal);

    HoverButton bare(QRect(0, 0, 24, 24), ControlImage(), ControlImage());
    // With no images given, enter and leave must leave an icon set from outside alone instead of
    // replacing it with an empty one.
    bare.setIcon(normal.icon());
    enter(&bare);
    leave(&bare);
    EXPECT_TRUE(bare.currentImage().isNull());
    EXPECT_FALSE(bare.icon().isNull());
}
