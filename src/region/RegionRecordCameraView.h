#pragma once
// The webcam overlay of a screen recording: a view in the recording panel's
// window that the main window fills with a live, mirrored camera preview (a
// child widget following the view's size). The user drags it anywhere inside
// the recorded region; the toolbar's size list resizes it to a camera size.
// It keeps itself inside the region.
//
// Frames and the region are in the panel window's points (origin at its
// bottom-left corner, y upwards). Pointer positions are global; only their
// differences are used, which are the same in every space (with y turned
// upwards).
//
// Main thread only.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class RegionRecordCameraView : public QWidget {
public:
    static constexpr double kMinWidth = 158;
    static constexpr double kMinHeight = 120;

    explicit RegionRecordCameraView(QWidget* parent = nullptr);

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return _backColor; }
    void setRegionRect(const QRectF& rect) { m_regionRect = rect; }
    QRectF regionRect() const { return m_regionRect; }

    // The frame in the parent's points (bottom left, y up).
    void setFrame(const QRectF& frame);
    QRectF frame() const;
    // Resizes to a camera size, kept inside the region.
    void updateCameraViewSize(const QSizeF& size);
    // Drops the camera preview the main window put in (when the webcam is
    // switched off).
    void removePreview();

    // The frame after a drag by `delta` (points, y up), kept inside the region.
    static QRectF draggedFrame(const QRectF& frame, const QPointF& delta, const QRectF& region);
    // The frame for a camera size, moved left or down just enough to stay in
    // the region; the region itself for a size larger than it.
    static QRectF resizedFrame(const QRectF& frame, const QSizeF& size, const QRectF& region);

    // The handlers of the pointer (positions global, Qt's y downwards).
    void mouseDown(const QPointF& globalPosition);
    void mouseDragged(const QPointF& globalPosition);
    void mouseUp();

    // The cursor shape the view shows now.
    Qt::CursorShape cursorShape() const { return cursor().shape(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    QColor _backColor = Qt::black;
    QPointF _beginPoint;
    qint64 _direction = 0;
    QRectF lastRect;
    QRectF m_regionRect;
    bool m_pressed = false;
};
