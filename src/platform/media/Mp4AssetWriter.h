#pragma once
// An MPEG-4 file written from sample buffers, over FFmpeg: one H.264 video
// track (x264, yuv420p, a bit rate held over every second) and optionally
// one AAC-LC track.
//
// Crash-safe: while writing, the file is fragmented MPEG-4, a fragment every
// two seconds, each on disk soon after (FragmentedMp4Output), so a crash keeps
// all but the last two seconds or so and the file plays as it stands. Each fragment
// begins with a keyframe (the writer asks the encoder for one), so a
// fragment lost to damage costs only its own pictures. The finish turns
// it into a regular MPEG-4 with one index (moov) at the end, in place and
// without copying the media. A write failure (a full disk) stops the writing,
// and the finish then keeps everything written before the failure as a
// regular file.
//
// Appending never waits for the encoder: buffers go into a bounded queue that
// a writer thread of its own drains (pixel conversion, encoding, muxing). A
// full queue means "not ready for more media data", and the caller drops the
// buffer.
//
// Timeline: the file starts at the session's source time. The video has a
// constant frame rate (the expected one): each frame goes to the nearest
// place of that rate's grid (a frame whose place is taken is dropped), a
// frame whose picture equals the one before is written as a copy of it, and
// places the source left empty get copies too. Audio follows its samples
// from the first audio buffer at or after the session start.
//
// Threading: configure, start, append, finish and cancel from one thread at
// a time (the recorder's capture queue). status(), errorDescription(),
// isReadyForMoreMediaData(), videoFramesWritten() and videoFramesCopied() may be read from any
// thread. The finish callback runs on the writer thread.

#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

#include <QString>
#include <functional>
#include <memory>

namespace platform {

class Mp4AssetWriter {
public:
    enum Status { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

    struct VideoSettings {
        int width = 0;  // rounded down to even
        int height = 0; // rounded down to even
        std::int64_t bitRate = 8000000;
    };
    struct AudioSettings {
        int channels = 0;
        double sampleRate = 0.0;
        std::int64_t bitRate = 128000;
    };

    // Makes the writer for a file; nothing is opened yet. Null for a path
    // that cannot name a file (empty).
    static std::unique_ptr<Mp4AssetWriter> create(const QString& path);
    ~Mp4AssetWriter();
    Mp4AssetWriter(const Mp4AssetWriter&) = delete;
    Mp4AssetWriter& operator=(const Mp4AssetWriter&) = delete;

    QString path() const;

    // Inputs, before startWriting. False for settings that cannot be encoded
    // (sizes below 2, channels outside 1..8, a rate that is not positive).
    bool canAddVideoInput(const VideoSettings& settings) const;
    bool addVideoInput(const VideoSettings& settings);
    bool canAddAudioInput(const AudioSettings& settings) const;
    bool addAudioInput(const AudioSettings& settings);
    bool hasVideoInput() const;
    bool hasAudioInput() const;

    // Opens the encoders and the file and writes the header; status 1 on
    // success, else 3 with the error description. `expectedFrameRate` tells
    // the rate control how many frames a second to plan for (0: 30).
    bool startWriting(double expectedFrameRate = 0.0);
    // The source time that becomes 0 in the file. Before the first append.
    void startSessionAtSourceTime(const MediaTime& time);

    bool isReadyForMoreMediaData(MediaType type) const;
    // Queues the buffer; false when it was not taken (not writing, no input of
    // its kind, queue full).
    bool appendSampleBuffer(const SampleBuffer& buffer);

    // Encodes what is queued, writes the index and closes the file, then
    // calls `completion` on the writer thread with the final status (2, or 3)
    // and the error description (empty on success). Only while writing, or
    // after a failure of the writer thread (then with 3: what was written
    // before the failure is finished, see fileState()); otherwise nothing
    // happens and the completion is not called. The completion may destroy
    // this writer.
    using Completion = std::function<void(Status status, const QString& errorDescription)>;
    void finishWriting(Completion completion);
    // Stops at once and deletes the file; status 4. Only while writing or
    // after a failure. A writer destroyed while writing finishes its file
    // instead (and waits for that).
    void cancelWriting();

    Status status() const;
    // The error description once the status is 3 (or a start failed); empty otherwise.
    QString errorDescription() const;
    std::int64_t videoFramesWritten() const;
    // Frames written as copies of the picture before (not encoded): frames
    // taken whose picture was the one before, and ticks the source missed.
    std::int64_t videoFramesCopied() const;

    // What stands at the path: nothing (never written, cancelled, or a finish
    // that found nothing beyond the header and removed it), a fragmented file
    // that plays and can be recovered (while writing, or when the finish
    // failed), or a regular MPEG-4.
    enum class FileState { None, Unfinished, Finished };
    FileState fileState() const;

    struct State;

private:
    explicit Mp4AssetWriter(std::shared_ptr<State> state);
    std::shared_ptr<State> d;
};

} // namespace platform
