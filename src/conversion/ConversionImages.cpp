/*
 * Turns an image name into the path of a bundled SVG, and that path into either an icon that loads
 * the file itself or a pixmap rendered here.
 */
#include "conversion/ConversionImages.h"

#include "platform/BundleInfo.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace ConversionImages {

QString path(const QString& name)
{
    if (name.isEmpty())
        return QString();
    return platform::BundleInfo::pathForResource(QStringLiteral("images/") + name, QStringLiteral("svg"));
}

QIcon icon(const QString& name)
{
    const QString file = path(name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

QPixmap pixmap(const QString& name, const QSize& size)
{
    const QString file = path(name);
    if (file.isEmpty() || size.isEmpty())
        return QPixmap();
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return QPixmap();
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    // The buffer is sized in device pixels: 20 x 20 points at scale 2 make 40 x 40. The ratio set
    // next lets the painter go on in points.
    QPixmap picture(size * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

} // namespace ConversionImages
