#pragma once
// Region recordings through the real program on the test desktop (DUMMY0 at
// 0,0 and DUMMY1 at 1920,0): the main window put on a display, the record
// menu's Region with the ready-to-record sheet, the overlay that opens over
// that display, a drag on it and the OK of its size panel, and the pixels of
// the desktop read back. The test process's own windows keep painting while
// it waits.
//
// One test thread; the locks of ShellDesktopTest.

#include "platform/Displays.h"
#include "ShellDesktopFixture.h"
#include "support/ScreenPixels.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <functional>

namespace shelltest {

// Waits while this process's own windows keep painting.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

inline void pumpFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    pumpUntil([&] { return waited.elapsed() >= ms; }, ms + 1000);
}

inline QRect displayPixels(const QString& connector)
{
    for (const platform::DisplayDescription& display : platform::Displays::activeDisplays())
        if (display.connector == connector)
            return display.pixelRect;
    ADD_FAILURE() << "no display " << connector.toStdString();
    return {};
}

// Device pixels per point of a display (above 1 on a scaled test desktop).
inline double displayScale(const QString& connector)
{
    for (const platform::DisplayDescription& display : platform::Displays::activeDisplays())
        if (display.connector == connector)
            return display.scaleFactor;
    ADD_FAILURE() << "no display " << connector.toStdString();
    return 1.0;
}

// Where Qt must place a window of ours to cover these root pixels.
inline QRect qtRectOfPixels(const QRect& pixels)
{
    const platform::CoordinateSpace space = platform::Displays::currentCoordinateSpace();
    const QPointF topLeft = space.logicalPointFromPixelPoint(QPointF(pixels.topLeft()));
    const QPointF bottomRight = space.logicalPointFromPixelPoint(QPointF(pixels.topLeft() + QPoint(pixels.width(), pixels.height())));
    return QRectF(topLeft, bottomRight).toRect();
}

using testenv::rootColour;

inline void xdotool(const QStringList& arguments)
{
    run(QStringLiteral("xdotool"), arguments);
}

inline QStringList moveTo(const QPoint& pixel)
{
    return {QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y())};
}

inline void clickAt(const QPoint& pixel)
{
    xdotool(moveTo(pixel) << QStringLiteral("click") << QStringLiteral("1"));
}

class RegionShellDesktopTest : public ShellDesktopTest {
protected:
    // Puts the main window on a display and gives it the keyboard: the
    // overlay opens on the display of the window with the keyboard.
    void placeMainWindowOn(const QRect& display)
    {
        const QString main = m_program->mainWindow();
        ASSERT_FALSE(main.isEmpty());
        xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), main, QString::number(display.x() + 20),
                 QStringLiteral("420")});
        m_program->activate(main);
        ASSERT_TRUE(display.contains(m_program->windowGeometry(main).center()));
    }

    // Region from the record menu; the overlay that covers the display.
    QString startRegionRecording(const QRect& display)
    {
        openRecordMenuAndChoose(0);
        // The pointer out of the way: on the other display no window is hovered.
        const QRect other = display.x() == 0 ? QRect(display.right() + 1, 0, 10, 10) : QRect(0, 0, 10, 10);
        xdotool(moveTo(other.center()));
        QString overlay;
        pumpUntil(
            [&] {
                for (const QString& window : m_program->visibleWindows())
                    if (m_program->windowGeometry(window) == display)
                        overlay = window;
                return !overlay.isEmpty();
            },
            10000);
        pumpFor(400); // shown with the keyboard and painted
        return overlay;
    }

    // A drag on the overlay from `from` to `to` (root pixels).
    static void dragOnOverlay(const QPoint& from, const QPoint& to)
    {
        xdotool(moveTo(from) << QStringLiteral("mousedown") << QStringLiteral("1") << moveTo((from + to) / 2)
                             << QStringLiteral("sleep") << QStringLiteral("0.05") << moveTo(to)
                             << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mouseup")
                             << QStringLiteral("1"));
        pumpFor(400);
    }

    bool overlayIsGone(const QString& overlay)
    {
        return pumpUntil([&] { return !m_program->visibleWindows().contains(overlay); }, 5000);
    }

    // OK of the size panel under the selection's bottom-right corner
    // (`selection` in root pixels): 5 points below it, 50 high, its OK
    // button last, 11 points from the panel's right end.
    static void clickOk(const QRect& selection, double scale = 1.0)
    {
        clickAt(QPoint(selection.x() + selection.width() - int(std::lround((11 + 14) * scale)),
                       selection.y() + selection.height() + int(std::lround((5 + 25) * scale))));
    }
};

} // namespace shelltest
