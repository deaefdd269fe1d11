#pragma once
// One mouse event of the live annotation, as the recording panel hands it to
// the annotation manager and the manager to its drawing view.
//
// Locations are in points with the origin at the bottom left and y upwards:
// global screen points (origin at the bottom-left corner of the primary
// display) for events that belong to no window, as the panel's desktop-wide
// watch delivers them; points of that window (origin at its bottom-left
// corner) for an event of a window of ours.
//
// A plain value; main thread only where it is used.

#include <QPointF>
#include <qnamespace.h>

class QWidget;

struct GraffitMouseEvent {
    // The platform's mouse event codes.
    enum Type : int {
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        LeftMouseDragged = 6,
    };

    Type type = LeftMouseDown;
    QPointF location;
    const QWidget* window = nullptr; // the window of `location`, or none: global screen points
    int clickCount = 1;              // 2 and more for the later presses of a double click
    Qt::KeyboardModifiers modifierFlags;
    double timestamp = 0.0; // seconds
    float pressure = 0.0f;

    // The same event with another location (and window).
    GraffitMouseEvent withLocation(const QPointF& point, const QWidget* inWindow = nullptr) const
    {
        GraffitMouseEvent copy = *this;
        copy.location = point;
        copy.window = inWindow;
        return copy;
    }
};
