#pragma once
// The images of the conversion windows, by the names the windows use
// ("Completed", "format-mp4"): SVG files of ours under resources/images,
// drawn crisp at any size. A missing image gives a null icon or pixmap.
//
// Main thread only (QPixmap).

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace ConversionImages {

// The file of the image; empty when the resources have none.
QString path(const QString& name);
QIcon icon(const QString& name);
// Drawn at `size` points for the screen's scale.
QPixmap pixmap(const QString& name, const QSize& size);

} // namespace ConversionImages
