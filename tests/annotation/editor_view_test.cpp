// The drawing view fed by the manager: a press makes an entity of the tool,
// drags add points, a release ends the stroke and drops a stroke that never
// moved; undo and erase-all; events in screen points land where the view is;
// and the snapshots the drawing reads.

#include "annotation/EntitySnapshot.h"
#include "annotation/ZTBasicCustomView.h"
#include "annotation/ZTTextView.h"

#include "annotation/support/EditorFixture.h"

#include <QApplication>
#include <QCursor>
#include <gtest/gtest.h>

using annotationtest::EditorFixture;
using annotationtest::event;

TEST(AnnotationEditor, AStrokeBecomesOneEntityWithTheStyleOfTheMoment)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("square"));
    // A width other than the square's default of 3 shows that the manager's setting reaches the
    // new entity.
    f.manager.setLineWidth(9);
    f.manager.setCurColor(QColor(Qt::blue));
    f.stroke({{10, 10}, {60, 30}, {110, 60}});

    ASSERT_EQ(f.manager.entityCount(), 1);
    const auto entity = f.manager.entityAt(0);
    EXPECT_EQ(entity->viewId(), QStringLiteral("square"));
    EXPECT_EQ(entity->lineWidth(), 9);
    EXPECT_EQ(entity->color(), QColor(Qt::blue));
    EXPECT_EQ(entity->dragPoints().size(), 3); // the first drag is at the press: no point of its own
    // The bounds span the points: x from 10 to 110 and y from 10 to 60 give 100 by 50.
    EXPECT_EQ(entity->vctualRect(), QRectF(10, 10, 100, 50));
    EXPECT_TRUE(entity->isDrawDone());
    // The current entity is static and so shared by all views. The release must clear it, or a
    // later stroke, even in another test, could find the old one.
    EXPECT_EQ(ZTEditorView::currentEntity(), nullptr);
}

// The pointer's first move is reported some way from where the button went
// down (a grab hands on moves as they come): the shape starts at the press.
TEST(AnnotationEditor, AStrokeStartsWhereTheButtonWentDown)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("square"));
    // The steps are sent one by one because the stroke helper first drags at the press position,
    // which would hide the case tested here.
    f.down(10, 10);
    f.dragTo(40, 30);
    f.dragTo(110, 60);
    f.up(110, 60);
    ASSERT_EQ(f.manager.entityCount(), 1);
    const auto entity = f.manager.entityAt(0);
    ASSERT_EQ(entity->dragPoints().size(), 3);
    // If the first drag were taken as the start, point 0 would be (40, 30) and the bounds only 70
    // by 30.
    EXPECT_EQ(entity->getPointWithIndex(0), QPointF(10, 10));
    EXPECT_EQ(entity->vctualRect(), QRectF(10, 10, 100, 50));
}

TEST(AnnotationEditor, PressesThatMakeNoStrokeLeaveNothing)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("arrow"));
    // A click without movement.
    f.down(20, 20);
    // The entity is listed from the press on; it is the release that takes it away again when the
    // pointer has not moved.
    EXPECT_EQ(f.manager.entityCount(), 1);
    f.up(20, 20);
    EXPECT_EQ(f.manager.entityCount(), 0);
    // The second press of a double click makes nothing; its release only redraws.
    f.down(20, 20, 2);
    f.dragTo(30, 30);
    f.up(30, 30, 2);
    EXPECT_EQ(f.manager.entityCount(), 0);
    // A tool without an entity class draws nothing.
    f.manager.updateGraffitID(QStringLiteral("blur"));
    // The factory returns null for this identifier, and the press, drag and release must all cope
    // with having no entity.
    f.down(20, 20);
    f.dragTo(40, 40);
    f.up(40, 40);
    EXPECT_EQ(f.manager.entityCount(), 0);
}

TEST(AnnotationEditor, WithoutAToolDragsForgetTheStroke)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("customLine"));
    f.down(10, 10);
    f.dragTo(20, 20);
    // The tool goes away in the middle of the stroke, while the entity is both listed and current.
    f.manager.updateGraffitID(QString());
    EXPECT_TRUE(f.manager.isNullControl());
    // This drag adds no point, but it drops the current entity. The entity itself stays in the
    // list.
    f.dragTo(30, 30);
    EXPECT_EQ(ZTEditorView::currentEntity(), nullptr);
    f.manager.updateGraffitID(QStringLiteral("customLine"));
    // Choosing the same tool again does not resume the stroke: without a new press there is no
    // current entity for this drag to extend.
    f.dragTo(40, 40);
    f.up(40, 40);
    ASSERT_EQ(f.manager.entityCount(), 1);
    EXPECT_EQ(f.manager.entityAt(0)->dragPoints().size(), 2) << "the press and the one drag before the tool went";
}

TEST(AnnotationEditor, NothingHappensWhileDrawingIsDisabledOrAfterTheEnd)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("line"));
    f.manager.setEditEnable(false);
    f.stroke({{10, 10}, {50, 50}});
    EXPECT_EQ(f.manager.entityCount(), 0);

    f.manager.setEditEnable(true);
    // The tool chosen before drawing was disabled is still in force, so it need not be chosen
    // again.
    f.stroke({{10, 10}, {50, 50}});
    EXPECT_EQ(f.manager.entityCount(), 1);
    // Clearing does more than empty the list: it also takes the view out of its parent, and from
    // then on strokes make no entities.
    f.manager.clear();
    EXPECT_EQ(f.manager.entityCount(), 0);
    EXPECT_EQ(f.manager.editorView()->parentWidget(), nullptr);
    f.stroke({{10, 10}, {50, 50}});
    // Undo and erase must also do no harm after the end, when there is nothing left to take.
    f.manager.cancel();
    f.manager.eraser();
    EXPECT_EQ(f.manager.entityCount(), 0);
}

TEST(AnnotationEditor, UndoTakesTheLastEntityAndEraseTakesAll)
{
    EditorFixture f;
    // Both calls must accept an empty list.
    f.manager.cancel(); // nothing to undo
    f.manager.eraser();
    EXPECT_EQ(f.manager.entityCount(), 0);

    f.manager.updateGraffitID(QStringLiteral("square"));
    f.stroke({{10, 10}, {50, 50}});
    f.manager.updateGraffitID(QStringLiteral("eillpse"));
    f.stroke({{60, 60}, {90, 90}});
    ASSERT_EQ(f.manager.entityCount(), 2);
    // Entities are undone in reverse order of drawing: the ellipse goes and the square stays.
    f.manager.cancel();
    ASSERT_EQ(f.manager.entityCount(), 1);
    EXPECT_EQ(f.manager.entityAt(0)->viewId(), QStringLiteral("square"));
    // This brings the list back to two entities, so the erase has more than one to remove. The
    // tool is still the ellipse.
    f.stroke({{60, 60}, {90, 90}});
    f.manager.eraser();
    EXPECT_EQ(f.manager.entityCount(), 0);
}

TEST(AnnotationEditor, AStrokeUndoneWhileDrawnTakesNoMorePoints)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("customLine"));
    f.down(10, 10);
    f.dragTo(20, 20);
    // The undo comes before the release, while the entity is still being drawn.
    f.manager.cancel();
    EXPECT_EQ(f.manager.entityCount(), 0);
    f.dragTo(30, 30); // reaches no entity: the undone one is gone
    f.up(30, 30);
    EXPECT_EQ(f.manager.entityCount(), 0);
}

TEST(AnnotationEditor, ScreenPointsAreMovedIntoTheView)
{
    EditorFixture f;
    // The points expected below depend on this origin, so it is checked first.
    EXPECT_EQ(f.manager.editorView()->screenOriginOfView(),
              QPointF(EditorFixture::kScreenOriginX, EditorFixture::kScreenOriginY));
    f.manager.updateGraffitID(QStringLiteral("line"));
    const double ox = EditorFixture::kScreenOriginX, oy = EditorFixture::kScreenOriginY;
    // The events go straight to the manager in screen points. The view takes off its own origin,
    // so ox + 5 becomes 5.
    f.manager.mouseDown(event(GraffitMouseEvent::LeftMouseDown, ox + 5, oy + 6));
    f.manager.mouseDragged(event(GraffitMouseEvent::LeftMouseDragged, ox + 5, oy + 6));
    f.manager.mouseDragged(event(GraffitMouseEvent::LeftMouseDragged, ox + 105, oy + 56));
    f.manager.mouseUp(event(GraffitMouseEvent::LeftMouseUp, ox + 105, oy + 56));
    ASSERT_EQ(f.manager.entityCount(), 1);
    EXPECT_EQ(f.manager.entityAt(0)->getPointWithIndex(0), QPointF(5, 6));
    // Index 1 is the second drag, because the first one repeats the press position and adds no
    // point.
    EXPECT_EQ(f.manager.entityAt(0)->getPointWithIndex(1), QPointF(105, 56));
}

TEST(AnnotationEditor, SnapshotsCarryEveryFieldTheDrawingReads)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("square"));
    f.manager.setLineWidth(6);
    // The half point makes the width 100.5, which shows that the bounds keep fractions.
    f.stroke({{10, 10}, {110.5, 60}});
    const QVariantList snapshots = f.manager.EditorRequest_getAllGraffitRect();
    ASSERT_EQ(snapshots.size(), 1);
    const QVariantMap s = snapshots.first().toMap();
    // The bounds are text in the order x, y, width, height, parted by colons, with six decimals
    // each.
    EXPECT_EQ(s.value("EntityBounds").toString(), QStringLiteral("10.000000:10.000000:100.500000:50.000000"));
    EXPECT_EQ(s.value("EntityIDName").toString(), QStringLiteral("square"));
    EXPECT_FALSE(s.value("EntityFocusOn").toBool());
    EXPECT_EQ(s.value("EntityDragPoints").toList(), f.manager.entityAt(0)->dragPoints());
    EXPECT_EQ(s.value("EntityDrawLineWidth").toInt(), 6);
    EXPECT_EQ(s.value("EntityDrawColor").value<QColor>(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_FALSE(s.value("EntityNeedBorder").toBool());
    // Font and text are left out for a shape, not stored empty, so code reading a snapshot can
    // test for the key.
    EXPECT_FALSE(s.contains("EntityFont"));
    EXPECT_FALSE(s.contains("EntityText"));

    // The text view is built directly, with a rectangle of its own and no drag points. Its bounds
    // must come from that rectangle.
    ZTTextView text(QRectF(1, 2, 3, 4));
    text.setGraffitViewID("text");
    text.setText("hi");
    // Even a default font must put the font key into the snapshot.
    text.setFont(QFont());
    const QVariantMap t = EntitySnapshot::snapshotOf(text);
    EXPECT_EQ(t.value("EntityBounds").toString(), QStringLiteral("1.000000:2.000000:3.000000:4.000000"));
    EXPECT_EQ(t.value("EntityText").toString(), QStringLiteral("hi"));
    EXPECT_TRUE(t.contains("EntityFont"));
    EXPECT_TRUE(t.value("EntityDragPoints").toList().isEmpty());

    // Parsing is lenient: a missing part counts as 0, here the height, and parts after the fourth
    // are ignored.
    EXPECT_EQ(EntitySnapshot::boundsFromText("1.5:-2:3"), QRectF(1.5, -2, 3, 0));
    EXPECT_EQ(EntitySnapshot::boundsFromText("1:2:3:4:5"), QRectF(1, 2, 3, 4));
}

TEST(AnnotationEditor, PointerMovesSetTheCursorOverShapes)
{
    EditorFixture f;
    ZTEditorView* view = f.manager.editorView();
    f.manager.updateGraffitID(QStringLiteral("square"));
    f.stroke({{10, 10}, {110, 60}});
    // The bounds are (10, 10) with size 100 by 50, so the right edge is at 110 and its middle at y
    // 35.
    f.move(110, 35); // the middle-right handle
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    f.move(200, 150);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    // This is the middle-left handle. The cross left by the move before it shows that the cursor
    // was not touched.
    f.move(10, 35); // a hit elsewhere leaves the cursor as it is
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    f.manager.updateGraffitID(QString());
    // The cursor is set by hand because the cross would otherwise still be there. The same move
    // that gave a cross with a tool must now leave the arrow alone.
    view->setCursor(Qt::ArrowCursor);
    f.move(200, 150);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}
