#pragma once
// Where a window goes: between the model's points (origin at the bottom-left
// corner of the primary display, y upwards) and Qt's global window coordinates
// (logical pixels, origin top left, y downwards). Controls compute placements
// in points, as every other frame of the program is kept, and hand the result
// to Qt through these.
//
// Main thread only (reads Qt's screens); every call asks the X server for the
// current displays afresh.

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace platform::WindowGeometry {

QRectF specRectFromQtRect(const QRectF& qt);
// Rounded to whole logical pixels.
QRect qtRectFromSpecRect(const QRectF& points);
QPointF specPointFromQtPoint(const QPointF& qt);
QPointF qtPointFromSpecPoint(const QPointF& point);

} // namespace platform::WindowGeometry
