#pragma once
// The X keyboard grab of a full-screen overlay: while it holds, every key
// press of the desktop reaches this program, and Qt hands it to the focused
// widget as usual (the grab is made on Qt's own X connection with owner
// events, so keys for our own windows go where Qt's focus is).
//
// Also: whether a compositing manager runs, which decides whether a
// translucent window shows the desktop through it.
//
// Main thread only (Qt's connection belongs to the GUI thread's windows).

#include <QtGlobal>

namespace platform::KeyboardGrab {

// Grabs the keyboard for the X window `windowId` (QWidget::winId()). Another
// client (a window manager menu, a key being held) can hold the keyboard for
// a moment, so the grab is retried for up to `timeoutMs`. True when it holds.
bool grab(quintptr windowId, int timeoutMs = 500);
// Gives the keyboard back; nothing when this program holds no grab.
void release();

// True when a compositing manager owns _NET_WM_CM_S<n> of the default screen.
bool isCompositing();

} // namespace platform::KeyboardGrab
