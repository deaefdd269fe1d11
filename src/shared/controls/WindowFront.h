#pragma once
// Bringing a window of ours to the front. A window under a sheet or alert
// takes no keys, so the sheet or alert is raised with it and gets the
// keyboard instead. Giving it to the window would lose it: when one of the
// window's own dialogs has the focus, Qt sets the X focus on the window
// itself, past the window manager (which would have handed it on to the
// dialog), and the user's Return and Escape then go nowhere.
//
// Main thread only.

class QWidget;

namespace WindowFront {

// The sheet or alert the window waits on (the newest one), if any: one that
// blocks the whole program, or one on the window or on a sheet of it.
QWidget* modalOver(const QWidget* window);

// Raises the window and gives it the keyboard, or gives it to the sheet or
// alert open on it, which is what answers the user's keys.
void bringToFront(QWidget* window);

} // namespace WindowFront
