#pragma once
// Pure arithmetic of a screen grab: which root-window pixels are grabbed and
// how often.
//
// Thread-safe: functions without state.

#include "platform/media/MediaTime.h"

#include <QRect>

namespace platform::ScreenCaptureGeometry {

// The part of `requested` (X11 root pixels) that lies on `display`, with its
// width and height rounded down to even (H.264 4:2:0 needs even sizes). An
// empty rectangle when nothing of at least 2x2 pixels is left.
QRect clippedEvenRect(const QRect& requested, const QRect& display);

// 1/fps seconds as a media time of value 1 and timescale fps; invalid for a
// rate below 1.
MediaTime frameDuration(int framesPerSecond);

} // namespace platform::ScreenCaptureGeometry
