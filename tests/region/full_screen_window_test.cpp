// The region overlay's state machine, driven through its pointer and key
// handlers (overlay-local points, y up): clicking, drawing, resizing,
// re-locking, cancelling, hovering, the size panel's controls and what
// reaches the delegate. The desktop tests drive the same through the X server.

#include "region/FullScreenWindow.h"

#include "region/RegionGeometry.h"
#include "region/RegionRecordFlow.h"
#include "region/RegionSelectBackView.h"
#include "region/RegionSizeView.h"
#include "region/RegionStepper.h"
#include "region/SelectRegionPanelView.h"
#include "shared/AppSettings.h"
#include "support/RectPrinting.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using RegionGeometry::Handle::Inside;
using RegionGeometry::Handle::Outside;
using RegionGeometry::Handle::RightBottom;

// Records what the window reports and does nothing else. It neither hides nor closes the window,
// so a test can go on driving it after OK or Cancel.
struct Delegate : FullScreenWindowDelegate {
    QList<QRectF> selected;
    int cancels = 0;
    void selectRegionWindow(FullScreenWindow*, const QRectF& rect) override { selected.append(rect); }
    void didCancelSelectRegion(FullScreenWindow*) override { ++cancels; }
};

class FullScreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override { window.setRegionDelegate(&delegate); }

    // Press and release at one point with no drag between, which the window treats differently
    // from a drawn rectangle.
    void click(QPointF p)
    {
        window.mouseDown(p);
        window.mouseUp(p);
    }
    // Goes through the midpoint first, so the window sees more than one drag step, and releases
    // exactly where the last step ended.
    void drag(QPointF from, QPointF to)
    {
        window.mouseDown(from);
        window.mouseDragged((from + to) / 2);
        window.mouseDragged(to);
        window.mouseUp(to);
    }

    // Declared before the window, so it is destroyed after it and the window's pointer to it stays
    // valid for the window's whole life.
    Delegate delegate;
    FullScreenWindow window{QRectF(0, 0, 1920, 1080)};
};

} // namespace

TEST_F(FullScreenWindowTest, StartsEmptyAndAClickLocksTheMinimumAtTheClick)
{
    // The zero rectangle stands for "no selection" throughout these tests.
    EXPECT_EQ(window.selection(), QRectF());
    EXPECT_FALSE(window.isRegionLocked());
    EXPECT_TRUE(window.regionPanelView()->isHidden());
    EXPECT_TRUE(window.backView()->drawsRegionBorder());
    EXPECT_FALSE(window.backView()->drawsResizeButton());

    click({500, 600});
    // The click becomes the top-left corner of the 336x184 minimum. With y up, the origin is the
    // bottom edge: 600 - 184 = 416.
    EXPECT_EQ(window.selection(), QRectF(500, 416, 336, 184));
    EXPECT_TRUE(window.isRegionLocked());
    EXPECT_TRUE(window.backView()->drawsResizeButton());
    EXPECT_EQ(window.mouseDownLocation(), 0);
    SelectRegionPanelView* panel = window.regionPanelView();
    EXPECT_FALSE(panel->isHidden());
    // Computed from the panel's actual size, so the check does not depend on the style or fonts
    // that decide that size.
    const QPointF expected = RegionGeometry::regionPanelOrigin(window.selection(), QSizeF(panel->size()));
    EXPECT_EQ(panel->frameInParent().topLeft(), expected);
    EXPECT_EQ(panel->widthField()->text(), QStringLiteral("336"));
    EXPECT_EQ(panel->heightField()->text(), QStringLiteral("184"));
    // The text counts y downwards from the top of the display: 1080 - 600 = 480.
    EXPECT_EQ(panel->sizeList()->placeholderText(), QStringLiteral("500:480 336x184")) << "from the top-left corner";
    // The bubble starts 40 points left of the selection (500 - 40) and 5 above its top edge (600 +
    // 5).
    EXPECT_EQ(window.backView()->sizeView()->frameInParent(), QRectF(460, 605, 130, 37));
}

TEST_F(FullScreenWindowTest, DrawingIsUnlockedUntilTheRelease)
{
    window.mouseDown({100, 900});
    window.mouseDragged({500, 700});
    EXPECT_FALSE(window.isRegionLocked());
    EXPECT_FALSE(window.backView()->drawsResizeButton());
    // Drawn downwards, so the origin takes the pointer's y: 700, with a height of 900 - 700 = 200.
    EXPECT_EQ(window.selection(), QRectF(100, 700, 400, 200)) << "nothing is clipped or grown while drawing";
    window.mouseUp({500, 700});
    EXPECT_TRUE(window.isRegionLocked());
    EXPECT_EQ(window.selection(), QRectF(100, 700, 400, 200));

    // Small and odd: grown to the minimum with the top edge kept, then evened.
    drag({1000, 301}, {1301, 200});
    // The drag covers 301x101 with its top at 301. Growing to 336x184 downwards from that edge
    // puts the bottom at 301 - 184 = 117.
    EXPECT_EQ(window.selection(), QRectF(1000, 117, 336, 184));
}

TEST_F(FullScreenWindowTest, LockedSelectionResizesByAHandleAndMovesInside)
{
    window.setLastSelectRegion(QRectF(400, 300, 400, 200));
    // Within 4 points of the bottom-right corner, inside: a resize, not a move.
    window.mouseDown({797, 303});
    // The corner is at (800, 300), so the press is 3 points away on both axes. The handle must win
    // over the inside, or this would start a move.
    EXPECT_EQ(window.mouseDownLocation(), RightBottom);
    window.mouseDragged({1001, 250});
    // The corner goes to the pointer itself and keeps no offset from the press: the width is 1001
    // - 400 = 601. The top stays at 500, so the height is 500 - 250. An odd width is allowed until
    // the release.
    EXPECT_EQ(window.selection(), QRectF(400, 250, 601, 250));
    window.mouseUp({1001, 250});
    // The release rounds the odd 601 up to 602; 250 is even already and stays.
    EXPECT_EQ(window.selection(), QRectF(400, 250, 602, 250));
    EXPECT_TRUE(window.isRegionLocked());

    window.mouseDown({600, 400});
    EXPECT_EQ(window.mouseDownLocation(), Inside);
    window.mouseDragged({550, 450});
    // The pointer moved by (-50, 50) since the press, and the origin goes from (400, 250) to (350,
    // 300) with the size untouched.
    EXPECT_EQ(window.selection(), QRectF(350, 300, 602, 250));
    window.mouseDragged({-500, 450}); // past the left edge: pinned at 0
    // Measured from the press the pointer has gone 1100 to the left, which would put x at 400 -
    // 1100 = -700. The move stops at 0 and the size is kept, not cut.
    EXPECT_EQ(window.selection(), QRectF(0, 300, 602, 250));
    window.mouseUp({-500, 450});
    EXPECT_EQ(window.selection(), QRectF(0, 300, 602, 250));
}

TEST_F(FullScreenWindowTest, APressOutsideDrawsAnewOrReLocksTheSameRectangle)
{
    window.setLastSelectRegion(QRectF(400, 300, 401, 200));
    window.mouseDown({100, 100});
    EXPECT_EQ(window.mouseDownLocation(), Outside);
    // The press alone unlocks, because a new drawing may follow. Without a drag the release locks
    // the old rectangle again.
    EXPECT_FALSE(window.isRegionLocked());
    window.mouseUp({100, 100});
    EXPECT_TRUE(window.isRegionLocked());
    EXPECT_EQ(window.selection(), QRectF(400, 300, 402, 200)) << "re-locked, normalised";

    // Starts outside the locked rectangle, so it draws a new one from corner to corner: 500 wide
    // and 700 high.
    drag({100, 100}, {600, 800});
    EXPECT_EQ(window.selection(), QRectF(100, 100, 500, 700));
}

// Escape cancels at once, with a selection too (the tips promise it); the
// pointer is then ignored, so a click while the overlay goes selects nothing.
TEST_F(FullScreenWindowTest, EscapeCancelsAtOnceAndThePointerIsIgnoredAfterwards)
{
    click({500, 600});
    ASSERT_TRUE(window.isRegionLocked());
    EXPECT_TRUE(window.keyDown(Qt::Key_Escape));
    EXPECT_TRUE(window.regionPanelView()->isHidden());
    EXPECT_EQ(delegate.cancels, 1);
    // Taken after the cancel, so the test only demands that later input changes nothing, whatever
    // Escape left selected.
    const QRectF before = window.selection();
    click({100, 100});
    // A right click would otherwise clear the selection or cancel a second time; the count staying
    // at 1 rules out a second report.
    window.rightMouseDown({100, 100});
    EXPECT_EQ(window.selection(), before) << "no new selection after the cancel";
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_FALSE(window.keyDown(Qt::Key_Return)) << "no key confirms";
    EXPECT_TRUE(delegate.selected.isEmpty());
}

TEST_F(FullScreenWindowTest, RightClickClearsThenCancels)
{
    click({500, 600});
    // Two stages: with a selection the right click only clears it and tells the delegate nothing.
    // With none left, the next one cancels.
    window.rightMouseDown({10, 10});
    EXPECT_EQ(window.selection(), QRectF());
    EXPECT_FALSE(window.isRegionLocked());
    EXPECT_EQ(delegate.cancels, 0);
    window.rightMouseDown({10, 10});
    EXPECT_EQ(delegate.cancels, 1);
}

TEST_F(FullScreenWindowTest, InitialRectangleIsTakenExactlyOrIgnored)
{
    // A rectangle without width is no selection, so the window stays empty and unlocked.
    window.setLastSelectRegion(QRectF(100, 100, 0, 300));
    EXPECT_EQ(window.selection(), QRectF());
    EXPECT_FALSE(window.isRegionLocked());
    // Below the minimum, odd, under the bottom edge and past the right one (1800 + 301 = 2101). It
    // is still taken as it is and locked at once.
    window.setLastSelectRegion(QRectF(1800, -5, 301, 99));
    EXPECT_EQ(window.selection(), QRectF(1800, -5, 301, 99)) << "no minimum, no clipping";
    EXPECT_TRUE(window.isRegionLocked());
    EXPECT_TRUE(window.backView()->drawsResizeButton());
}

TEST_F(FullScreenWindowTest, SteppersSetTheRectangleUnchangedAndOkReportsItRecordable)
{
    window.setLastSelectRegion(QRectF(100, 400, 336, 184));
    SelectRegionPanelView* panel = window.regionPanelView();
    panel->heightStepper()->stepUp();
    // One step makes the height 185. The top edge stays at 400 + 184 = 584, so the bottom moves
    // down to 399.
    EXPECT_EQ(window.selection(), QRectF(100, 399, 336, 185));
    EXPECT_TRUE(window.isRegionLocked());
    panel->widthStepper()->stepDown(); // at the minimum already
    EXPECT_EQ(window.selection(), QRectF(100, 399, 336, 185));
    panel->widthStepper()->stepUp();
    EXPECT_EQ(window.selection(), QRectF(100, 399, 337, 185));

    panel->okButton()->click();
    // Stops the test if nothing was reported, since at(0) on an empty list is not allowed.
    ASSERT_EQ(delegate.selected.size(), 1);
    // OK rounds odd sizes down, 337 to 336 and 185 to 184, while a mouse release rounds them up.
    // Keeping the top at 584 brings y back to 400.
    EXPECT_EQ(delegate.selected.at(0), QRectF(100, 400, 336, 184)) << "even sizes, top edge kept";
}

TEST_F(FullScreenWindowTest, TypedSizesStayWithinTheSteppersRange)
{
    window.setLastSelectRegion(QRectF(100, 400, 400, 300));
    SelectRegionPanelView* panel = window.regionPanelView();
    struct Case {
        QLineEdit* field;
        const char* typed;
        QRectF expected;
    };
    // The cases run in order on one window, each starting from the result before it, so the rows
    // must not be reordered. That is why the height rows are 1920 wide. The last height is capped
    // at 1080 and hangs from the top edge: 700 - 1080 = -380, so the bottom may leave the display.
    const Case cases[] = {
        {panel->widthField(), "640", QRectF(100, 400, 640, 300)},
        {panel->widthField(), "12", QRectF(100, 400, 336, 300)},     // below the minimum
        {panel->widthField(), "5000", QRectF(100, 400, 1920, 300)},  // wider than the display
        {panel->heightField(), "100", QRectF(100, 516, 1920, 184)},  // top edge kept at 700
        {panel->heightField(), "9999", QRectF(100, -380, 1920, 1080)},
    };
    for (const Case& c : cases) {
        c.field->setText(QString::fromLatin1(c.typed));
        // setText() does not emit this signal; Qt sends it on Return or when the field loses
        // focus, so the test emits it itself.
        emit c.field->editingFinished();
        EXPECT_EQ(window.selection(), c.expected) << c.typed;
    }
}

TEST_F(FullScreenWindowTest, PresetsOnASmallDisplay)
{
    FullScreenWindow small(QRectF(0, 0, 1440, 900));
    small.setLastSelectRegion(QRectF(500, 300, 336, 184));
    SelectRegionPanelView* panel = small.regionPanelView();
    const QStringList labels = AppSettings::getStandardRegions();
    ASSERT_EQ(panel->sizeList()->count(), labels.size());
    panel->comboBoxSelectionDidChange(labels.indexOf(QStringLiteral("720P 1280x720 (16:9)")));
    // Starting from x 500, a width of 1280 would end at 1780, past the 1440 of this display. The
    // preset does not stay where the selection was but lands at the origin.
    EXPECT_EQ(small.selection(), QRectF(0, 0, 1280, 720));
    panel->comboBoxSelectionDidChange(labels.indexOf(QStringLiteral("1080P 1920x1080 (16:9)")));
    // 1920x1080 exceeds the display both ways and is cut to all of it, which gives up the 16:9
    // shape.
    EXPECT_EQ(small.selection(), QRectF(0, 0, 1440, 900));
    // -1 is the combo box's index for no choice; it must not be used to look up a label.
    panel->comboBoxSelectionDidChange(-1);
    EXPECT_EQ(small.selection(), QRectF(0, 0, 1440, 900));
    EXPECT_EQ(panel->sizeList()->currentIndex(), -1) << "the list shows the selection, not the preset";
    // The steppers' limits come from this window's display, not from a fixed size.
    EXPECT_EQ(panel->widthStepper()->maximum(), 1440);
    EXPECT_EQ(panel->heightStepper()->maximum(), 900);
}

TEST_F(FullScreenWindowTest, PanelShowsTruncatedNumbers)
{
    window.setLastSelectRegion(QRectF(10.6, 20.4, 401.9, 302.2));
    SelectRegionPanelView* panel = window.regionPanelView();
    // Cut, not rounded: 401.9 shows as 401.
    EXPECT_EQ(panel->widthField()->text(), QStringLiteral("401"));
    EXPECT_EQ(panel->heightField()->text(), QStringLiteral("302"));
    // The distance from the top is worked out before cutting: 1080 - 20.4 - 302.2 = 757.4, shown
    // as 757.
    EXPECT_EQ(panel->sizeList()->placeholderText(), QStringLiteral("10:757 401x302"));
    EXPECT_EQ(panel->widthStepper()->value(), 401);
    // Over the selection when it reaches the bottom; at least 5 from the left.
    EXPECT_EQ(panel->frameInParent().topLeft(), QPointF(5, 5));
}

TEST_F(FullScreenWindowTest, CancelAndOkWithoutADelegateChangeNothing)
{
    window.setRegionDelegate(nullptr);
    window.setLastSelectRegion(QRectF(100, 100, 640, 360));
    window.regionPanelView()->okButton()->click();
    // OK only reports the rectangle. With nobody listening, the panel stays up and the selection
    // stays as it was.
    EXPECT_FALSE(window.regionPanelView()->isHidden());
    window.regionPanelView()->cancelButton()->click();
    EXPECT_TRUE(window.regionPanelView()->isHidden()) << "Cancel hides the panel before it tells anyone";
    EXPECT_EQ(window.selection(), QRectF(100, 100, 640, 360));
    window.keyDown(Qt::Key_Escape);
    window.keyDown(Qt::Key_Escape);
    EXPECT_EQ(delegate.cancels, 0);

    window.setRegionDelegate(&delegate);
    // click() works on a hidden button; only a disabled one ignores it. The cancel is reported
    // even after the two Escapes.
    window.regionPanelView()->cancelButton()->click();
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_TRUE(window.regionPanelView()->isHidden());
}

TEST_F(FullScreenWindowTest, HoverSnapsOnlyAfterTheFirstUseAndWhileUnlocked)
{
    platform::WindowDescription editor;
    editor.ownerName = QStringLiteral("Editor");
    editor.bounds = QRectF(300, 200, 800, 600);
    platform::WindowDescription dock;
    dock.ownerName = QStringLiteral("Dock");
    dock.bounds = QRectF(0, 0, 1920, 1080);
    // The Dock covers the whole display and comes first in the list, so the Editor can only be
    // found if the Dock is skipped.
    window.setWindowInfos({dock, editor});

    // Needs settings in which the overlay has not been used yet, or the first move would snap
    // already.
    ASSERT_TRUE(AppSettings::isFirstUseToRecord());
    window.mouseMoved({500, 500});
    EXPECT_EQ(window.selection(), QRectF()) << "no snapping while the overlay is new to the user";

    AppSettings::setIsFirstUseToRecord(false);
    window.mouseMoved({500, 500});
    EXPECT_EQ(window.selection(), QRectF(300, 200, 800, 600));
    EXPECT_FALSE(window.isRegionLocked());
    EXPECT_FALSE(window.backView()->drawsResizeButton());
    window.mouseMoved({50, 50}); // only the Dock there
    // Finding no window keeps the last snapped rectangle instead of clearing it.
    EXPECT_EQ(window.selection(), QRectF(300, 200, 800, 600));

    click({500, 500});
    // With a snapped rectangle under the pointer, the click locks that one and does not place the
    // minimum at the click.
    EXPECT_EQ(window.selection(), QRectF(300, 200, 800, 600));
    EXPECT_TRUE(window.isRegionLocked());
    window.setWindowInfos({});
    window.rightMouseDown({500, 500}); // clears the locked selection
    window.mouseMoved({500, 500});
    EXPECT_EQ(window.selection(), QRectF()) << "no list, no snapping";
}

TEST_F(FullScreenWindowTest, OrderOutClearsAndEndsTheFirstUse)
{
    ASSERT_TRUE(AppSettings::isFirstUseToRecord());
    window.setLastSelectRegion(QRectF(100, 100, 640, 360));
    // Shown first, so that being invisible afterwards is the work of orderOut().
    window.show();
    window.orderOut();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.selection(), QRectF());
    EXPECT_TRUE(window.regionPanelView()->isHidden());
    // Written to the settings, so hovering can snap the next time the overlay opens.
    EXPECT_FALSE(AppSettings::isFirstUseToRecord());
}

TEST_F(FullScreenWindowTest, BubbleFollowsTheSelection)
{
    RegionSizeView* bubble = window.backView()->sizeView();
    window.setLastSelectRegion(QRectF(10, 100, 400, 300));
    // 40 left of the selection would be 10 - 40 = -30, so x stops at 0. The top edge is 400, which
    // puts the bubble at 405.
    EXPECT_EQ(bubble->frameInParent(), QRectF(0, 405, 130, 37));
    // The widget's own geometry counts y downwards. The bubble's upper edge is 405 + 37 = 442 with
    // y up, so its top is 1080 - 442 = 638.
    EXPECT_EQ(bubble->geometry(), QRect(0, 1080 - 442, 130, 37));
    EXPECT_TRUE(bubble->showsArrow());
    window.setLastSelectRegion(QRectF(500, 100, 400, 975));
    // The selection's top is at 1075, so the bubble would reach 1075 + 5 + 37 = 1117, above the
    // display. It is held at 1080 - 37 = 1043 and drops its arrow.
    EXPECT_EQ(bubble->frameInParent(), QRectF(460, 1043, 130, 37));
    EXPECT_EQ(bubble->geometry().top(), 0);
    EXPECT_FALSE(bubble->showsArrow());
}

TEST(RegionRecordFlow, OverlayWithHandlersAnswersThroughThem)
{
    const ScreenInfo display(QStringLiteral("Test"), QRectF(0, 0, 1280, 1024), 4242, 1.0);
    QList<QRectF> selected;
    int cancels = 0;
    // Shown much later: the test drives it before that.
    FullScreenWindow* overlay = RegionRecordFlow::openOverlay(
        display, QRectF(100, 100, 401, 300), [&](FullScreenWindow*, const QRectF& rect) { selected.append(rect); },
        [&](FullScreenWindow*) { ++cancels; }, 600000);
    EXPECT_EQ(overlay->contentRect(), QRectF(0, 0, 1280, 1024)) << "an unknown display keeps the given frame";
    EXPECT_EQ(overlay->selection(), QRectF(100, 100, 401, 300));
    overlay->regionPanelView()->okButton()->click();
    // The width 401 becomes 400, as OK in the panel rounds down; the list holds one entry, so the
    // handler ran once.
    EXPECT_EQ(selected, (QList<QRectF>{QRectF(100, 100, 400, 300)}));
    // OK has not closed the overlay by itself: it still takes keys and reports a cancel through
    // the other handler.
    overlay->keyDown(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // The caller destroys the overlay here, while the lists and counters its handlers capture by
    // reference still exist.
    delete overlay;
}
