/*
 * Turns a list of snapshots into QPainter calls, one entity at a time. Each snapshot is read into
 * plain fields and then takes one of two paths: shapes are drawn under a flipped transform in view
 * coordinates, while text is placed by flipping its rectangle by hand. The arrow's outline is
 * computed separately from its drawing, so other code can ask for the same points.
 */
#include "annotation/AnnotationPainter.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/EntitySnapshot.h"
#include "annotation/ZTBasicCustomView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

namespace AnnotationPainter {
namespace {

QPen strokePen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPointF firstPoint(const QVariantList& points)
{
    return ZTBasicCustomView::getPointFromPointsList(points, 0);
}

QPointF lastPoint(const QVariantList& points)
{
    return ZTBasicCustomView::getPointFromPointsList(points, points.size() - 1);
}

QPainterPath polyline(const QVariantList& points)
{
    QPainterPath path(firstPoint(points));
    for (qsizetype i = 0; i < points.size(); ++i)
        path.lineTo(ZTBasicCustomView::getPointFromPointsList(points, i));
    return path;
}

QPainterPath triangle(const QPointF& a, const QPointF& b, const QPointF& c)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

void drawShape(QPainter& painter, const EntitySnapshot::Fields& s)
{
    const QColor& c = s.color;
    const int n = s.lineWidth;
    if (s.kind == GraffitToolID::Square) {
        painter.setPen(strokePen(c, n));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(s.bounds);
    } else if (s.kind == GraffitToolID::Ellipse) {
        painter.setPen(strokePen(c, n));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(s.bounds.normalized());
    } else if (s.kind == GraffitToolID::Arrow) {
        const ArrowGeometry arrow = arrowGeometry(firstPoint(s.dragPoints), lastPoint(s.dragPoints), n);
        // The head gets a thin outline in its own colour, which rounds its corners; the wedge
        // below has no pen and so starts at a sharp point.
        painter.setPen(strokePen(c, 1));
        painter.setBrush(c);
        painter.drawPath(triangle(arrow.tip, arrow.headWing1, arrow.headWing2));
        painter.setPen(Qt::NoPen);
        // The wedge's wide end lies on the head's edges, as both use the same angles and its
        // length is shorter, so the two join without a gap.
        painter.drawPath(triangle(firstPoint(s.dragPoints), arrow.bodyCorner1, arrow.bodyCorner2));
    } else if (s.kind == GraffitToolID::CustomLine) {
        painter.setPen(strokePen(c, n));
        painter.setBrush(Qt::NoBrush);
        // The whole line is stroked as one path, so the round joins cover its corners.
        painter.drawPath(polyline(s.dragPoints));
    } else if (s.kind == GraffitToolID::Light) {
        QColor translucent = c;
        translucent.setAlphaF(0.5f);
        painter.setPen(strokePen(translucent, 2.0 * n));
        painter.setBrush(Qt::NoBrush);
        // Being one path matters here: where the stroke crosses itself the half opacity is applied
        // once, and the crossing is no darker.
        painter.drawPath(polyline(s.dragPoints));
    } else if (s.kind == GraffitToolID::Line) {
        painter.setPen(strokePen(c, n));
        painter.drawLine(firstPoint(s.dragPoints), lastPoint(s.dragPoints));
    }
}

void drawText(QPainter& painter, const EntitySnapshot::Fields& s, double viewHeight, const QPointF& origin)
{
    if (!s.hasText)
        return;
    const double p = AnnotationFonts::pointSize(s.font);
    // The rectangle in view points, extended downwards by the point size,
    // then moved 5 right and 0.5 up.
    const QRectF rect(s.bounds.x() - origin.x() + 5, s.bounds.y() - origin.y() - p + 0.5, s.bounds.width(),
                      s.bounds.height() + p);
    // Flips the rectangle, not the painter, so the glyphs stay upright. With bounds y 50 and
    // height 20, origin y 10, point size 12 and view height 100, rect.y is 28.5 and its height 32,
    // giving a device top of 39.5.
    const QRectF onDevice(rect.x(), viewHeight - (rect.y() + rect.height()), rect.width(), rect.height());
    painter.setFont(s.font);
    painter.setPen(s.color);
    painter.drawText(onDevice, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s.text);
}

} // namespace

// Both pairs of points lie behind the tip, 162 degrees either side of the arrow's direction. Their
// distance depends on the line width alone, not on the arrow's length. From (0,0) to (100,0) at
// width 6, head is 38 and puts the wings near (63.9, ±11.7); body is 22 and puts the corners near
// (79.1, ±6.8). Equal ends give angle 0, so the head points right.
ArrowGeometry arrowGeometry(const QPointF& start, const QPointF& end, int lineWidth)
{
    const float sx = static_cast<float>(start.x()), sy = static_cast<float>(start.y());
    const float ex = static_cast<float>(end.x()), ey = static_cast<float>(end.y());
    const float a = std::atan2(ey - sy, ex - sx);
    const float pi = std::numbers::pi_v<float>;
    const float a1 = a - 0.9f * pi;
    const float a2 = a + 0.9f * pi;
    const float head = 3.0f * lineWidth + 20.0f;
    const float body = 2.0f * lineWidth + 10.0f;
    auto along = [&](float length, float angle) {
        return QPointF(ex + length * std::cos(angle), ey + length * std::sin(angle));
    };
    return {QPointF(ex, ey), along(head, a1), along(head, a2), along(body, a1), along(body, a2)};
}

void drawSnapshots(QPainter& painter, const QVariantList& snapshots, double viewHeight,
                   const QPointF& screenOriginOfView)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const QVariant& item : snapshots) {
        const EntitySnapshot::Fields s = EntitySnapshot::read(item.toMap());
        // Text must branch off before the flip below, which would mirror its letters.
        if (s.kind == GraffitToolID::Text) {
            drawText(painter, s, viewHeight, screenOriginOfView);
            continue;
        }
        // Shapes are drawn in the view's own y-up points.
        painter.save();
        // The translation has to come before the scaling: together they map y to viewHeight - y,
        // so 30 in a view 100 high becomes 70. The other order would send it off the top.
        painter.translate(0, viewHeight);
        painter.scale(1, -1);
        drawShape(painter, s);
        // Undoes the flip for each shape, or the next entity would be flipped again.
        painter.restore();
    }
    painter.restore();
}

} // namespace AnnotationPainter
