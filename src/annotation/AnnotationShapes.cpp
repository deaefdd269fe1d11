/*
 * Computes the bounds of each drawn shape and decides whether a click hits it. sizeToFit() derives
 * mVctualRect from the drag points, and most hit tests read that stored rectangle, so it must run
 * again after the points or the line width change. Shapes spanned by two points use just the first
 * and last drag point; the freehand line uses them all. The constructors set each tool's id and
 * starting width.
 */
#include "annotation/AnnotationShapes.h"

#include <algorithm>
#include <cmath>

namespace {

// The drag may go in any direction: (10,40) to (4,25) gives x 4, y 25, width 6, height 15. A press
// without movement gives a null rectangle.
QRectF cornerBox(const QPointF& p0, const QPointF& pn)
{
    // Exact equality: QPointF's == is fuzzy.
    if (p0.x() == pn.x() && p0.y() == pn.y())
        return {};
    return {std::min(p0.x(), pn.x()), std::min(p0.y(), pn.y()), std::abs(pn.x() - p0.x()),
            std::abs(pn.y() - p0.y())};
}

// Padding by half the line width on every side keeps a level or upright line from having an empty
// box: (0,0) to (10,0) at width 6 gives x -3, y -3, width 16, height 6.
QRectF segmentBox(const QPointF& p0, const QPointF& pn, double lw)
{
    return {std::min(p0.x(), pn.x()) - lw / 2, std::min(p0.y(), pn.y()) - lw / 2,
            std::abs(pn.x() - p0.x()) + lw, std::abs(pn.y() - p0.y()) + lw};
}

// The square of side 2·half centred on the point.
QRectF squareAround(const QPointF& p, double half)
{
    return {p.x() - half, p.y() - half, 2 * half, 2 * half};
}

// The end-point test shared by the arrow and the straight line.
bool segmentHit(const QRectF& bounds, const QPointF& p0, const QPointF& pn, double lw, const QPointF& p)
{
    // This check must come first: the distance below is measured to the endless line through both
    // ends, and the box is what limits it to the segment.
    if (!graffitRectContainsPoint(bounds, p))
        return false;
    if (graffitRectContainsPoint(squareAround(p0, lw), p) || graffitRectContainsPoint(squareAround(pn, lw), p))
        return true;
    const double r0 = std::hypot(p.x() - p0.x(), p.y() - p0.y());
    const double rn = std::hypot(p.x() - pn.x(), p.y() - pn.y());
    const double length = std::hypot(p0.x() - pn.x(), p0.y() - pn.y());
    // Equal ends have no line to measure from, and the division below would be by zero.
    if (length == 0)
        return false;
    // Heron's formula gives the triangle's area, and twice that over the
    // base its height: the point's distance from the line.
    const double s = (r0 + rn + length) / 2;
    // With ends (0,0) and (24,0), width 11 and a click at (12,5), the sides are 13, 13 and 24, s
    // is 25, the area 60 and the distance 5: a miss. The reach of 3 is the same for every line
    // width.
    const double area = std::sqrt(s * (s - r0) * (s - rn) * (s - length));
    return 2 * area / length < 3;
}

} // namespace

// ---------------------------------------------------------------- rectangle

ZTSquare::ZTSquare()
{
    mViewID = GraffitToolID::Square;
    mLineWidth = 3;
}

QRectF ZTSquare::sizeToFit()
{
    mVctualRect = cornerBox(getPointWithIndex(0), getPointWithIndex(mDragePointList.size() - 1));
    return mVctualRect;
}

bool ZTSquare::isClickOn(const QPointF& point) const
{
    // Resize handles count as part of the shape, even where they reach beyond the outline.
    if (getResizeDirection(point) != GraffitDirection::NoHandle)
        return true;
    const double lw = mLineWidth;
    const QRectF& r = mVctualRect;
    const QRectF outer(r.x() - lw / 2, r.y() - lw / 2, r.width() + lw, r.height() + lw);
    const QRectF inner(r.x() + lw / 2, r.y() + lw / 2, r.width() - lw, r.height() - lw);
    // Only the band of the outline is hit, not the interior. A 100 by 50 rectangle at the origin
    // with width 3 is hit at (50,1) but not at (50,25).
    return graffitRectContainsPoint(outer, point) && !graffitRectContainsPoint(inner, point);
}

// ---------------------------------------------------------------- ellipse

ZTEillpse::ZTEillpse()
{
    mViewID = GraffitToolID::Ellipse;
    mLineWidth = 3;
}

QRectF ZTEillpse::sizeToFit()
{
    mVctualRect = cornerBox(getPointWithIndex(0), getPointWithIndex(mDragePointList.size() - 1));
    return mVctualRect;
}

bool ZTEillpse::isClickOn(const QPointF& point) const
{
    const double lw = mLineWidth;
    const QRectF& r = mVctualRect;
    if (!graffitRectContainsPoint(QRectF(r.x() - lw / 2, r.y() - lw / 2, r.width() + lw, r.height() + lw), point))
        return false;
    // An ellipse this narrow or low is hit anywhere in its padded box.
    if (r.width() <= 15 || r.height() <= 15)
        return true;
    const double a = (r.width() - lw) / 2;
    const double b = (r.height() - lw) / 2;
    // The offsets from the centre are cut to whole numbers towards zero, so 46.9 counts as 46.
    const auto dx = static_cast<long long>(point.x() - (r.x() + r.width() / 2));
    const auto dy = static_cast<long long>(point.y() - (r.y() + r.height() / 2));
    const float v = static_cast<float>(static_cast<double>(dx * dx) / (a * a) + static_cast<double>(dy * dy) / (b * b));
    // The ellipse equation gives 1 on the curve, less inside and more outside. At 103 by 103 with
    // width 3 both half axes are 50: an offset of 47 along one axis gives 0.88, a hit, and 46
    // gives 0.846, a miss.
    return v >= 0.85 && v <= 1.3;
}

// ---------------------------------------------------------------- arrow

ZTArrow::ZTArrow()
{
    mViewID = GraffitToolID::Arrow;
    mLineWidth = 6;
}

QRectF ZTArrow::sizeToFit()
{
    mVctualRect = segmentBox(getPointWithIndex(0), getPointWithIndex(mDragePointList.size() - 1), mLineWidth);
    return mVctualRect;
}

bool ZTArrow::isClickOn(const QPointF& point) const
{
    return segmentHit(mVctualRect, getPointWithIndex(0), getPointWithIndex(mDragePointList.size() - 1), mLineWidth,
                      point);
}

// ---------------------------------------------------------------- freehand line

ZTRandomLine::ZTRandomLine()
{
    mViewID = GraffitToolID::CustomLine;
    mLineWidth = 3;
}

QRectF ZTRandomLine::sizeToFit()
{
    // The search below starts from the first point, so an empty list needs its own answer.
    if (mDragePointList.isEmpty()) {
        mVctualRect = {};
        return mVctualRect;
    }
    const QPointF first = getPointWithIndex(0);
    double minX = first.x(), maxX = first.x(), minY = first.y(), maxY = first.y();
    for (qsizetype i = 1; i < mDragePointList.size(); ++i) {
        const QPointF p = getPointWithIndex(i);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const double lw = mLineWidth;
    // Adds half the line width and 2 more on each side: (0,0) to (10,0) at width 3 gives x -3.5, y
    // -3.5, width 17, height 7.
    mVctualRect = QRectF(minX - lw / 2 - 2, minY - lw / 2 - 2, maxX - minX + lw + 4, maxY - minY + lw + 4);
    return mVctualRect;
}

bool ZTRandomLine::isClickOn(const QPointF& point) const
{
    const double lw = mLineWidth;
    for (qsizetype i = 0; i < mDragePointList.size(); ++i) {
        // Each point accepts clicks up to twice the line width away in x and y, 6 at width 3. The
        // stored rectangle is not consulted.
        if (graffitRectContainsPoint(squareAround(getPointWithIndex(i), 2 * lw), point))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- straight line

ZTLine::ZTLine()
{
    mViewID = GraffitToolID::Line;
    mLineWidth = 3;
}

QRectF ZTLine::sizeToFit()
{
    mVctualRect = segmentBox(getPointWithIndex(0), getPointWithIndex(mDragePointList.size() - 1), mLineWidth);
    return mVctualRect;
}

bool ZTLine::isClickOn(const QPointF& point) const
{
    return segmentHit(mVctualRect, getPointWithIndex(0), getPointWithIndex(mDragePointList.size() - 1), mLineWidth,
                      point);
}

// ---------------------------------------------------------------- highlighter

ZTHightlight::ZTHightlight()
{
    mViewID = GraffitToolID::Light;
    // The painter strokes this kind at twice its line width, so 6 comes out 12 wide.
    mLineWidth = 6;
}
