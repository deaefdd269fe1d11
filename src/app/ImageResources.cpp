/*
 * Finds pictures by name and turns them into icons or into pixmaps drawn at a requested size,
 * returning a null icon or pixmap when there is nothing to draw.
 */
#include "app/ImageResources.h"

#include "shared/controls/ControlImage.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ImageResources {

QString imagePath(const QString& name)
{
    return ControlImage::pathForImageNamed(name);
}

QIcon icon(const QString& name)
{
    const QString path = imagePath(name);
    if (path.isEmpty())
        return {};
    QIcon result(path);
    const QString hover = imagePath(name + QStringLiteral("-hover"));
    if (!hover.isEmpty()) {
        for (const int side : {16, 20, 24, 32, 48})
            result.addFile(hover, QSize(side, side), QIcon::Active);
    }
    return result;
}

QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(imagePath(name));
    if (!renderer.isValid())
        return {};
    // At ratio 2, a 200 x 200 picture is drawn on 400 x 400 pixels; the ratio set after painting
    // makes it measure 200 x 200 again.
    QPixmap result(size * devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace ImageResources
