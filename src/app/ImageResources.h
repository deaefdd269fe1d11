#pragma once
// The program's pictures: SVG files under resources/images/, looked up by the
// name the windows use ("recordTypeRegion"). A "-hover" twin, when present,
// becomes the icon's active (highlighted) form.
//
// Main thread only (QIcon and QPixmap).

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ImageResources {

// resources/images/<name>.svg; empty when there is no such picture.
QString imagePath(const QString& name);
// The icon of a picture (with its "-hover" twin); a null icon when missing.
QIcon icon(const QString& name);
// The picture drawn at a size in device-independent pixels, sharp on the
// given device pixel ratio.
QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio = 1.0);

} // namespace ImageResources
