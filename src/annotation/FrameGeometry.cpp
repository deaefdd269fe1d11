/*
 * Converts between frames measured upwards from the parent's bottom and Qt geometry measured
 * downwards from its top. setFrame stores the unrounded frame as a property of the widget, and
 * frame prefers that property to the geometry. A later change of geometry by other means therefore
 * does not show in frame.
 */
#include "annotation/FrameGeometry.h"

#include <QVariant>
#include <QWidget>
#include <cmath>

namespace FrameGeometry {
namespace {

const char* const kFrameProperty = "reelwright.frame";

double parentHeight(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    return parent ? parent->height() : widget.height();
}

} // namespace

void setFrame(QWidget& widget, const QRectF& frame)
{
    widget.setProperty(kFrameProperty, frame);
    // Edges are rounded, not the width, so frames that touch still touch in pixels: x 10.5 and
    // width 20.5 give edges 11 and 31, hence width 20.
    const int left = static_cast<int>(std::lround(frame.x()));
    const int width = static_cast<int>(std::lround(frame.x() + frame.width())) - left;
    if (!widget.parentWidget()) {
        // A widget not yet in a parent gets its size; its place comes with its parent.
        widget.setGeometry(left, widget.y(), width, static_cast<int>(std::lround(frame.height())));
        return;
    }
    const double top = parentHeight(widget) - (frame.y() + frame.height());
    const int topPx = static_cast<int>(std::lround(top));
    widget.setGeometry(left, topPx, width, static_cast<int>(std::lround(top + frame.height())) - topPx);
}

QRectF frame(const QWidget& widget)
{
    const QVariant stored = widget.property(kFrameProperty);
    if (stored.isValid())
        return stored.toRectF();
    // Without a parent, parentHeight gives the widget's own height, so y becomes -g.y().
    const QRect g = widget.geometry();
    return QRectF(g.x(), parentHeight(widget) - (g.y() + g.height()), g.width(), g.height());
}

} // namespace FrameGeometry
