#pragma once
// Turns a fragmented recording of ours into a regular MPEG-4 file in place,
// without copying its media: the regular index goes after the last complete
// fragment and is made durable first; only then do the initial index, the
// fragment headers and our mark become free space. A failure before that
// point leaves the fragmented file as it was, playable; a failure after it
// leaves a file whose regular index is complete. Before the finish is done
// the file is checked as a player reads it (Mp4FinishCheck); a finish that
// would not play as its index says is undone, every byte it wrote put back,
// and fails (the file stays unfinished). Running it again on a file
// in any of these states finishes it (a crash during the finish is
// recovered by finishing again).
//
// The index goes after everything the file holds, so nothing of it is
// written over before the index is durable. A fragment that does not read
// (damaged, or its data did not all reach the file in a crash) is left out
// of the index and kept as free space; the fragments after it are indexed
// as usual. A file is never cut short of what it holds, except when the
// disk has no room for the index: then what follows the last fragment, and
// then the last fragments themselves, give up theirs.
//
// Threading: one caller per file at a time; blocks for the writes and two or
// three flushes to disk.

#include "platform/media/Mp4Fragments.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace platform {

struct RecordingFinish {
    enum class Outcome {
        Finished,        // it is a regular file now
        AlreadyFinished, // it was one already: nothing changed
        NotOurs,         // not a recording of ours: nothing changed
        NoMedia,         // ours, but nothing beyond its header: nothing to keep
        Failed,          // could not be finished; see error (the file is as it was)
    };
    Outcome outcome = Outcome::Failed;
    QString error;
    double seconds = 0.0;
    std::uint64_t videoFrames = 0;
    std::vector<mp4::TrackSummary> tracks;
    std::uint64_t fileSize = 0;
    std::uint64_t fragmentsDropped = 0; // given up for the index's room on a full disk
    std::uint64_t damagedParts = 0;     // stretches that did not read, kept as free space
    std::uint64_t fragmentsLeftOut = 0; // fragments whose sample runs did not read
};

// `fd` is open for reading and writing. A recording with nothing beyond its
// header is left alone (NoMedia), or with `keepEmpty` finished as an empty
// file.
RecordingFinish finishRecordingInPlace(int fd, bool keepEmpty = false);

// Gives back the disk space kept beyond the end of the file for the index.
void releaseReservedSpace(int fd);

} // namespace platform
