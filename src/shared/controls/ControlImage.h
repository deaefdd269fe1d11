#pragma once
// An image a control draws: one of the program's SVG icons from
// "<resources>/images/<name>.svg", or a picture such as a thumbnail. It has a
// size in points (an icon's is its view box) and is rendered crisp at the
// device's pixel ratio, so one file serves scale 1 and 2. A null image
// draws nothing.
//
// Main thread only (icons are parsed once and cached).

#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QPointF;
class QRectF;
class QSvgRenderer;

class ControlImage {
public:
    ControlImage() = default;
    // Null when the resources hold no such icon.
    static ControlImage named(const QString& name);
    // A picture at its own size (pixels / device pixel ratio).
    static ControlImage fromImage(const QImage& image);
    // The path of an icon among the resources; empty when there is none.
    static QString pathForImageNamed(const QString& name);

    bool isNull() const { return !m_svg && m_image.isNull(); }
    QString name() const { return m_name; }
    QSizeF size() const { return m_size; }
    // The same image drawn at another size.
    ControlImage withSize(const QSizeF& size) const;

    // Draws the whole image into the rectangle, source-over.
    void drawInRect(QPainter& painter, const QRectF& rect, qreal opacity = 1.0) const;
    // At its own size with its top-left corner at the point.
    void drawAtPoint(QPainter& painter, const QPointF& topLeft, qreal opacity = 1.0) const;
    // A bitmap of the image at its size for that pixel ratio.
    QImage toImage(qreal devicePixelRatio = 1.0) const;
    // For Qt's buttons and labels.
    QIcon icon() const;

    bool operator==(const ControlImage& other) const
    {
        return m_name == other.m_name && m_svg == other.m_svg && m_image.cacheKey() == other.m_image.cacheKey()
            && m_size == other.m_size;
    }

private:
    QString m_name;
    std::shared_ptr<QSvgRenderer> m_svg;
    QImage m_image;
    QSizeF m_size;
};
