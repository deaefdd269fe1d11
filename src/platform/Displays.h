#pragma once
// The active monitors of the X server in $DISPLAY (RandR outputs that drive a
// CRTC with a mode: one display each), and the one place where rectangles
// change between the two conventions:
//
//  - model ("points"): origin at the bottom-left corner of the primary
//    display, y upwards, device pixels / scale factor; what every model keeps;
//  - X11 ("pixels"): root-window pixels, origin top left, y downwards; what
//    window placement and screen grabs need.
//
// Thread-safe: no state; every call opens its own X connection and asks afresh.

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

namespace platform {

struct DisplayDescription {
    QString connector;        // RandR output name, e.g. "DP-1"
    QString productName;      // the EDID monitor name; null when the display has none
    quint32 displayId = 0;    // stable across restarts (see displayIdFor)
    bool primary = false;
    QRect pixelRect;          // X11 root-window pixels
    QRectF frame;             // model points
    double scaleFactor = 1.0; // device pixels per point; always 1.0 on X11

    bool operator==(const DisplayDescription&) const = default;
};

// Converts between model points and X11 pixels, relative to the primary
// display's pixel rectangle.
struct CoordinateSpace {
    QRect primaryPixels;
    double scaleFactor = 1.0;

    QRectF specRectFromPixelRect(const QRectF& pixels) const;
    QRectF pixelRectFromSpecRect(const QRectF& points) const;
    QPointF specPointFromPixelPoint(const QPointF& pixel) const;
    QPointF pixelPointFromSpecPoint(const QPointF& point) const;

    // The space inside a window or view of that size: its own top-left
    // pixels against points measured from its bottom-left corner, y upwards.
    static CoordinateSpace ofSurface(const QSize& size);
};

namespace Displays {

// The active displays: the primary first, then the others by pixel position
// (left to right, then top to bottom). Empty when no X server answers.
// Without RandR the whole root window is one display named "default".
QList<DisplayDescription> activeDisplays();

// The display holding the centre of the window with keyboard focus; the
// primary display when no window has focus or the centre is on no display.
std::optional<DisplayDescription> mainDisplay();

// The coordinate space of the current displays (the first of activeDisplays()
// is the primary); a zero primary rectangle when there is no display.
CoordinateSpace currentCoordinateSpace();

// The conversions against the current displays.
QRectF specRectFromPixelRect(const QRectF& pixels);
QRectF pixelRectFromSpecRect(const QRectF& points);

// One RandR output as read from the server.
struct OutputReading {
    QString connector;
    QByteArray edid;      // the raw EDID property; empty when there is none
    bool primary = false; // as RandR reports it
    QRect pixelRect;
};

// What activeDisplays() makes of the readings: names and identifiers from the
// EDID, exactly one primary (the one RandR names, else the one at the root
// origin, else the top-left-most), the order and the frames.
QList<DisplayDescription> arrangeDisplays(const QList<OutputReading>& outputs);

// The stable identifier: a 32-bit FNV-1a hash of the EDID manufacturer,
// product code and serial (number and text) when the EDID can be read, else
// of the connector name. Never 0 (0 means "no display"). Two active monitors
// with the same EDID identity (same model, no serial) each get the hash of
// their identity and connector instead, so that no two displays share one.
quint32 displayIdFor(const QByteArray& edid, const QString& connector);

} // namespace Displays
} // namespace platform
