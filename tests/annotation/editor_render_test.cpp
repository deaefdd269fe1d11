// What the drawing view paints for each of the seven kinds, read back from
// an offscreen image in the view's y-up points: the colour on the stroke,
// nothing off it, the highlighter at half opacity, the arrow's head.

#include "annotation/AnnotationPainter.h"

#include "annotation/support/EditorFixture.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using annotationtest::EditorFixture;
using annotationtest::inked;
using annotationtest::pixel;

namespace {

::testing::AssertionResult opaque(const QImage& image, double x, double y, const QColor& expected)
{
    // Alpha is checked as well as the three channels, so a half-transparent stroke of the right
    // colour still fails. Each channel may be off by 3 to allow for rounding.
    const QColor c = pixel(image, x, y);
    if (c.alpha() >= 250 && std::abs(c.red() - expected.red()) <= 3 && std::abs(c.green() - expected.green()) <= 3
        && std::abs(c.blue() - expected.blue()) <= 3)
        return ::testing::AssertionSuccess();
    // The colour is printed with its alpha, so a failure shows whether the pixel was empty,
    // blended or simply the wrong colour.
    return ::testing::AssertionFailure() << "pixel at (" << x << ", " << y << ") is " << c.name(QColor::HexArgb).toStdString();
}

} // namespace

TEST(AnnotationRender, EachShapeIsDrawnOnItsStrokeAndNowhereElse)
{
    // The off points catch specific mistakes. The middle of the square and of the ellipse must
    // stay unfilled, and (21.5, 21.5) is a corner of the ellipse's box that the curve does not
    // reach. For customLine, (60.5, 150.5) lies on the straight line between the two ends, so the
    // path has to go through its middle point. For the arrow, 215.5 is past the tip at 200 and
    // 10.5 is before the tail at 20.
    struct Case {
        const char* tool;
        int width;
        std::initializer_list<QPointF> points;
        QPointF on;
        std::initializer_list<QPointF> off;
    };
    const Case cases[] = {
        {"square", 3, {{20, 20}, {120, 80}}, {20.5, 50.5}, {{70.5, 50.5}, {15.5, 50.5}, {70.5, 85.5}}},
        {"eillpse", 3, {{20, 20}, {120, 80}}, {70.5, 79.5}, {{70.5, 50.5}, {21.5, 21.5}, {119, 79}}},
        {"line", 3, {{150, 20}, {200, 40}, {250, 60}}, {200.5, 40.5}, {{200.5, 50.5}, {200.5, 30.5}}},
        {"customLine", 3, {{20, 150}, {60, 170}, {100, 150}}, {40.5, 160.5}, {{60.5, 150.5}, {60.5, 175.5}}},
        {"arrow", 6, {{20, 100}, {200, 100}}, {110.5, 100.5}, {{110.5, 110.5}, {215.5, 100.5}, {10.5, 100.5}}},
    };
    const QColor blue(0, 128, 255);
    for (const Case& c : cases) {
        // A new fixture for each case keeps the ink of an earlier shape out of the off points.
        EditorFixture f;
        f.manager.updateGraffitID(QString::fromLatin1(c.tool));
        f.manager.setLineWidth(c.width);
        f.manager.setCurColor(blue);
        f.stroke(c.points);
        const QImage image = f.render();
        EXPECT_TRUE(opaque(image, c.on.x(), c.on.y(), blue)) << c.tool;
        for (const QPointF& p : c.off)
            EXPECT_FALSE(inked(image, p.x(), p.y())) << c.tool << " at " << p.x() << "," << p.y();
    }
}

TEST(AnnotationRender, TheHighlighterIsTwiceAsWideAtHalfOpacity)
{
    // No colour is set here, so the test also relies on the manager starting with red.
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("light"));
    f.manager.setLineWidth(6);
    f.stroke({{150, 150}, {200, 150}, {250, 150}});
    const QImage image = f.render();
    // The samples are the centre and the outermost pixels of a band 12 wide around y 150. At x
    // 200.5 they sit beside the joint of the two segments: if overlapping segments were blended
    // one after the other, the alpha there would rise from 128 to about 191.
    for (double y : {150.5, 155.5, 144.5}) {
        const QColor c = pixel(image, 200.5, y);
        // Half of 255 is about 128. Red still reads 255 because the opacity shows in the alpha and
        // not in a darker colour.
        EXPECT_NEAR(c.alpha(), 128, 3) << y;
        EXPECT_EQ(c.red(), 255) << y;
        EXPECT_EQ(c.green(), 0) << y;
    }
    EXPECT_FALSE(inked(image, 200.5, 157.5)); // 12 wide: 144 to 156
    EXPECT_FALSE(inked(image, 200.5, 142.5));
}

TEST(AnnotationRender, TheArrowHeadGrowsWithTheWidth)
{
    // Both lengths grow linearly: the expected heads fit 20 + 3 * width (29 for 3, 47 for 9) and
    // the body corners fit 10 + 2 * width (16 and 28).
    for (const auto& [width, head, body] : {std::tuple{3, 29.0, 16.0}, std::tuple{9, 47.0, 28.0}}) {
        const auto g = AnnotationPainter::arrowGeometry({0, 0}, {100, 0}, width);
        EXPECT_EQ(g.tip, QPointF(100, 0));
        // The tip is at (100, 0), so taking 100 from x gives the distance from the tip to the
        // wing.
        EXPECT_NEAR(std::hypot(g.headWing1.x() - 100, g.headWing1.y()), head, 1e-4);
        EXPECT_NEAR(std::hypot(g.bodyCorner2.x() - 100, g.bodyCorner2.y()), body, 1e-4);
        EXPECT_LT(g.headWing1.x(), 100); // the wings point back from the tip
        // The shaft lies on y 0, so wings mirrored across it have opposite y values.
        EXPECT_NEAR(g.headWing1.y(), -g.headWing2.y(), 1e-4);
    }
    // A point arrow points towards positive x.
    const auto point = AnnotationPainter::arrowGeometry({50, 50}, {50, 50}, 6);
    // Start and end are equal and give no direction of their own. Both wings must still land to
    // the left of x 50.
    EXPECT_LT(point.headWing1.x(), 50);
    EXPECT_LT(point.headWing2.x(), 50);
}

TEST(AnnotationRender, TheArrowHeadIsFilledAtTheTip)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("arrow"));
    f.manager.setLineWidth(6); // head 38 long, wings at 162 degrees
    f.stroke({{20, 100}, {200, 100}});
    const QImage image = f.render();
    // The wings are 18 degrees off the shaft, so the head's half height is the distance from the
    // tip times tan 18, about 0.325. At x 175.5 that is 24.5 * 0.325, about 8: y 105.5 is inside
    // the head, and 112.5 is outside it.
    EXPECT_TRUE(opaque(image, 190.5, 100.5, Qt::red));
    EXPECT_TRUE(opaque(image, 175.5, 105.5, Qt::red)); // inside the head
    EXPECT_FALSE(inked(image, 175.5, 112.5));
}

TEST(AnnotationRender, AnEllipseWithANegativeBoxIsDrawnTheSame)
{
    QImage forwards(200, 200, QImage::Format_ARGB32_Premultiplied);
    // The copy shares its pixels until the first write, and the fill in the loop separates the two
    // images. That fill also clears pixels which a new QImage leaves uninitialised.
    QImage backwards = forwards;
    // Both texts describe the same box: from (120, 80), a size of -100 by -60 leads back to (20,
    // 20).
    for (auto [image, bounds] : {std::pair{&forwards, QStringLiteral("20:20:100:60")},
                                 std::pair{&backwards, QStringLiteral("120:80:-100:-60")}}) {
        image->fill(Qt::transparent);
        // The snapshot has no drag points, so the ellipse has to be drawn from its bounds alone.
        QVariantMap s{{"EntityBounds", bounds}, {"EntityIDName", "eillpse"}, {"EntityDrawLineWidth", 3},
                      {"EntityDrawColor", QColor(Qt::red)}};
        // The painter lives for one pass of the loop, so it has finished with its image before the
        // two are compared.
        QPainter painter(image);
        AnnotationPainter::drawSnapshots(painter, {s}, 200, {});
    }
    EXPECT_EQ(forwards, backwards);
    // Two blank images would be equal too, so this checks that the ellipse was really drawn.
    EXPECT_TRUE(inked(forwards, 70.5, 79.5));
}

TEST(AnnotationRender, UnknownKindsDrawNothing)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Taken before the painter opens on the image, this copy keeps the transparent pixels whatever
    // is drawn later.
    const QImage empty = image;
    // Bounds, width and colour are all usable, so the identifier is the only reason for nothing to
    // appear.
    QVariantMap s{{"EntityBounds", "10:10:50:50"}, {"EntityIDName", "blur"}, {"EntityDrawLineWidth", 3},
                  {"EntityDrawColor", QColor(Qt::red)}};
    QPainter painter(&image);
    AnnotationPainter::drawSnapshots(painter, {s}, 100, {});
    painter.end();
    EXPECT_EQ(image, empty);
}

TEST(AnnotationRender, CommittedTextIsDrawnWhereItWasTyped)
{
    EditorFixture f;
    f.manager.updateGraffitID(QStringLiteral("text"));
    // Qt substitutes another font if this one is not installed, so the checks below count ink
    // roughly and compare no exact glyphs.
    f.manager.setCurFont(QFont(QStringLiteral("DejaVu Sans"), 18));
    f.pointer = QPointF(100, 650); // screen points, inside the region
    // The event carries 0, 0; the test places the press through the fixture's pointer instead.
    f.manager.mouseDown(annotationtest::event(GraffitMouseEvent::LeftMouseDown, 0, 0));
    ZTTextWindow* window = f.manager.focus();
    ASSERT_NE(window, nullptr);
    window->setText(QStringLiteral("HHHH"));
    // The frame is read before the second press, because that press ends the typing and the window
    // is not used after it.
    const QRectF frame = window->frame();
    f.pointer = QPointF(300, 560);
    // A press away from the text window commits the text as an entity.
    f.manager.mouseDown(annotationtest::event(GraffitMouseEvent::LeftMouseDown, 0, 0));
    ASSERT_EQ(f.manager.entityCount(), 1);

    const QImage image = f.render();
    // The drawing rectangle in view points: 5 right of the window's left
    // edge, 0.5 above its top, reaching the point size below its bottom.
    const double left = frame.x() - EditorFixture::kScreenOriginX + 5;
    const double bottom = frame.y() - EditorFixture::kScreenOriginY - 18 + 0.5;
    const double top = frame.y() + frame.height() - EditorFixture::kScreenOriginY + 0.5;
    int inside = 0, red = 0;
    for (int px = 0; px < image.width(); ++px) {
        for (int py = 0; py < image.height(); ++py) {
            const QColor c = image.pixelColor(px, py);
            if (c.alpha() == 0)
                continue;
            // Image rows count downwards and view points upwards, so the row is flipped, and the
            // half point gives the pixel's centre. In an image 200 high, row 0 becomes y 199.5.
            const double x = px + 0.5, y = image.height() - py - 0.5;
            // The right side is not checked: text running too far to the right would not fail
            // here.
            EXPECT_TRUE(x >= left && y >= bottom && y <= top) << "ink at " << x << "," << y;
            ++inside;
            // Smoothed glyph edges are faint, so only nearly solid red pixels count towards the
            // colour check.
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 60)
                ++red;
        }
    }
    // Without these minimums a blank image would pass, since the loop checks only pixels that have
    // ink.
    EXPECT_GT(inside, 40);
    EXPECT_GT(red, 10);
    // The glyphs start just right of the inset.
    bool nearLeft = false;
    // This scans one column, 2.5 points right of the inset, over the full height; a single inked
    // pixel is enough.
    for (int py = 0; py < image.height(); ++py)
        nearLeft = nearLeft || pixel(image, left + 2.5, image.height() - py - 0.5).alpha() > 0;
    EXPECT_TRUE(nearLeft);
}
