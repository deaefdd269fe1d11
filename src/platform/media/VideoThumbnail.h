#pragma once
// A small picture of a video file: one decoded frame from early in the file
// (about a tenth in, at most one second), scaled to fit a size with its
// aspect ratio kept. For the list of recordings.
//
// Thread-safe: no state; each call opens the file on its own. Blocking (it
// decodes), so callers run it off the main thread.

#include <QImage>
#include <QSize>
#include <QString>

namespace platform::VideoThumbnail {

// A null image when the file cannot be read or holds no video.
QImage frameImage(const QString& path, const QSize& fitInto);

} // namespace platform::VideoThumbnail
