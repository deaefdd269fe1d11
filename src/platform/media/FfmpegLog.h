#pragma once
// FFmpeg prints encoder statistics and notices to standard error for every
// file it writes. A recorder should not: only FFmpeg's errors go to our
// system log. REELWRIGHT_FFMPEG_LOG=1 keeps FFmpeg's own verbose output for
// debugging.
//
// Thread-safe: the first call sets the process-wide level, later calls do nothing.

namespace platform {

void quietFfmpegLog();

} // namespace platform
