#pragma once
// Qt's own connection to the X server, for the few requests the program makes
// beside Qt on the windows and the keyboard Qt already manages (hot-key grabs,
// the screen saver, the compositing manager's presence, whether a window of
// ours is still on the screen).
//
// Main thread only: Qt's connection is used by Qt's own event reader too, and
// requests made here must stay on the thread that owns the windows.

#include <xcb/xcb.h>

namespace platform::X11Connection {

// Qt's connection; null without an X display (offscreen tests, Wayland).
xcb_connection_t* qtConnection();
// The root window of Qt's default screen; 0 without an X display.
xcb_window_t rootWindow();
// True when a compositing manager owns "_NET_WM_CM_S<screen>", so that
// translucent windows and window opacity work; false without X.
bool isCompositingManagerRunning();
// True while the X server shows the window or what the window manager
// draws of it: the window itself, or the frame it was put in (which stays
// mapped while the window manager animates a minimise). False without X and
// for a window that is gone. Asked after Qt's own requests on the same
// connection, so a hide Qt made is seen.
bool isWindowOnScreen(xcb_window_t window);

} // namespace platform::X11Connection
