#pragma once
// FFmpeg's texts in our program: its error codes as readable text, and its log.
// FFmpeg prints encoder statistics and notices to standard error for every
// file it writes. A recorder should not: only FFmpeg's errors go to our
// system log. REELWRIGHT_FFMPEG_LOG=1 keeps FFmpeg's own verbose output for
// debugging.
//
// Thread-safe: the first call sets the process-wide level, later calls do nothing.

#include <QString>

namespace platform {

void quietFfmpegLog();

// FFmpeg's description of an error code (an AVERROR value).
QString ffmpegErrorText(int code);

} // namespace platform
