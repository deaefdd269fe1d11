#pragma once
// The six shapes the factory makes. Each fixes its tool identifier and
// default width (the manager replaces the width at once with the style bar's),
// turns its drag points into bounds and answers its hit test. How a shape
// looks is the editor view's (AnnotationPainter.h).
//
// Bounds, for the first drag point p0, the last pn and the line width lw:
//   rectangle, ellipse  the box with corners p0 and pn (zero when they are equal)
//   arrow, line         that box grown by lw/2 on every side
//   freehand, marker    the box of every drag point grown by lw/2 + 2
//
// Main thread only.

#include "annotation/ZTBasicCustomView.h"

class ZTSquare : public ZTBasicCustomView {
public:
    ZTSquare();
    QRectF sizeToFit() override;
    // A handle of the bounds, or the band of the stroke (lw wide, centred on
    // the outline); the interior is no hit.
    bool isClickOn(const QPointF& point) const override;
};

class ZTEillpse : public ZTBasicCustomView {
public:
    ZTEillpse();
    QRectF sizeToFit() override;
    // Inside the bounds widened by lw/2: the whole box when it is 15 points
    // or less across, else a ring around the outline.
    bool isClickOn(const QPointF& point) const override;
};

class ZTArrow : public ZTBasicCustomView {
public:
    ZTArrow();
    QRectF sizeToFit() override;
    // Inside the bounds, and near an end point or less than 3 points from
    // the line through both.
    bool isClickOn(const QPointF& point) const override;
};

class ZTRandomLine : public ZTBasicCustomView {
public:
    ZTRandomLine();
    QRectF sizeToFit() override;
    // Inside the 4·lw square around some drag point; the stretches between
    // drag points are not tested.
    bool isClickOn(const QPointF& point) const override;
};

// A straight line: an end-point shape like the arrow, kept with the freehand
// line's family.
class ZTLine : public ZTRandomLine {
public:
    ZTLine();
    QRectF sizeToFit() override;
    bool isClickOn(const QPointF& point) const override;
};

// The highlighter: the freehand line with its own identifier and width.
class ZTHightlight : public ZTRandomLine {
public:
    ZTHightlight();
};
