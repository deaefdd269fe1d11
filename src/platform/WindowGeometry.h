#pragma once
// Where a window goes: between the model's points (origin at the bottom-left
// corner of the primary display, y upwards) and Qt's global window coordinates
// (logical pixels, origin top left, y downwards). Controls compute placements
// in points, as every other frame of the program is kept, and hand the result
// to Qt through these.
//
// Qt's logical coordinates are the points of each display turned y
// downwards (see Displays.h), so a window lands on the device pixels of its
// points at any scale factor.
//
// Main thread only (reads Qt's screens); every call without a coordinate
// space asks the X server for the current displays afresh.

#include "platform/Displays.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace platform::WindowGeometry {

QRectF specRectFromQtRect(const QRectF& qt);
// Rounded to whole logical pixels.
QRect qtRectFromSpecRect(const QRectF& points);
QPointF specPointFromQtPoint(const QPointF& qt);
QPointF qtPointFromSpecPoint(const QPointF& point);

// The same against displays read once by the caller (Displays::
// currentCoordinateSpace()), for windows that convert on every pointer move.
QRectF specRectFromQtRect(const QRectF& qt, const CoordinateSpace& space);
QRect qtRectFromSpecRect(const QRectF& points, const CoordinateSpace& space);
QPointF specPointFromQtPoint(const QPointF& qt, const CoordinateSpace& space);
QPointF qtPointFromSpecPoint(const QPointF& point, const CoordinateSpace& space);

} // namespace platform::WindowGeometry
