/*
 * Converts rectangles and points in both directions by passing them to a CoordinateSpace, which
 * does the arithmetic. The forms without a space fetch the current one and forward to their
 * counterpart that takes it, so each conversion is written once.
 */
#include "platform/WindowGeometry.h"

#include "platform/Displays.h"

namespace platform::WindowGeometry {

QRectF specRectFromQtRect(const QRectF& qt)
{
    return specRectFromQtRect(qt, Displays::currentCoordinateSpace());
}

QRect qtRectFromSpecRect(const QRectF& points)
{
    return qtRectFromSpecRect(points, Displays::currentCoordinateSpace());
}

QPointF specPointFromQtPoint(const QPointF& qt)
{
    return specPointFromQtPoint(qt, Displays::currentCoordinateSpace());
}

QPointF qtPointFromSpecPoint(const QPointF& point)
{
    return qtPointFromSpecPoint(point, Displays::currentCoordinateSpace());
}

QRectF specRectFromQtRect(const QRectF& qt, const CoordinateSpace& space)
{
    return space.specRectFromLogicalRect(qt);
}

QRect qtRectFromSpecRect(const QRectF& points, const CoordinateSpace& space)
{
    const QRectF qt = space.logicalRectFromSpecRect(points);
    // Position and size are rounded separately, so the size does not depend on where the window
    // sits: x 10.4 with width 200.4 gives 10 and 200.
    return QRect(qRound(qt.x()), qRound(qt.y()), qRound(qt.width()), qRound(qt.height()));
}

QPointF specPointFromQtPoint(const QPointF& qt, const CoordinateSpace& space)
{
    return space.specPointFromLogicalPoint(qt);
}

QPointF qtPointFromSpecPoint(const QPointF& point, const CoordinateSpace& space)
{
    return space.logicalPointFromSpecPoint(point);
}

} // namespace platform::WindowGeometry
