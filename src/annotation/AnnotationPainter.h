#pragma once
// Draws annotation snapshots (EntitySnapshot.h) with QPainter, in list order,
// so that later entities cover earlier ones. Every path is stroked with
// round caps and joins, antialiased:
//   "square"      the outline of the bounds
//   "eillpse"     the ellipse inscribed in the bounds
//   "arrow"       a filled head at the last drag point and a wedge from the
//                 first drag point that widens towards it
//   "customLine"  a line through every drag point
//   "light"       the same at twice the width and half the opacity
//   "line"        the first drag point to the last
//   "text"        the text, wrapped at the width of its bounds
// Any other kind draws nothing.
//
// Geometry is that of the editor view (origin bottom left, y upwards); the
// painter's own device is top-left, so this is where the two meet. A text
// entity's bounds are in screen points and are moved into the view by
// `screenOriginOfView` (the view's bottom-left corner in screen points).
//
// Main thread only (fonts).

#include <QPointF>
#include <QVariantList>

class QPainter;

namespace AnnotationPainter {

void drawSnapshots(QPainter& painter, const QVariantList& snapshots, double viewHeight,
                   const QPointF& screenOriginOfView);

// The arrow's outline points for a start S, an end E and width n, as the
// drawing uses them: the head E, P1, P2 and the body's corners Q1, Q2.
struct ArrowGeometry {
    QPointF tip, headWing1, headWing2, bodyCorner1, bodyCorner2;
};
ArrowGeometry arrowGeometry(const QPointF& start, const QPointF& end, int lineWidth);

} // namespace AnnotationPainter
