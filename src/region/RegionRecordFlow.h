#pragma once
// The steps a creator of the region overlay takes around it: the rectangle
// it starts with on a display, opening it over that display with a snapshot
// of the windows on screen, and remembering a confirmed rectangle. The main
// window's record flow and the schedule editor call these.
//
// Rectangles are in points local to the display (origin at its bottom-left
// corner, y upwards). Main thread only.

#include "region/LastSelectRegionManager.h"
#include "shared/ScreenInfo.h"

#include <QRectF>
#include <functional>
#include <optional>

class FullScreenWindow;
class FullScreenWindowDelegate;

namespace RegionRecordFlow {

// The rectangle remembered for the display; when there is none and the
// display is the first display, the older single remembered rectangle
// (AppSettings::lastSelectedRecordRegion). The zero rectangle otherwise.
QRectF initialRegion(const std::optional<ScreenInfo>& display);
QRectF initialRegion(const LastSelectRegionManager& manager, const std::optional<ScreenInfo>& display);

// Takes the window snapshot (before the overlay exists, so it is not in it),
// makes the overlay over the display's present frame, gives it the snapshot, the
// delegate and the initial rectangle, and shows it in front with the
// keyboard `showDelayMs` later (at once for 0). The caller owns the overlay
// and ends it with deleteLater() once it has ordered it out.
FullScreenWindow* openOverlay(const ScreenInfo& display, const QRectF& initialRect,
                              FullScreenWindowDelegate* delegate, int showDelayMs = 200);

// The same with the overlay's two answers as functions, for creators that
// are no FullScreenWindowDelegate (the schedule editor); the delegate that
// calls them lives exactly as long as the overlay.
using SelectedHandler = std::function<void(FullScreenWindow* overlay, const QRectF& rect)>;
using CancelledHandler = std::function<void(FullScreenWindow* overlay)>;
FullScreenWindow* openOverlay(const ScreenInfo& display, const QRectF& initialRect, SelectedHandler onSelected,
                              CancelledHandler onCancelled, int showDelayMs = 200);

// Remembers a confirmed rectangle for the display (the main display when
// none is known) and saves at once.
void rememberRegion(const QRectF& rect, const std::optional<ScreenInfo>& display);
void rememberRegion(LastSelectRegionManager& manager, const QRectF& rect, const std::optional<ScreenInfo>& display);

} // namespace RegionRecordFlow
