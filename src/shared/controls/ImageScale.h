#pragma once
// A thumbnail of exactly a requested size: the image is scaled by one factor
// until it covers the target (an image smaller than the target in both
// directions is enlarged only until it reaches it in one direction), and the
// centre of the scaled picture is cut out. Where the scaled picture is
// smaller than the target it is centred on a transparent background, so the
// answer always has the target size and is never distorted.
//
// Sizes are in points (the image's pixels over its device pixel ratio).
// Thread-safe: no state (QImage only).

#include <QImage>
#include <QSizeF>

// A null image when the image is null or the scaled size would be empty.
QImage scaleAndTrimToSize(const QImage& image, const QSizeF& targetSize);

// The scale factor and the scaled size (truncated to whole points) the
// thumbnail uses, computed in single precision.
struct ThumbnailScale {
    float factor = 0;
    QSize scaledSize;
};
ThumbnailScale thumbnailScaleFor(const QSizeF& imageSize, const QSizeF& targetSize);
