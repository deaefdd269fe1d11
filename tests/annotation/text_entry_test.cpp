// Text entry: where the text window opens, how it grows with its text, when
// a press keeps it, commits its text or drops it, and what undo, erase-all,
// the colour and the font do to it.

#include "annotation/ZTTextView.h"
#include "annotation/ZTTextWindow.h"

#include "annotation/support/EditorFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

using annotationtest::EditorFixture;

namespace {

// Keeps the reported windows in order and with repeats, so a test can tell a second report of the
// same window from no report.
struct RecordingDelegate : ZTGraffitManagerDelegate {
    QList<ZTTextWindow*> windows;
    void graffitManager(ZTGraffitManager*, ZTTextWindow* window) override { windows.append(window); }
};

// A press of the text tool with the pointer at a screen point.
void pressAt(EditorFixture& f, double x, double y)
{
    // The same point goes to the fixture's pointer and into the event, so the two agree whichever
    // of them the manager reads.
    f.pointer = QPointF(x, y);
    f.manager.mouseDown(annotationtest::event(GraffitMouseEvent::LeftMouseDown, x, y));
}

// An editor with the text tool already chosen. The delegate is set before a test can press, so the
// first window opened is reported too.
struct TextFixture : EditorFixture {
    RecordingDelegate delegate;
    TextFixture()
    {
        manager.setDelegate(&delegate);
        manager.updateGraffitID(QStringLiteral("text"));
    }
};

} // namespace

TEST(AnnotationText, TheWindowOpensAtThePointerInsideTheRegion)
{
    // The y axis points up, so a frame's y is its bottom edge. A pointer at y 100 gives 100 - 13 =
    // 87 for a height of 26. At x 300 the right edge would reach 520, beyond 400, so x becomes 400
    // - 220 = 180.
    const QSizeF size(220, 26);
    const QRectF region(0, 0, 400, 300);
    struct Case {
        QPointF pointer;
        QRectF region;
        QRectF frame;
        const char* why;
    };
    // When the window is larger than the region, the right and top edges win: in a region 100 wide
    // x becomes 100 - 220 = -120 and is not pushed back to 0, and in one 20 high y becomes 20 - 26
    // = -6.
    const Case cases[] = {
        {{50, 100}, region, {50, 87, 220, 26}, "left edge at the pointer, centred on it"},
        {{300, 100}, region, {180, 87, 220, 26}, "right edge on the region's right edge"},
        {{50, 5}, region, {50, 0, 220, 26}, "bottom edge on the region's bottom"},
        {{50, 295}, region, {50, 274, 220, 26}, "top edge on the region's top"},
        {{50, 100}, {0, 0, 100, 300}, {-120, 87, 220, 26}, "a narrow region leaves the left edge outside"},
        {{50, 10}, {0, 0, 400, 20}, {50, -6, 220, 26}, "the top wins over the bottom"},
        {{1050, 600}, {1000, 500, 400, 300}, {1050, 587, 220, 26}, "a region away from the origin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZTGraffitManager::textWindowFrame(size, c.pointer, c.region), c.frame) << c.why;
}

TEST(AnnotationText, AFontTallerThanTheWindowMakesItTallerUpwards)
{
    auto window = ZTTextWindow::loadFromNib();
    ASSERT_NE(window, nullptr);
    // At scale 1 points and pixels have the same size, so only the y axis turns over between the
    // frame and the desktop geometry, and the expected numbers do not depend on the machine's
    // screen.
    window->setCoordinateSpace(platform::CoordinateSpace{QRect(0, 0, 1000, 800), 1.0});
    window->setFrame(QRectF(10, 10, 200, 30), false);
    window->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    EXPECT_EQ(window->frame(), QRectF(10, 10, 200, 30));
    // The bottom edge stays at 10 while the height goes from 30 to 96, so the top edge rises from
    // 40 to 106. Growth by text works the other way round and keeps the top edge.
    window->setFont(QFont(QStringLiteral("DejaVu Sans"), 96));
    EXPECT_EQ(window->frame(), QRectF(10, 10, 200, 96));
    EXPECT_EQ(window->textFont().pointSize(), 96);
    // On the desktop: top-left pixels of a 800-pixel-high primary display.
    EXPECT_EQ(window->geometry(), QRect(10, 800 - 10 - 96, 200, 96));

    window->setFont(QFont());
    EXPECT_EQ(window->textFont(), QApplication::font());
    window->setColor(QColor());
    EXPECT_EQ(window->textColor(), QColor(Qt::black));
}

TEST(AnnotationText, TheWindowGrowsDownwardsWithItsText)
{
    auto window = ZTTextWindow::loadFromNib();
    window->setCoordinateSpace(platform::CoordinateSpace{QRect(0, 0, 1000, 800), 1.0});
    window->setFrame(QRectF(10, 100, 200, 30), false);
    // The top edge is at 100 + 30 = 130 and has to stay there, so y follows the height: 130 - 44 =
    // 86, then 130 - 20 = 110 when the text shrinks.
    window->textDidChange(44);
    EXPECT_EQ(window->frame(), QRectF(10, 86, 200, 44));
    window->textDidChange(20);
    EXPECT_EQ(window->frame(), QRectF(10, 110, 200, 20));

    // Typed lines: the top edge stays where it is.
    window->setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    window->setText(QStringLiteral("one"));
    const QRectF oneLine = window->frame();
    window->setText(QStringLiteral("one\ntwo\nthree"));
    const QRectF threeLines = window->frame();
    // Line heights depend on the font's metrics, so only a ratio is checked here, while the top
    // edge must still be exactly 130.
    EXPECT_GT(threeLines.height(), oneLine.height() * 2);
    EXPECT_DOUBLE_EQ(threeLines.y() + threeLines.height(), 130);
    EXPECT_EQ(threeLines.width(), 200);

    // Growth stops at the region's bottom.
    window->setMaxSize(QSizeF(200, 40));
    window->setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    EXPECT_EQ(window->frame(), QRectF(10, 90, 200, 40));
}

TEST(AnnotationText, PressesCountOnTheWindowWithinSixPoints)
{
    auto window = ZTTextWindow::loadFromNib();
    window->setCoordinateSpace(platform::CoordinateSpace{QRect(0, 0, 1000, 800), 1.0});
    window->setFrame(QRectF(100, 100, 200, 30), false);
    // The margin is closed on the left and open on the right: 100 - 6 = 94 still counts, but 300 +
    // 6 = 306 no longer does.
    EXPECT_TRUE(window->isClickOn({94, 110}));
    EXPECT_FALSE(window->isClickOn({93, 110}));
    EXPECT_TRUE(window->isClickOn({305.9, 135.9}));
    EXPECT_FALSE(window->isClickOn({306, 110}));
    EXPECT_FALSE(window->isClickOn({150, 93.9}));
}

TEST(AnnotationText, EndingTheEditingMakesTheTextReadOnly)
{
    auto window = ZTTextWindow::loadFromNib();
    EXPECT_TRUE(window->isEditing());
    window->endEditing();
    EXPECT_FALSE(window->isEditing());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The key goes straight to the text view and is handled before sendEvent returns, so the text
    // stays empty because the view is read-only, not because the focus or some time was lacking.
    QApplication::sendEvent(window->textView(), &key);
    EXPECT_TRUE(window->text().isEmpty());
}

TEST(AnnotationText, APressOpensAWindowWithTheCurrentStyle)
{
    TextFixture f;
    f.manager.setCurColor(QColor(Qt::green));
    f.manager.setCurFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    pressAt(f, 100, 650);
    ZTTextWindow* window = f.manager.focus();
    ASSERT_NE(window, nullptr);
    // An open window takes a place among the entities before it has any text, which is why an
    // empty one has to be taken out again later.
    EXPECT_EQ(f.manager.entityCount(), 1);
    EXPECT_EQ(f.manager.textWindowAt(0), window);
    EXPECT_EQ(f.manager.EditorRequest_getAllGraffitRect().size(), 0); // the open window is not drawn
    EXPECT_EQ(f.delegate.windows, QList<ZTTextWindow*>{window});
    EXPECT_TRUE(f.manager.isTexting());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->textColor(), QColor(Qt::green));
    EXPECT_EQ(window->textFont().pointSize(), 24);
    const QRectF frame = window->frame();
    EXPECT_EQ(frame, ZTGraffitManager::textWindowFrame(frame.size(), {100, 650}, f.manager.regionRect()));
    // The room right of and below the window's top-left corner in the region.
    EXPECT_EQ(window->maxSize(), QSizeF(350 - 100, frame.y() + frame.height() - 540));

    // Within 6 points of it: the window stays, the panel hears of it again.
    pressAt(f, frame.x() - 6, frame.y());
    EXPECT_EQ(f.manager.focus(), window);
    EXPECT_EQ(f.delegate.windows.size(), 2);
    EXPECT_EQ(f.manager.entityCount(), 1);
}

TEST(AnnotationText, APressElsewhereCommitsTheTextAndOpensNothing)
{
    TextFixture f;
    pressAt(f, 100, 650);
    // Committing may delete the window, so a QPointer holds it and turns null instead of dangling.
    // The frame and font are copied before the press because they may be unreadable afterwards.
    QPointer<ZTTextWindow> window = f.manager.focus();
    window->setText(QStringLiteral("abc"));
    const QRectF frame = window->frame();
    const QFont font = window->textFont();

    pressAt(f, 300, 560);
    EXPECT_EQ(f.manager.focus(), nullptr);
    EXPECT_FALSE(f.manager.isTexting());
    ASSERT_EQ(f.manager.entityCount(), 1);
    EXPECT_EQ(f.manager.textWindowAt(0), nullptr);
    const auto text = std::dynamic_pointer_cast<ZTTextView>(f.manager.entityAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->viewId(), QStringLiteral("text"));
    EXPECT_EQ(text->text(), QStringLiteral("abc"));
    EXPECT_EQ(text->frame(), frame);
    // This test sets no colour, so the entity must carry the red that is current without one.
    EXPECT_EQ(text->color(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(text->font(), font);
    EXPECT_TRUE(window.isNull() || !window->isVisible());

    // On an empty list value(0) gives an invalid QVariant and then an empty map, so a missing
    // entry shows as a failed comparison and not as a crash.
    const QVariantMap snapshot = f.manager.EditorRequest_getAllGraffitRect().value(0).toMap();
    EXPECT_EQ(snapshot.value("EntityIDName").toString(), QStringLiteral("text"));
    EXPECT_EQ(snapshot.value("EntityText").toString(), QStringLiteral("abc"));

    // The next press opens a new window.
    pressAt(f, 200, 600);
    EXPECT_NE(f.manager.focus(), nullptr);
    // The committed text and the newly opened window count one each.
    EXPECT_EQ(f.manager.entityCount(), 2);
}

TEST(AnnotationText, AnEmptyWindowIsDroppedWithoutAnEntity)
{
    TextFixture f;
    pressAt(f, 100, 650);
    QPointer<ZTTextWindow> window = f.manager.focus();
    pressAt(f, 300, 560);
    // The open window counted as one entity, so dropping it must bring the count back to 0.
    EXPECT_EQ(f.manager.entityCount(), 0);
    EXPECT_EQ(f.manager.focus(), nullptr);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST(AnnotationText, TheColourReachesTheOpenWindowAndTheFontTheNextOne)
{
    TextFixture f;
    f.manager.setCurFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    pressAt(f, 100, 650);
    ZTTextWindow* window = f.manager.focus();
    f.manager.setCurColor(QColor(Qt::blue));
    EXPECT_EQ(window->textColor(), QColor(Qt::blue));
    f.manager.setCurFont(QFont(QStringLiteral("DejaVu Sans"), 36));
    EXPECT_EQ(window->textFont().pointSize(), 14);
    window->setText(QStringLiteral("x"));
    // Getting a new window takes two presses: the first only commits "x", the second opens a
    // window with the font current by then.
    pressAt(f, 300, 560);
    pressAt(f, 100, 600);
    EXPECT_EQ(f.manager.focus()->textFont().pointSize(), 36);
}

TEST(AnnotationText, TheSideMarginsCountAsTheWindowButNothingBelow)
{
    TextFixture f;
    EXPECT_FALSE(f.manager.isMouseInTextingView({100, 650}));
    pressAt(f, 100, 650);
    const QRectF frame = f.manager.focus()->frame();
    // This margin is 20 points at the sides, wider than the six within which a press keeps the
    // window: x - 20 counts and x - 21 does not. One point below the frame is already outside.
    EXPECT_TRUE(f.manager.isMouseInTextingView({frame.x() - 20, frame.y() + 1}));
    EXPECT_FALSE(f.manager.isMouseInTextingView({frame.x() - 21, frame.y() + 1}));
    EXPECT_TRUE(f.manager.isMouseInTextingView({frame.x() + frame.width() + 19, frame.y()}));
    EXPECT_FALSE(f.manager.isMouseInTextingView({frame.x() + 10, frame.y() - 1}));
}

TEST(AnnotationText, UndoAndEraseTakeTheWindowOffTheScreen)
{
    TextFixture f;
    pressAt(f, 100, 650);
    QPointer<ZTTextWindow> window = f.manager.focus();
    window->setText(QStringLiteral("gone"));
    f.manager.cancel();
    EXPECT_EQ(f.manager.entityCount(), 0);
    EXPECT_EQ(f.manager.focus(), nullptr);
    EXPECT_TRUE(window.isNull() || !window->isVisible());

    // Undo after a commit removes the text entity.
    pressAt(f, 100, 650);
    f.manager.focus()->setText(QStringLiteral("kept"));
    pressAt(f, 300, 560);
    f.manager.updateGraffitID(QStringLiteral("square"));
    f.stroke({{10, 10}, {50, 50}});
    ASSERT_EQ(f.manager.entityCount(), 2);
    // The text and the square are one entity each, so it takes two undos to empty the list.
    f.manager.cancel();
    f.manager.cancel();
    EXPECT_EQ(f.manager.entityCount(), 0);

    // The square tool is still current here, and a press with it would not open a text window.
    f.manager.updateGraffitID(QStringLiteral("text"));
    pressAt(f, 100, 650);
    window = f.manager.focus();
    f.manager.eraser();
    EXPECT_EQ(f.manager.entityCount(), 0);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST(AnnotationText, TheEndOfEditingCommitsNothing)
{
    TextFixture f;
    pressAt(f, 100, 650);
    ZTTextWindow* window = f.manager.focus();
    window->setText(QStringLiteral("typed"));
    f.manager.setEditEnable(false);
    // The window is read through a plain pointer, so this check relies on it outliving the end of
    // the editing.
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(f.manager.focus(), nullptr);
    f.manager.clear();
    EXPECT_EQ(f.manager.entityCount(), 0);
    EXPECT_EQ(f.manager.EditorRequest_getAllGraffitRect().size(), 0);
}

TEST(AnnotationText, ReleasesAreIgnoredWithTheTextTool)
{
    TextFixture f;
    pressAt(f, 100, 650);
    // The other presses in these tests send no release, so this is where a whole click is shown to
    // leave the new window open.
    f.manager.mouseUp(annotationtest::event(GraffitMouseEvent::LeftMouseUp, 100, 650));
    EXPECT_NE(f.manager.focus(), nullptr);
    EXPECT_EQ(f.manager.entityCount(), 1);
}
