#pragma once
// Whether a recording finished in place plays as its regular index says,
// before the finish is reported done: the top-level boxes, walked from the
// start as a player walks them, lead to that index and no fragment header
// is still in use; the index tells the length and pictures the finish
// counted; and FFmpeg's demuxer, reading the file through its descriptor,
// opens it and finds the same tracks, pictures and length.
//
// Threading: any thread; reads the file with pread only (its box headers and
// the index, never the media).

#include "platform/media/Mp4Fragments.h"

#include <QString>
#include <cstdint>

namespace platform::mp4 {

// Empty when the file at `fd`, as it is up to `fileEnd` (where it ends once
// finished), plays with `index` as `expected` says; otherwise why not.
QString checkFinishedRecording(int fd, std::uint64_t fileEnd, const BoxHeader& index, const RegularIndex& expected);

} // namespace platform::mp4
