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

inline QColor rootColour(const QPoint& pixel)
{
    const platform::CoordinateSpace space = platform::Displays::currentCoordinateSpace();
    QScreen* screen = QGuiApplication::screenAt(space.logicalPointFromPixelPoint(QPointF(pixel)).toPoint());
    if (!screen)
        return {};
    // A screen's top-left corner is the same in Qt's coordinates and in pixels.
    return screen->grabWindow(0).toImage().pixelColor(pixel - screen->geometry().topLeft());
}

} // namespace testenv
