#pragma once
// What a recording of ours looks like on disk while it is written, and the
// regular index (moov) that finishes it.
//
// While recording, a file is fragmented MPEG-4: "ftyp", an initial index
// without samples (a "moov" with "mvex"), our recording mark (a "uuid" box),
// then one "moof" + "mdat" pair per fragment. The finish appends a regular
// "moov" after everything the file holds, and then turns the initial index,
// the fragment headers and the mark into "free" boxes in place (the mark's
// payload stays readable, so the file is still known as ours).
//
// scanRecording() reads only box headers, the initial index and the fragment
// headers, never the media; past a damaged fragment, or any box header that
// cannot stand among the fragments (zeros, a box of another kind), it looks
// for the next fragment header that reads and goes on there. buildRegularIndex() turns
// the fragments' sample runs into the sample tables of a regular index.
//
// Thread-safe: plain functions over a file descriptor read with pread.

#include "platform/media/Mp4Boxes.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform::mp4 {

// The payload of our mark: who wrote the file and, per track, the media time
// that is the recording's time 0 (the audio encoder's priming comes before it).
struct RecordingMark {
    std::map<std::uint32_t, std::int64_t> zeroByTrack;
    // The capture-clock instant (CLOCK_MONOTONIC, ns) of the recording's time
    // 0, once known: files written side by side (a recording and its
    // microphone track) line up by it. Its field has one size, known or not,
    // so that the mark can be rewritten in place when it becomes known.
    std::optional<std::int64_t> captureZeroNs;

    std::vector<std::uint8_t> box() const; // a "uuid" box
    static std::optional<RecordingMark> parse(const std::uint8_t* payload, std::size_t size);
};

// The bytes that make a box's payload ours: our UUID.
bool payloadIsMark(const std::vector<std::uint8_t>& firstPayloadBytes);
constexpr std::size_t kMarkPrefixBytes = 16;

struct FragmentRef {
    BoxHeader moof; // "free" once turned into free space
    BoxHeader mdat;
};

// Bytes among the fragments that are neither a fragment nor the index:
// damage (a fragment whose header or data box does not read), or a write
// that a crash tore at the end. They are kept; the finish makes them free
// space.
struct DamagedStretch {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t end() const { return offset + size; }
};

struct RecordingLayout {
    enum class State {
        NotOurs,    // not a file our writers made: left alone
        Unfinished, // fragments and no regular index yet (a crash, or a finish that failed early)
        Finishing,  // the regular index is written; some boxes are not yet free space
        Finished,   // a regular file; nothing left to do
    };
    State state = State::NotOurs;
    QString whyNotOurs;

    BoxHeader ftyp;
    std::vector<std::uint8_t> ftypPayload;
    BoxHeader initialIndex;      // "moov" with "mvex", or the free space it became
    bool initialIndexFree = false;
    BoxHeader mark;              // "uuid", or "free" once finished
    RecordingMark markData;
    std::vector<FragmentRef> fragments; // those that read, in file order
    std::vector<DamagedStretch> damaged; // in file order, up to the regular index or the end of the file
    std::optional<BoxHeader> regularIndex; // the appended "moov"
    std::uint64_t dataEnd = 0;   // end of the last fragment that reads
    std::uint64_t fileSize = 0;
};

RecordingLayout scanRecording(const FileBytes& file);

struct TrackSummary {
    std::uint32_t id = 0;
    bool isVideo = false;
    bool isAudio = false;
    std::uint64_t samples = 0;
    double seconds = 0.0; // presentation length
};

struct RegularIndex {
    std::vector<std::uint8_t> moov;
    std::vector<TrackSummary> tracks;
    double seconds = 0.0;   // the movie's length
    std::uint64_t videoFrames = 0;
    std::uint64_t fragmentsLeftOut = 0; // whose sample runs do not read
};

// The regular index for the first `fragmentCount` fragments of the layout;
// a fragment whose sample runs do not read is left out. Tracks without a
// sample are left out. Nothing (with the reason) when the initial index
// cannot be read, or when no sample is there at all (then `empty` is set)
// unless `allowEmpty`: then every track stays, empty.
std::optional<RegularIndex> buildRegularIndex(const FileBytes& file, const RecordingLayout& layout,
                                              std::size_t fragmentCount, QString* why, bool* empty = nullptr,
                                              bool allowEmpty = false);

// What a regular index tells of the movie: its length and its tracks.
std::optional<RegularIndex> summarizeRegularIndex(const FileBytes& file, const BoxHeader& moov);

// The file type box a regular recording has: the fragmented one without the
// brands that announce fragments ("iso5", "iso6").
std::vector<std::uint8_t> regularFileTypeBox(const std::vector<std::uint8_t>& fragmentedFtypPayload);

} // namespace platform::mp4
