#pragma once
// An ".m4a" audio file written from audio sample buffers, over FFmpeg: the
// iPod/M4A flavour of MPEG-4 (brand "M4A ") holding one AAC-LC track.
// Whatever rate and channel count the buffers carry is resampled to the
// file's format; the buffers' format may change between buffers.
//
// Timeline: the file's time is the samples written, from 0. Samples of a
// pause are dropped and the file plays on without a hole. Pause, resume and
// the start and end of the take are instants on the buffers' clock, so a
// source that delivers late still has exactly the samples of that span cut
// out; without an instant they act on the buffers appended from then on. A
// jump forward in the buffers' times (samples the source lost, not a pause)
// is filled with silence, so the track stays in step with the clock.
//
// Crash-safe like the recording itself: written as fragments (one a second,
// each on disk soon after), made a regular file in place by finish(). A
// failed write keeps what came before it; finish() still completes that.
//
// Threading: one thread at a time (the recorder's queue). recordedDuration()
// and recordedFileSize() may be read from any thread.

#include "platform/Error.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace platform {

class AudioFileWriter {
public:
    struct Settings {
        int sampleRate = 44100;
        int channels = 2;
        std::int64_t bitRate = 128000;
    };

    AudioFileWriter();
    // Finishes a file still open; its errors are only logged.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Creates (replaces) the file and writes its header. False with the
    // error filled in for an unwritable path or settings the encoder refuses.
    bool open(const QString& path, const Settings& settings, Error* error = nullptr);
    bool isOpen() const { return m_state != nullptr; }
    QString path() const { return m_path; }

    // Encodes an audio buffer (others are ignored). False with the error
    // filled in once writing failed (disk full...); the file then stays
    // failed and later appends fail too.
    bool append(const SampleBuffer& buffer, Error* error = nullptr);

    // Samples from `at` on are dropped until a resume (invalid: the
    // buffers appended from now on).
    void pause(const MediaTime& at = MediaTime::invalid());
    // Samples from `at` on are written again (invalid: from now on).
    void resume(const MediaTime& at = MediaTime::invalid());
    bool isPaused() const;
    // Samples before `at` are dropped: the take begins there.
    void setStartTime(const MediaTime& at);
    // Samples from `at` on are dropped: the take ends there.
    void setEndTime(const MediaTime& at);

    // Encodes what is left, writes the index and closes the file. False with
    // the error filled in when the file could not be completed (or was not
    // open). The writer can be opened again afterwards.
    bool finish(Error* error = nullptr);

    // What the file holds so far: samples encoded (in the file's rate) and bytes written.
    MediaTime recordedDuration() const;
    // The buffers' time of the file's first sample (its time 0); invalid
    // before one was written or when the buffers carried no times.
    MediaTime firstSampleTime() const;
    qint64 recordedFileSize() const { return m_bytesWritten.load(); }

private:
    struct State;

    std::unique_ptr<State> m_state; // null when no file is open
    QString m_path;
    bool m_paused = false; // a pause without an instant
    std::atomic<std::int64_t> m_samplesEncoded{0};
    std::atomic<qint64> m_bytesWritten{0};
    std::atomic<int> m_fileRate{0};
    static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> m_firstSampleNs{kNoTime};
};

} // namespace platform
