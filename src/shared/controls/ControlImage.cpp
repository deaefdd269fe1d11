/*
 * Looks an icon up by name, parses its SVG file once into a process-wide cache, and paints it or a
 * plain picture through one routine. An image holds either a shared renderer or a bitmap, plus a
 * size in points that may differ from the source's own. Drawing at a point, rasterising and
 * building a QIcon all end in drawInRect, so a change there shows in each of them.
 */
#include "shared/controls/ControlImage.h"

#include "platform/BundleInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

std::shared_ptr<QSvgRenderer> rendererFor(const QString& path)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const auto found = cache.constFind(path);
    if (found != cache.constEnd())
        return *found;
    auto renderer = std::make_shared<QSvgRenderer>(path);
    // A file that does not parse is cached as a null renderer, so it is read once and not again at
    // every lookup.
    if (!renderer->isValid())
        renderer.reset();
    cache.insert(path, renderer);
    return renderer;
}

} // namespace

QString ControlImage::pathForImageNamed(const QString& name)
{
    if (name.isEmpty())
        return QString();
    const QString path = QDir(platform::BundleInfo::resourcesPath()).filePath(QStringLiteral("images/%1.svg").arg(name));
    return QFileInfo::exists(path) ? path : QString();
}

ControlImage ControlImage::named(const QString& name)
{
    ControlImage image;
    const QString path = pathForImageNamed(name);
    if (path.isEmpty())
        return image;
    image.m_svg = rendererFor(path);
    // Name and size are still unset here, so a failed icon equals a default-constructed image.
    if (!image.m_svg)
        return image;
    image.m_name = name;
    image.m_size = image.m_svg->viewBoxF().size();
    return image;
}

ControlImage ControlImage::fromImage(const QImage& picture)
{
    ControlImage image;
    if (picture.isNull())
        return image;
    image.m_image = picture;
    image.m_size = picture.deviceIndependentSize();
    return image;
}

ControlImage ControlImage::withSize(const QSizeF& size) const
{
    ControlImage copy = *this;
    // Only the size changes: the copy shares the renderer or the picture's pixels with the
    // original.
    copy.m_size = size;
    return copy;
}

void ControlImage::drawInRect(QPainter& painter, const QRectF& rect, qreal opacity) const
{
    if (isNull() || rect.isEmpty())
        return;
    painter.save();
    // Multiplies with what the painter already has: 0.5 on a painter at 0.5 draws at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_svg) {
        m_svg->render(&painter, rect);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, m_image);
    }
    painter.restore();
}

void ControlImage::drawAtPoint(QPainter& painter, const QPointF& topLeft, qreal opacity) const
{
    drawInRect(painter, QRectF(topLeft, m_size), opacity);
}

QImage ControlImage::toImage(qreal devicePixelRatio) const
{
    if (isNull())
        return QImage();
    const QSize pixels = (m_size * devicePixelRatio).toSize();
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    // Set before the painter opens, so that drawing is in points: a 16 x 16 icon at ratio 2 gets
    // 32 x 32 pixels, and the 16 x 16 rectangle below fills them.
    bitmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawInRect(painter, QRectF(QPointF(0, 0), m_size));
    return bitmap;
}

QIcon ControlImage::icon() const
{
    if (isNull())
        return QIcon();
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(toImage(ratio)));
    return icon;
}
