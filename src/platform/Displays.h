#pragma once
// The active monitors of the X server in $DISPLAY (RandR outputs that drive a
// CRTC with a mode: one display each), and the one place where rectangles
// change between the two conventions:
//
//  - model ("points"): origin at the bottom-left corner of the primary
//    display, y upwards; what every model keeps;
//  - X11 ("pixels"): root-window pixels, origin top left, y downwards; what
//    screen grabs, pointer events and the window list need.
//
// A display's points are its device pixels divided by its scale factor (the
// device-pixel ratio Qt gives its screen: Xft.dpi / 96 and QT_SCALE_FACTOR).
// As in Qt's own global coordinates, a display's top-left corner keeps its
// pixel position (relative to the primary's) and only its size shrinks, so
// points are Qt's logical window coordinates turned y upwards.
//
// Thread-safe: every call opens its own X connection and asks afresh; the
// scale factors are those DisplayScale last read on the main thread.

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
    double scaleFactor = 1.0; // device pixels per point

    bool operator==(const DisplayDescription&) const = default;
};

// Converts between model points, X11 pixels and Qt's logical coordinates,
// relative to the primary display's pixel rectangle. Without a list of
// displays the primary's scale factor holds everywhere (one display, or the
// inside of a window); with one, a pixel or point is converted by the display
// it lies on (the nearest when it lies on none), and a rectangle by the
// display under its centre.
struct CoordinateSpace {
    QRect primaryPixels;
    double scaleFactor = 1.0; // the primary's
    struct Area {
        QRect pixels;
        double scaleFactor = 1.0;
        bool operator==(const Area&) const = default;
    };
    QList<Area> displays;

    QRectF specRectFromPixelRect(const QRectF& pixels) const;
    QRectF pixelRectFromSpecRect(const QRectF& points) const;
    QPointF specPointFromPixelPoint(const QPointF& pixel) const;
    QPointF pixelPointFromSpecPoint(const QPointF& point) const;

    // Qt's logical global coordinates (window geometry, QCursor::pos()).
    QRectF specRectFromLogicalRect(const QRectF& logical) const;
    QRectF logicalRectFromSpecRect(const QRectF& points) const;
    QPointF specPointFromLogicalPoint(const QPointF& logical) const;
    QPointF logicalPointFromSpecPoint(const QPointF& point) const;
    QPointF logicalPointFromPixelPoint(const QPointF& pixel) const;
    QPointF pixelPointFromLogicalPoint(const QPointF& logical) const;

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

// The coordinate space of these displays (the first is the primary).
CoordinateSpace coordinateSpaceOf(const QList<DisplayDescription>& displays);

// The conversions against the current displays.
QRectF specRectFromPixelRect(const QRectF& pixels);
QRectF pixelRectFromSpecRect(const QRectF& points);

// One RandR output as read from the server.
struct OutputReading {
    QString connector;
    QByteArray edid;      // the raw EDID property; empty when there is none
    bool primary = false; // as RandR reports it
    QRect pixelRect;
    double scaleFactor = 1.0; // Qt's device-pixel ratio of the screen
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
