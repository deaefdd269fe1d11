/*
 * Drives a manager by mouse calls in the view's own points and draws its editor view into an
 * image. The constructor attaches the view, sets its region and then enables editing, so a test
 * can start a stroke at once. Each mouse helper adds the view's corner, so (10, 10) goes out as
 * (60, 50) in the host.
 */
#include "annotation/support/EditorFixture.h"

#include <QPainter>

namespace annotationtest {

EditorFixture::EditorFixture()
{
    host.setGeometry(0, 0, 400, 300);
    manager.setCoordinateSpace(platform::CoordinateSpace{QRect(0, 0, 1000, 800), 1.0});
    // Reads the member at each call, so a test may move the pointer later.
    manager.setPointerLocationSource([this] { return pointer; });
    manager.addGraffitViewTo(&host, QRectF(kViewX, kViewY, kViewWidth, kViewHeight),
                             ZTGraffitManager::Ordering::Below, nullptr);
    manager.setRegionRect(QRectF(kScreenOriginX, kScreenOriginY, kViewWidth, kViewHeight));
    manager.setEditEnable(true);
}

void EditorFixture::down(double x, double y, int clickCount)
{
    manager.mouseDown(event(GraffitMouseEvent::LeftMouseDown, x + kViewX, y + kViewY, &host, clickCount));
}

void EditorFixture::dragTo(double x, double y)
{
    manager.mouseDragged(event(GraffitMouseEvent::LeftMouseDragged, x + kViewX, y + kViewY, &host));
}

void EditorFixture::up(double x, double y, int clickCount)
{
    manager.mouseUp(event(GraffitMouseEvent::LeftMouseUp, x + kViewX, y + kViewY, &host, clickCount));
}

void EditorFixture::move(double x, double y)
{
    manager.mouseMoved(event(GraffitMouseEvent::MouseMoved, x + kViewX, y + kViewY, &host));
}

void EditorFixture::stroke(std::initializer_list<QPointF> points)
{
    // The list must not be empty. The first point is sent twice, as press and as drag.
    const QPointF first = *points.begin();
    down(first.x(), first.y());
    QPointF last = first;
    for (const QPointF& p : points) {
        dragTo(p.x(), p.y());
        last = p;
    }
    up(last.x(), last.y());
}

QImage EditorFixture::render()
{
    QImage image(static_cast<int>(kViewWidth), static_cast<int>(kViewHeight), QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, and inked() relies on alpha 0 where nothing is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    manager.editorView()->drawAnnotations(painter);
    painter.end();
    return image;
}

} // namespace annotationtest
