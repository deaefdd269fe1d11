#pragma once
// The annotation's images: SVG files of ours among the resources,
// "images/<name>.svg", loaded once and drawn at any size.
//
// Main thread only.

#include <QRectF>
#include <QString>

class QPainter;

namespace AnnotationImages {

// Whether the image exists and is a valid SVG file.
bool exists(const QString& name);
// Draws the image into the target rectangle (device coordinates); draws
// nothing for a missing image, which is logged once.
void paint(QPainter& painter, const QString& name, const QRectF& target);

} // namespace AnnotationImages
