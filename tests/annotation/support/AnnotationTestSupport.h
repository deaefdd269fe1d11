#pragma once
// Helpers of the annotation tests: mouse events for the manager and the
// entities, Qt mouse events for the controls, and pixels of rendered images
// read in the y-up points the annotation uses.

#include "annotation/GraffitMouseEvent.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QVariantMap>
#include <memory>

class QWidget;
class ZTBasicCustomView;

namespace annotationtest {

// An event at a location in global screen points, or in the window's points.
GraffitMouseEvent event(GraffitMouseEvent::Type type, double x, double y, const QWidget* window = nullptr,
                        int clickCount = 1);
// Feeds drag points to an entity (as the editor view does).
void drag(ZTBasicCustomView& entity, std::initializer_list<QPointF> points);

// Qt mouse handling of a control, at a position in its own pixels.
void press(QWidget* widget, const QPointF& at);
void release(QWidget* widget, const QPointF& at);
void click(QWidget* widget);
void enter(QWidget* widget);
void leave(QWidget* widget);

// The colour of the pixel that holds the y-up point (x, y) of an image.
QColor pixel(const QImage& image, double x, double y);
// Whether the pixel shows something (its alpha is above 0).
bool inked(const QImage& image, double x, double y);

} // namespace annotationtest
