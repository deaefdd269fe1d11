#pragma once
// Windows that fit the display they come up on. A window is laid out for a
// display of many points; a small display, or a scaled one (1920 x 1080
// pixels at 200 % are 960 x 540 points), has fewer, and the window manager
// would leave the bottom of a taller window beyond the display's edge. A
// window made to fit is shrunk to the display's free area less its frame,
// never below its minimum size; a window that already fits keeps its size.
// A window that belongs to another can be centred on it, within the free
// area of that window's display.
//
// Main thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace DisplayFit {

// What the window manager adds around a window (its title bar and borders)
// while the window has not been shown and its frame is not known yet.
inline constexpr QSize kFrameAllowance(10, 40);

// The size of a window that asks for `wanted`, can go down to `minimum` and
// takes `frame` more with its frame, on a free area of `area`.
QSize fittedSize(const QSize& wanted, const QSize& minimum, const QSize& frame, const QSize& area);

// Resizes the window to fit the free area of the display it comes up on:
// that of `near` when given, else its own.
void fitOnDisplay(QWidget* window, const QWidget* near = nullptr);

// Where a window of `size` with `frame` around it stands centred on
// `over` (a frame), moved within `area` as far as it fits: its frame's
// top-left corner.
QPoint centredPosition(const QSize& size, const QSize& frame, const QRect& over, const QRect& area);

// Moves the window so that it stands centred on `over` (on its display's
// free area while `over` is not shown), within that display's free area.
void centreOn(QWidget* window, const QWidget* over);

} // namespace DisplayFit
