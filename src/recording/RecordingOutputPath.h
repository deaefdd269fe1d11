#pragma once
// Where a recording's file goes: never where something already is. A
// recording is an ".mp4" file; with both sound sources its microphone track
// is written beside it under the same name with ".m4a" (and merged into it
// afterwards), so a name is free only when both are: nothing at either, no
// file (a read-only one included), folder or symbolic link (a dangling one
// too: writing through it would create its target).
//
// Thread-safe: plain functions. What they find may change the next moment,
// so the writers also create their files only where nothing is.

#include <QString>

namespace RecordingOutputPath {

// The file a recording asked for at `path` is written to: a trailing "/" is
// dropped and ".mp4" added when the name has another extension or none;
// when that name or its microphone track's is taken, the first free
// numbered name beside it (numberedFreePath).
QString freePath(const QString& path);

// The first "<base>(n).<extension>" beside `path`, n counting from 1, where
// the recording and its microphone track are both free, whatever stands at
// `path` itself.
QString numberedFreePath(const QString& path);

} // namespace RecordingOutputPath
