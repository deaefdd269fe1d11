#pragma once
// The part of one of our windows that takes pointer input (the X shape
// extension's input region). Presses, releases and moves outside it go to
// whatever lies below, as if the window were not there; what the window
// shows is not changed. The recording panel's window covers a whole display
// but takes input only where the user draws or moves the webcam overlay.
//
// Regions are in the window's own logical pixels (Qt's: origin top left);
// they become X pixels here. A window Qt has not created natively yet has no
// X window: nothing is set and false is answered.
//
// Main thread only (requests go over Qt's own X connection). Without an X
// display (offscreen tests) every call answers false.

#include <QList>
#include <QRect>
#include <QRegion>
#include <optional>

class QWindow;

namespace platform::WindowInputShape {

// Input only inside the region; an empty region: the window takes no input.
bool setInputRegion(QWindow* window, const QRegion& logicalRegion);
// The whole window takes input again (the X default).
bool resetInputRegion(QWindow* window);
// The rectangles of the window's input region as the X server holds them,
// in X pixels relative to the window; none without X or without the window.
std::optional<QList<QRect>> inputRectangles(QWindow* window);

} // namespace platform::WindowInputShape
