#pragma once
// The region overlay's input surface: a view over its whole content that
// takes the keyboard focus and hands presses, releases, pointer moves, drags,
// right presses and keys to the overlay, with positions in the overlay's
// local points (origin bottom left, y upwards).
//
// Main thread only.

#include <QWidget>

class FullScreenWindow;

class ZTEventView : public QWidget {
public:
    ZTEventView(FullScreenWindow* window, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF localPoint(const class QMouseEvent* event) const;

    FullScreenWindow* m_window;
};
