// The entity base and the factory: which identifiers make which shape, what
// a new entity holds, single-precision drag points, and the handles and
// extremes that hit tests and cursors rely on.

#include "annotation/AnnotationShapes.h"
#include "annotation/ZTBasicCustomView.h"

#include "annotation/support/AnnotationTestSupport.h"

#include <gtest/gtest.h>

using annotationtest::drag;

TEST(AnnotationEntity, TheFactoryMakesExactlyTheSixShapes)
{
    struct Case {
        QString id;
        bool made;
        int defaultWidth;
    };
    // Identifiers are matched exactly, including case. The shape answers to "eillpse", so that
    // spelling must stay the same wherever the identifier is used; "ellipse" makes nothing. Text
    // is not made by this factory either.
    const Case cases[] = {
        {QStringLiteral("square"), true, 3},     {QStringLiteral("eillpse"), true, 3},
        {QStringLiteral("arrow"), true, 6},      {QStringLiteral("customLine"), true, 3},
        {QStringLiteral("light"), true, 6},      {QStringLiteral("line"), true, 3},
        {QStringLiteral("text"), false, 0},      {QStringLiteral("Square"), false, 0},
        {QStringLiteral("ellipse"), false, 0},   {QStringLiteral(""), false, 0},
        {QString(), false, 0},                   {QStringLiteral("blur"), false, 0},
    };
    for (const Case& c : cases) {
        const auto entity = ZTBasicCustomView::createNewEntityWithGratiffitID(c.id);
        // The assertion stops the test on a mismatch, before a missing entity could be used below.
        ASSERT_EQ(entity != nullptr, c.made) << c.id.toStdString();
        if (!entity)
            continue;
        EXPECT_EQ(entity->viewId(), c.id);
        EXPECT_EQ(entity->lineWidth(), c.defaultWidth) << c.id.toStdString();
        EXPECT_EQ(entity->color(), QColor::fromRgbF(1, 0, 0, 1));
        EXPECT_EQ(entity->vctualRect(), QRectF());
        EXPECT_TRUE(entity->dragPoints().isEmpty());
        EXPECT_FALSE(entity->isDrawDone());
        EXPECT_FALSE(entity->isFocusOn());
    }
    // "light" and "line" are checked by class as well, since the identifier and width alone would
    // not show which class was made.
    EXPECT_NE(dynamic_cast<ZTHightlight*>(ZTBasicCustomView::createNewEntityWithGratiffitID("light").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZTLine*>(ZTBasicCustomView::createNewEntityWithGratiffitID("line").get()), nullptr);
}

TEST(AnnotationEntity, NoColourAndNoIdentifierFallBack)
{
    ZTSquare square;
    // Blue comes first so that the fallback can be seen: an invalid colour must bring back red and
    // not keep the colour set before.
    square.setColor(QColor(Qt::blue));
    square.setColor(QColor());
    EXPECT_EQ(square.color(), QColor::fromRgbF(1, 0, 0, 1));
    square.setGraffitViewID(QString());
    // A null identifier is stored as an empty string, and QString tells the two apart.
    EXPECT_FALSE(square.viewId().isNull());
    EXPECT_TRUE(square.viewId().isEmpty());
}

TEST(AnnotationEntity, DragPointsKeepSinglePrecisionAndStopWhenDone)
{
    ZTRandomLine line;
    drag(line, {{100.1, 20.25}});
    ASSERT_EQ(line.dragPoints().size(), 1);
    const QVariantMap record = line.dragPoints().first().toMap();
    // QVariantMap sorts its keys, so this comparison does not depend on the order in which they
    // were inserted.
    EXPECT_EQ(record.keys(), (QStringList{"dragPointX", "dragPointY"}));
    EXPECT_EQ(record.value("dragPointX").typeId(), QMetaType::Float);
    // 100.1 has no exact float value, and the nearest one is 100.0999984741211. 20.25 is exact in
    // binary and comes back unchanged.
    EXPECT_DOUBLE_EQ(line.getPointWithIndex(0).x(), 100.0999984741211);
    EXPECT_DOUBLE_EQ(line.getPointWithIndex(0).y(), 20.25);

    const QRectF bounds = line.vctualRect();
    line.setIsDrawDone();
    // Once the entity is done, further points are ignored: neither the list nor the bounds change.
    drag(line, {{300, 300}});
    EXPECT_EQ(line.dragPoints().size(), 1);
    EXPECT_EQ(line.vctualRect(), bounds);
}

TEST(AnnotationEntity, PointsOutsideTheListAreTheZeroPoint)
{
    ZTSquare square;
    // The zero point stands for no such point, so a caller cannot tell it from a real point at the
    // origin and must check the list's size if that matters.
    EXPECT_EQ(square.getPointWithIndex(0), QPointF());
    drag(square, {{5, 6}});
    // Both sides of the range are covered: with one point, -1 is below it and 1 is just past its
    // end.
    EXPECT_EQ(square.getPointWithIndex(-1), QPointF());
    EXPECT_EQ(square.getPointWithIndex(1), QPointF());
    EXPECT_EQ(ZTBasicCustomView::getPointFromPointsList({}, 0), QPointF());
    EXPECT_EQ(ZTBasicCustomView::getPointFromPointsList(square.dragPoints(), 0), QPointF(5, 6));
}

TEST(AnnotationEntity, HandlesLieOnEightSquaresOfTheBounds)
{
    ZTSquare square;
    drag(square, {{10, 10}, {110, 60}});
    ASSERT_EQ(square.vctualRect(), QRectF(10, 10, 100, 50));
    struct Case {
        QPointF point;
        int direction;
    };
    // Each handle is a square reaching 4 points to either side of its centre, with left and bottom
    // edges inside and right and top edges outside. The one at (10, 60) covers x from 6 up to but
    // not including 14, so 13.9 hits and 14 misses. Codes run from 4 at the top left to 11 at the
    // bottom right, row by row, and 12 means no handle.
    const Case cases[] = {
        {{6, 56}, 4},      // the top-left square's own corner
        {{14, 60}, 12},    // its right edge is outside it
        {{13.9, 63.9}, 4}, {{60, 60}, 5},   {{110, 60}, 6},  {{10, 35}, 7},  {{113, 35}, 8},
        {{10, 10}, 9},     {{60, 6}, 10},   {{110, 10}, 11}, {{60, 35}, 12}, {{114, 35}, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.getResizeDirection(c.point), c.direction) << c.point.x() << "," << c.point.y();

    // The same codes lead back to the handle centres, with y growing upwards: the top left is (10,
    // 60). Codes outside 4 to 11 give the zero point.
    EXPECT_EQ(square.getAnglePointWithDirection(4), QPointF(10, 60));
    EXPECT_EQ(square.getAnglePointWithDirection(8), QPointF(110, 35));
    EXPECT_EQ(square.getAnglePointWithDirection(11), QPointF(110, 10));
    EXPECT_EQ(square.getAnglePointWithDirection(3), QPointF());
    EXPECT_EQ(square.getAnglePointWithDirection(12), QPointF());
}

TEST(AnnotationEntity, CoincidingHandlesGiveTheLowestCode)
{
    ZTSquare flat;
    drag(flat, {{10, 10}, {110, 10}}); // no height: top and bottom handles coincide
    // With no height the middle handles fall on the same spots too: codes 4, 7 and 9 share this
    // point. The lowest code wins.
    EXPECT_EQ(flat.getResizeDirection({10, 10}), 4);
    EXPECT_EQ(flat.getResizeDirection({60, 10}), 5);
    EXPECT_EQ(flat.getResizeDirection({110, 10}), 6);
}

TEST(AnnotationEntity, ExtremesTakeOneCoordinateFromTheFirstPoint)
{
    ZTRandomLine line;
    drag(line, {{5, 5}, {-3, 9}, {12, -4}, {7, 20}});
    // Directions 0 to 3 look for the smallest x, largest x, largest y and smallest y. The other
    // coordinate is that of the first point, (5, 5), so the result need not be a point of the
    // line: the smallest x belongs to (-3, 9) but gives (-3, 5).
    EXPECT_EQ(line.mostPointWithDirection(0), QPointF(-3, 5));
    EXPECT_EQ(line.mostPointWithDirection(1), QPointF(12, 5));
    EXPECT_EQ(line.mostPointWithDirection(2), QPointF(5, 20));
    EXPECT_EQ(line.mostPointWithDirection(3), QPointF(5, -4));
    // An unknown direction gives the first point unchanged.
    EXPECT_EQ(line.mostPointWithDirection(7), QPointF(5, 5));

    ZTRandomLine single;
    drag(single, {{4, 2}});
    for (int direction = 0; direction <= 3; ++direction)
        EXPECT_EQ(single.mostPointWithDirection(direction), QPointF(4, 2));
}

TEST(AnnotationEntity, ContainmentHoldsTheLeftAndBottomEdgesOnly)
{
    const QRectF r(0, 0, 10, 10);
    EXPECT_TRUE(graffitRectContainsPoint(r, {0, 0}));
    EXPECT_FALSE(graffitRectContainsPoint(r, {10, 5}));
    EXPECT_FALSE(graffitRectContainsPoint(r, {5, 10}));
    // A rectangle without width contains nothing, not even its own corner.
    EXPECT_FALSE(graffitRectContainsPoint(QRectF(0, 0, 0, 10), {0, 0}));
    // Negative sizes are not turned round: the point would lie inside the box from x -5 to 0, but
    // the test still says no.
    EXPECT_FALSE(graffitRectContainsPoint(QRectF(0, 0, -5, 10), {-2, 2}));
}
