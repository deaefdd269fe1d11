#pragma once
// Frames of the annotation's controls are given with the origin at the
// parent's bottom-left corner and y upwards, like every frame of the models.
// Qt places children from the top left; these two helpers are where a frame
// becomes a widget geometry. The frame given is remembered as it was (with
// its half points), so that what was laid out can be read back exactly.
//
// Main thread only.

#include <QRectF>

class QWidget;

namespace FrameGeometry {

// Places the widget in its parent (the parent's height must already be
// final) at the frame, rounded to whole pixels, and remembers the frame.
void setFrame(QWidget& widget, const QRectF& frame);
// The frame last given, else the one the widget's geometry gives.
QRectF frame(const QWidget& widget);

} // namespace FrameGeometry
