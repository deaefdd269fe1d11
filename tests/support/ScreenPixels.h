#pragma once
// What the screen shows at a root pixel, for desktop tests that check
// pixels: on a scaled test desktop (scripts/test-desktop.sh --scale) a point
// has several device pixels, and this reads the device pixel itself.
//
// Header-only. Main thread (grabs through Qt's screens).

#include "platform/Displays.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QScreen>

namespace testenv {

// The picture of the screen that shows a root pixel, in device pixels, and in
// `origin` the root pixel of its top-left corner (a screen's top-left corner
// is the same in Qt's coordinates and in pixels). Null off every screen.
inline QImage rootPicture(const QPoint& pixel, QPoint* origin)
{
    const platform::CoordinateSpace space = platform::Displays::currentCoordinateSpace();
    QScreen* screen = QGuiApplication::screenAt(space.logicalPointFromPixelPoint(QPointF(pixel)).toPoint());
    if (!screen)
        return {};
    *origin = screen->geometry().topLeft();
    return screen->grabWindow(0).toImage();
}

inline QColor rootColour(const QPoint& pixel)
{
    QPoint origin;
    const QImage picture = rootPicture(pixel, &origin);
    return picture.isNull() ? QColor() : picture.pixelColor(pixel - origin);
}

} // namespace testenv
