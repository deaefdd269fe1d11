/*
 * Scales a picture by a single factor, cuts out its centre and paints that onto a transparent
 * canvas of the target size. The factor and cut are worked out in points, then multiplied by the
 * picture's pixel ratio for the actual copying.
 */
#include "shared/controls/ImageScale.h"

#include <QPainter>

#include <algorithm>

ThumbnailScale thumbnailScaleFor(const QSizeF& imageSize, const QSizeF& target)
{
    ThumbnailScale scale;
    if (imageSize.isEmpty())
        return scale;
    const float rx = float(target.width()) / float(imageSize.width());
    const float ry = float(target.height()) / float(imageSize.height());
    // The larger ratio covers the target: 400 x 200 into 100 x 100 gives 0.25 and 0.5, so 0.5 and
    // a 200 x 100 picture to trim. When both exceed 1 the smaller is used: 50 x 20 gives 2 and 5,
    // so 2 and 100 x 40.
    scale.factor = (rx > 1 && ry > 1) ? std::min(rx, ry) : std::max(rx, ry);
    scale.scaledSize = QSize(int(scale.factor * float(imageSize.width())), int(scale.factor * float(imageSize.height())));
    return scale;
}

QImage scaleAndTrimToSize(const QImage& image, const QSizeF& targetSize)
{
    if (image.isNull() || targetSize.isEmpty())
        return QImage();
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const ThumbnailScale scale = thumbnailScaleFor(image.deviceIndependentSize(), targetSize);
    if (scale.scaledSize.isEmpty())
        return QImage();
    const QImage scaled = image.scaled(scale.scaledSize * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The centre of the scaled picture, limited to the picture.
    const QSize target(int(targetSize.width()), int(targetSize.height()));
    const int cutX = std::max(0, (scale.scaledSize.width() - target.width()) / 2);
    // Zero when the scaled picture is the shorter one; the offset is then applied on the canvas
    // instead, 30 points from the top for the 100 x 40 picture.
    const int cutY = std::max(0, (scale.scaledSize.height() - target.height()) / 2);
    const QSize cut(std::min(target.width(), scale.scaledSize.width()), std::min(target.height(), scale.scaledSize.height()));

    QImage thumbnail(target * ratio, QImage::Format_ARGB32_Premultiplied);
    if (thumbnail.isNull())
        return QImage();
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    const QRect from(QPoint(int(cutX * ratio), int(cutY * ratio)), cut * ratio);
    const QPoint to(int((target.width() - cut.width()) / 2 * ratio), int((target.height() - cut.height()) / 2 * ratio));
    painter.drawImage(to, scaled, from);
    painter.end();
    // Set after painting, because the offsets above are in pixels and a ratio on the canvas would
    // scale them again.
    thumbnail.setDevicePixelRatio(ratio);
    return thumbnail;
}
