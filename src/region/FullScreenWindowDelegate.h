#pragma once
// What the region overlay tells its creator (the main window's record flow,
// the schedule editor). The overlay never hides itself: the creator orders it
// out in both callbacks. A callback may end the overlay, but only with
// deleteLater(): the overlay is still running the event that called it.
//
// Main thread only.

#include <QRectF>

class FullScreenWindow;

class FullScreenWindowDelegate {
public:
    virtual ~FullScreenWindowDelegate() = default;
    // The panel's OK: the chosen rectangle in points local to the overlay's
    // display (origin at its bottom-left corner, y upwards), clipped to the
    // display and with even width and height.
    virtual void selectRegionWindow(FullScreenWindow* window, const QRectF& rect) = 0;
    // Escape or a right click with no locked selection, or the panel's Cancel.
    virtual void didCancelSelectRegion(FullScreenWindow* window) = 0;
};
