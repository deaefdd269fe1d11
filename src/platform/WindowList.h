#pragma once
// A snapshot of the windows on screen, front to back, for snapping a
// selection to the window under the pointer.
//
// With a window manager the list is its stacking list
// (_NET_CLIENT_LIST_STACKING), each window with its frame (_NET_FRAME_EXTENTS)
// and its owner (the class part of WM_CLASS). Left out: windows that are not
// mapped, minimised (_NET_WM_STATE_HIDDEN), on another desktop, and dock and
// desktop windows (panels, the desktop background). Without a window manager
// the viewable top-level windows of the root window stand in.
//
// Frames are in model points (global, origin at the bottom-left corner of the
// primary display, y upwards), like every other rectangle above this layer.
//
// Thread-safe: no state; every call opens its own X connection.

#include "platform/Displays.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

struct WindowDescription {
    quint32 windowId = 0; // the client window
    QRectF bounds;        // the window with its frame, model points
    QString ownerName;    // WM_CLASS class, e.g. "Firefox"; empty when unset
    QString title;        // _NET_WM_NAME, else WM_NAME

    bool operator==(const WindowDescription&) const = default;
};

namespace WindowList {

// What the server says about one window, bottom of the stack first.
struct WindowReading {
    quint32 windowId = 0;
    QRect clientPixels;         // the client area in root pixels
    int frameLeft = 0;          // _NET_FRAME_EXTENTS
    int frameRight = 0;
    int frameTop = 0;
    int frameBottom = 0;
    bool viewable = false;
    bool hidden = false;        // _NET_WM_STATE_HIDDEN
    QStringList windowTypes;    // _NET_WM_WINDOW_TYPE without the prefix: "NORMAL", "DOCK"...
    std::optional<quint32> desktop; // _NET_WM_DESKTOP; 0xFFFFFFFF is every desktop
    QString wmClass;
    QString title;
};

// The on-screen windows, front first. Empty when no X server answers.
QList<WindowDescription> onScreenWindows();

// What onScreenWindows() makes of the readings (bottom first): the filter,
// the frames, the order and the conversion to points.
QList<WindowDescription> arrangeWindows(const QList<WindowReading>& bottomFirst,
                                        std::optional<quint32> currentDesktop, const CoordinateSpace& space);

} // namespace WindowList
} // namespace platform
