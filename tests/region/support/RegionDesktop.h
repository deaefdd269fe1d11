#pragma once
// What the region desktop tests share: running xdotool and xrandr, spinning
// the event loop until something holds, the test desktop's displays, a
// delegate that records what the overlay reports, and the root pixel of an
// overlay-local point. Points and pixels differ on a scaled test desktop
// (scripts/test-desktop.sh --scale): xdotool moves in root pixels.
//
// Header-only. Main thread.

#include "platform/Displays.h"
#include "platform/WindowGeometry.h"
#include "region/FullScreenWindow.h"
#include "region/FullScreenWindowDelegate.h"
#include "region/RegionRecordFlow.h"
#include "shared/ToolScreen.h"
#include "support/ScreenPixels.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <functional>

namespace regiondesktop {

// Runs a tool to its end; its exit code (-1 when it could not run).
inline int run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline void xdotool(const QStringList& arguments)
{
    QString output;
    ASSERT_EQ(run(QStringLiteral("xdotool"), arguments, &output), 0) << output.toStdString();
}

inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

inline platform::DisplayDescription displayNamed(const QString& connector)
{
    for (const platform::DisplayDescription& d : platform::Displays::activeDisplays())
        if (d.connector == connector)
            return d;
    ADD_FAILURE() << "no display " << connector.toStdString();
    return {};
}

inline ScreenInfo screenInfoOf(const platform::DisplayDescription& display)
{
    return ToolScreen::getScreenInfoWithScreen(&display).value_or(ScreenInfo());
}

// The root pixel under a point of Qt's logical coordinates (a widget's
// mapToGlobal): at a scale above 100 % a point has several device pixels.
inline QPoint rootPixelOfQtPoint(const QPointF& logical)
{
    return platform::Displays::currentCoordinateSpace().pixelPointFromLogicalPoint(logical).toPoint();
}

// The root pixel under a point local to a display (its points, y up).
inline QPoint rootPixelOn(const platform::DisplayDescription& display, const QPointF& local)
{
    return platform::Displays::currentCoordinateSpace().pixelPointFromSpecPoint(local + display.frame.topLeft()).toPoint();
}

using testenv::rootColour;

// Where Qt places a window that covers the display.
inline QRect qtRectOf(const platform::DisplayDescription& display)
{
    return platform::WindowGeometry::qtRectFromSpecRect(display.frame);
}

// The root pixel under an overlay-local point.
inline QPoint rootPixel(const FullScreenWindow& overlay, const QPointF& local)
{
    const auto surface = platform::CoordinateSpace::ofSurface(overlay.size());
    return rootPixelOfQtPoint(QPointF(overlay.geometry().topLeft()) + surface.pixelPointFromSpecPoint(local));
}

inline QStringList moveTo(const QPoint& pixel)
{
    return {QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y())};
}

// Presses at one local point, drags through the middle to the other, releases.
inline void dragOn(const FullScreenWindow& overlay, const QPointF& from, const QPointF& to)
{
    QStringList steps = moveTo(rootPixel(overlay, from));
    steps << QStringLiteral("mousedown") << QStringLiteral("1");
    steps << moveTo(rootPixel(overlay, (from + to) / 2)) << QStringLiteral("sleep") << QStringLiteral("0.05");
    steps << moveTo(rootPixel(overlay, to)) << QStringLiteral("sleep") << QStringLiteral("0.05");
    steps << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(steps);
}

// Clicks the middle of a widget.
inline void clickOn(const QWidget& widget)
{
    const QPoint centre = rootPixelOfQtPoint(widget.mapToGlobal(QRectF(widget.rect()).center()));
    xdotool(moveTo(centre) << QStringLiteral("click") << QStringLiteral("1"));
}

struct RecordingDelegate : FullScreenWindowDelegate {
    QList<QRectF> selected;
    int cancels = 0;
    std::function<void(FullScreenWindow*, const QRectF&)> onSelect;
    void selectRegionWindow(FullScreenWindow* window, const QRectF& rect) override
    {
        selected.append(rect);
        if (onSelect)
            onSelect(window, rect);
    }
    void didCancelSelectRegion(FullScreenWindow*) override { ++cancels; }
};

// Opens the overlay on a display as the record flow does (window snapshot
// first) and waits until it is shown with the keyboard.
inline FullScreenWindow* openShown(const platform::DisplayDescription& display, const QRectF& initial,
                                   FullScreenWindowDelegate* delegate)
{
    FullScreenWindow* overlay = RegionRecordFlow::openOverlay(screenInfoOf(display), initial, delegate, 0);
    const bool shown = spinUntil([&] { return overlay->isVisible() && overlay->isActiveWindow(); }, 5000);
    EXPECT_TRUE(shown) << "the overlay did not come up focused";
    EXPECT_TRUE(overlay->holdsKeyboard());
    spinFor(150); // mapped and painted
    return overlay;
}

} // namespace regiondesktop
