/*
 * Stateless arithmetic that answers unusable input with an empty rectangle or an invalid time.
 */
#include "platform/capture/ScreenCaptureGeometry.h"

namespace platform::ScreenCaptureGeometry {

QRect clippedEvenRect(const QRect& requested, const QRect& display)
{
    const QRect clipped = requested.intersected(display);
    // Clearing the lowest bit rounds down: 1367 becomes 1366, and 1 becomes 0, which the check
    // below rejects.
    const int width = clipped.width() & ~1;
    const int height = clipped.height() & ~1;
    if (width < 2 || height < 2)
        return {};
    return QRect(clipped.x(), clipped.y(), width, height);
}

MediaTime frameDuration(int framesPerSecond)
{
    if (framesPerSecond < 1)
        return MediaTime::invalid();
    return MediaTime::make(1, framesPerSecond);
}

} // namespace platform::ScreenCaptureGeometry
