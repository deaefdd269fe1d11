#include "platform/WindowGeometry.h"

#include "platform/Displays.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform::WindowGeometry {
namespace {

// Qt's logical pixels per X pixel (1 unless Qt scales the interface).
double devicePixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

QRectF scaled(const QRectF& rect, double factor)
{
    return QRectF(rect.x() * factor, rect.y() * factor, rect.width() * factor, rect.height() * factor);
}

} // namespace

QRectF specRectFromQtRect(const QRectF& qt)
{
    return specRectFromQtRect(qt, Displays::currentCoordinateSpace());
}

QRect qtRectFromSpecRect(const QRectF& points)
{
    return qtRectFromSpecRect(points, Displays::currentCoordinateSpace());
}

QPointF specPointFromQtPoint(const QPointF& qt)
{
    return specPointFromQtPoint(qt, Displays::currentCoordinateSpace());
}

QPointF qtPointFromSpecPoint(const QPointF& point)
{
    return qtPointFromSpecPoint(point, Displays::currentCoordinateSpace());
}

QRectF specRectFromQtRect(const QRectF& qt, const CoordinateSpace& space)
{
    return space.specRectFromPixelRect(scaled(qt, devicePixelRatio()));
}

QRect qtRectFromSpecRect(const QRectF& points, const CoordinateSpace& space)
{
    const QRectF qt = scaled(space.pixelRectFromSpecRect(points), 1.0 / devicePixelRatio());
    return QRect(qRound(qt.x()), qRound(qt.y()), qRound(qt.width()), qRound(qt.height()));
}

QPointF specPointFromQtPoint(const QPointF& qt, const CoordinateSpace& space)
{
    return space.specPointFromPixelPoint(qt * devicePixelRatio());
}

QPointF qtPointFromSpecPoint(const QPointF& point, const CoordinateSpace& space)
{
    return space.pixelPointFromSpecPoint(point) / devicePixelRatio();
}

} // namespace platform::WindowGeometry
