/*
 * Turns short test calls into events and reads results back from rendered images. Entities get
 * plain drag events by direct call, without a press or release, while widgets get Qt events
 * through QApplication::sendEvent. That call is synchronous, so a test can check the widget on the
 * next line.
 */
#include "annotation/support/AnnotationTestSupport.h"

#include "annotation/ZTBasicCustomView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>

namespace annotationtest {

GraffitMouseEvent event(GraffitMouseEvent::Type type, double x, double y, const QWidget* window, int clickCount)
{
    GraffitMouseEvent e;
    e.type = type;
    e.location = QPointF(x, y);
    e.window = window;
    e.clickCount = clickCount;
    return e;
}

void drag(ZTBasicCustomView& entity, std::initializer_list<QPointF> points)
{
    for (const QPointF& p : points)
        entity.mouseDragged(event(GraffitMouseEvent::LeftMouseDragged, p.x(), p.y()));
}

namespace {

void send(QWidget* widget, QEvent::Type type, const QPointF& at)
{
    // Qt reports the buttons still held after the event, so a release carries none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

} // namespace

void press(QWidget* widget, const QPointF& at)
{
    send(widget, QEvent::MouseButtonPress, at);
}

void release(QWidget* widget, const QPointF& at)
{
    send(widget, QEvent::MouseButtonRelease, at);
}

void click(QWidget* widget)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    press(widget, centre);
    release(widget, centre);
}

void enter(QWidget* widget)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &e);
}

void leave(QWidget* widget)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(widget, &e);
}

QColor pixel(const QImage& image, double x, double y)
{
    // Flips y: in a 200-high image y = 10.5 reads row floor(189.5) = 189. y must be above 0, since
    // 0 gives row 200, past the last.
    return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(image.height() - y)));
}

bool inked(const QImage& image, double x, double y)
{
    return pixel(image, x, y).alpha() > 0;
}

} // namespace annotationtest
