#pragma once
// ToolScreen: makes ScreenInfo values from the active displays and finds the
// display under a rectangle or a point. A "screen" here is the platform's
// description of one display (platform::DisplayDescription), in the order of
// platform::Displays::activeDisplays(): the primary first, then by position.
//
// Rectangles and points are in the model convention (points, origin at the
// bottom-left corner of the primary display, y upwards), like every frame.
//
// Thread-safe: no state; each call asks the X server afresh.

#include "platform/Displays.h"
#include "shared/ScreenInfo.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class ToolScreen {
public:
    using Screen = platform::DisplayDescription;

    // Nothing for no screen.
    static std::optional<ScreenInfo> getScreenInfoWithScreen(const Screen* screen);
    static std::optional<ScreenInfo> getScreenInfoWithScreen(const std::optional<Screen>& screen);
    // The screen holding the window with keyboard focus (else the primary);
    // nothing when there is no display at all.
    static std::optional<ScreenInfo> getMainScreenInfo();
    // The first screen whose frame starts at x 0, else the main screen.
    static std::optional<Screen> getFirstScreen();
    // The display the rectangle lies on (the first it intersects, else the
    // primary); nothing when there is no display.
    static std::optional<ScreenInfo> getScreenInfoWithRect(const QRectF& rect);
    // The display under the point; a negative y counts as 0.
    static std::optional<ScreenInfo> getScreenInfoWithPoint(const QPointF& point);
    static std::optional<Screen> getScreenWithWindowDisplayId(qint64 displayId);
    static int numberOfScreens();

    // Fill whichever slots are given. With no screen, or no display under the
    // rectangle or point, the primary display answers; with no display at all
    // the identifier is 0 and the name null.
    static void getScreenDisplayId(qint64* displayId, QString* screenName, const Screen* screen);
    static void getScreenDisplayId(qint64* displayId, QString* screenName, const QRectF& rect);
    static void getScreenDisplayId(qint64* displayId, QString* screenName, const QPointF& point);

    // The identifiers of the active displays, primary first, and their count.
    static void getAllDisplays(QList<quint32>* displays, quint32* displayCounts);
    // The product name; null when the display is unknown or has none.
    static QString getDisplayNameFromDisplayID(qint64 displayId);
};
