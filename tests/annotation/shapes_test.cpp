// The six shapes: the bounds each computes from its drag points and what its
// hit test accepts, with the numbers the drawing and the cursor rely on.

#include "annotation/AnnotationShapes.h"

#include "annotation/support/AnnotationTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using annotationtest::drag;

namespace {

// Builds an entity through the factory by control ID, then feeds it the points as drag events
// only, with no press or release. The caller owns the result. An empty list gives an entity
// without points.
std::unique_ptr<ZTBasicCustomView> shape(const char* id, int width, std::initializer_list<QPointF> points)
{
    auto entity = ZTBasicCustomView::createNewEntityWithGratiffitID(QString::fromLatin1(id));
    entity->setLineWidth(width);
    drag(*entity, points);
    return entity;
}

} // namespace

TEST(AnnotationShapes, BoundsFollowEachKindsRule)
{
    struct Case {
        const char* id;
        int width;
        // Only a view of its points: the arrays behind the lists live as long as the
        // brace-initialised table, so a Case must not be copied out to outlive it.
        std::initializer_list<QPointF> points;
        QRectF bounds;
    };
    // The square and eillpse boxes span the first and last points, so (5, 5) in the middle of the
    // closed drag does not count, and a single point gives an empty rectangle at the origin. The
    // other kinds pad the box of their points: arrow and line by half the width, as 10 - 6 / 2 =
    // 7; customLine and light by an amount that fits half the width plus 2, as 0 - (1.5 + 2) =
    // -3.5.
    const Case cases[] = {
        {"square", 3, {{10, 10}, {50, 40}, {110, 60}}, {10, 10, 100, 50}},
        {"square", 9, {{110, 60}, {10, 10}}, {10, 10, 100, 50}}, // the width does not enter
        {"square", 3, {{30, 30}}, {}},
        {"eillpse", 3, {{20, 20}, {5, 5}, {20, 20}}, {}}, // last equals first
        {"eillpse", 3, {{0, 60}, {100, 0}}, {0, 0, 100, 60}},
        {"arrow", 6, {{10, 20}, {40, 0}}, {7, -3, 36, 26}},
        {"arrow", 6, {{10, 10}}, {7, 7, 6, 6}},
        {"line", 3, {{0, 0}, {100, 0}}, {-1.5, -1.5, 103, 3}},
        {"customLine", 3, {{0, 0}, {40, 0}, {20, -10}}, {-3.5, -13.5, 47, 17}},
        {"light", 6, {{10, 10}}, {5, 5, 10, 10}},
    };
    for (const Case& c : cases) {
        const auto entity = shape(c.id, c.width, c.points);
        EXPECT_EQ(entity->vctualRect(), c.bounds) << c.id;
    }
}

TEST(AnnotationShapes, HitTestsAcceptTheStrokeAndNotTheRest)
{
    struct Case {
        const char* id;
        int width;
        std::initializer_list<QPointF> points;
        QPointF probe;
        bool hit;
        const char* why;
    };
    // At width 3 the square's band ends before 110 + 1.5 = 111.5. For the 100 x 60 eillpse, v fits
    // half-axes shortened by 1.5: x = 98 gives (48 / 48.5)^2, about 0.98, and x = 10 gives (40 /
    // 48.5)^2, about 0.68. A line must pass its bounds as well as the distance: (50, 2) fails
    // because the flat line's bounds stop at 1.5. customLine accepts only what is near a drag
    // point, so (20, 0), 20 from both, misses.
    const Case cases[] = {
        {"square", 3, {{10, 10}, {110, 60}}, {10, 20}, true, "on the left stroke"},
        {"square", 3, {{10, 10}, {110, 60}}, {60, 35}, false, "the interior"},
        {"square", 3, {{10, 10}, {110, 60}}, {60, 57}, true, "the top-middle handle, inside the inner band"},
        {"square", 3, {{10, 10}, {110, 60}}, {11, 40}, true, "inside the band"},
        {"square", 3, {{10, 10}, {110, 60}}, {13, 40}, false, "just inside the inner rectangle"},
        {"square", 3, {{10, 10}, {110, 60}}, {111.4, 40}, true, "outer band on the right"},
        {"square", 3, {{10, 10}, {110, 60}}, {111.5, 40}, false, "beyond the outer band"},
        {"square", 3, {{30, 30}}, {3, -3}, true, "a zero box keeps its handles at the origin"},
        {"square", 3, {{30, 30}}, {30, 30}, false, "not at the drag point"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {98, 30}, true, "v about 0.98"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {100.5, 30}, true, "v about 1.06"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {50, 30}, false, "the centre"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {10, 30}, false, "v about 0.68"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {1, 1}, false, "a corner of the box"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {50, 61.4}, true, "the top of the ring"},
        {"eillpse", 3, {{0, 0}, {100, 60}}, {102, 30}, false, "outside the widened box"},
        {"eillpse", 3, {{0, 0}, {12, 40}}, {6, 20}, true, "a thin ellipse's centre"},
        {"line", 3, {{0, 0}, {100, 100}}, {50, 52}, true, "about 1.41 from the line"},
        {"line", 3, {{0, 0}, {100, 100}}, {50, 55}, false, "about 3.54 from the line"},
        {"line", 3, {{0, 0}, {100, 100}}, {50, 50}, true, "on the line"},
        {"line", 3, {{0, 0}, {100, 0}}, {50, 1}, true, "inside the thin bounds"},
        {"line", 3, {{0, 0}, {100, 0}}, {50, 2}, false, "outside the bounds although 2 from the line"},
        {"line", 3, {{0, 0}, {100, 100}}, {101, 99}, true, "the end point's square"},
        {"arrow", 6, {{0, 0}, {100, 100}}, {52.5, 50}, true, "about 1.77 from the line"},
        {"arrow", 6, {{0, 0}, {100, 100}}, {55, 50}, false, "about 3.54 from the line"},
        {"arrow", 6, {{20, 20}}, {22.9, 22.9}, true, "inside the lw square of a single point"},
        {"arrow", 6, {{20, 20}}, {23.1, 20}, false, "outside it"},
        {"customLine", 3, {{0, 0}, {40, 0}}, {5, 5}, true, "within 2 lw of the first point"},
        {"customLine", 3, {{0, 0}, {40, 0}}, {20, 0}, false, "midway between the points"},
        {"light", 6, {{0, 0}, {40, 0}}, {51, 0}, true, "the marker's own width"},
        {"light", 6, {{0, 0}, {40, 0}}, {52, 0}, false, "just outside"},
    };
    for (const Case& c : cases) {
        const auto entity = shape(c.id, c.width, c.points);
        EXPECT_EQ(entity->isClickOn(c.probe), c.hit) << c.id << ": " << c.why;
    }
}

TEST(AnnotationShapes, AShapeWithoutPointsIsNeverHit)
{
    // The probe is (0, 0) because an empty rectangle lies at the origin, where the one-point
    // square above is hit by its handles. A freehand shape without points must not be found there.
    for (const char* id : {"customLine", "light"}) {
        const auto entity = shape(id, 3, {});
        EXPECT_FALSE(entity->isClickOn({0, 0})) << id;
    }
}
