#pragma once
// Puts a separately recorded audio track (the microphone's .m4a) into a
// finished MPEG-4 recording, in place, over FFmpeg.
//
// The video packets are copied unchanged (no re-encode). The recording's own
// audio, when it has any, and the track are decoded, resampled to the
// recording audio's rate and layout (the track's when the recording has no
// audio), summed at gain 1 and clamped to +-1, cut at the video's end and
// encoded once as AAC. A track shorter than the video leaves silence after
// its end. The track is placed at its own times plus its offset: a track that
// began before the recording's time 0 (a positive offset: after it) is cut
// (preceded by silence) to match.
//
// Data safety: the result is written to a new, uniquely named file in the
// recording's folder, flushed to disk and only then renamed over the
// recording; the track file is deleted after that. Any failure or a cancel
// leaves the recording untouched, removes the unfinished file and keeps the
// track.
//
// Threading: create and start from any thread; the work runs on a thread of
// its own. status(), progress(), errorDescription() and cancel() may be called
// from any thread. The completion runs on the worker thread once status()
// holds its final value.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class AudioTrackMerge : public std::enable_shared_from_this<AudioTrackMerge> {
public:
    enum class Status { Waiting = 0, Merging = 1, Completed = 2, Failed = 3, Cancelled = 4 };
    using Completion = std::function<void(Status status, const QString& errorDescription)>;

    static constexpr std::int64_t kAudioBitRate = 128000;

    static std::shared_ptr<AudioTrackMerge> create(const QString& recordingPath, const QString& trackPath);
    ~AudioTrackMerge();
    AudioTrackMerge(const AudioTrackMerge&) = delete;
    AudioTrackMerge& operator=(const AudioTrackMerge&) = delete;

    QString recordingPath() const { return m_recordingPath; }
    QString trackPath() const { return m_trackPath; }

    // Where the track's time 0 lies in the recording (nanoseconds; negative:
    // before the recording began). Before start().
    void setTrackOffset(std::int64_t nanoseconds) { m_trackOffsetNs.store(nanoseconds); }
    std::int64_t trackOffset() const { return m_trackOffsetNs.load(); }

    // Starts the worker thread; only the first call does anything. The merge
    // object stays alive until its completion has returned.
    void start(Completion completion = {});
    // Asks the worker to stop; the recording is left as it was unless the
    // merged file has already replaced it.
    void cancel();

    Status status() const { return m_status.load(); }
    // 0..1; 1 once completed.
    float progress() const { return m_progress.load(); }
    // Why the merge failed; empty unless failed or cancelled.
    QString errorDescription() const;

    // Blocks until the merge has ended and its completion has returned. Not
    // from inside the completion; only after start().
    void waitUntilFinished();

private:
    AudioTrackMerge(QString recordingPath, QString trackPath);
    void run(Completion completion);
    Status merge(QString* error);

    const QString m_recordingPath;
    const QString m_trackPath;
    std::atomic<Status> m_status{Status::Waiting};
    std::atomic<float> m_progress{0.0f};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_started{false};
    std::atomic<std::int64_t> m_trackOffsetNs{0};

    mutable std::mutex m_mutex; // guards m_error and m_finished
    QString m_error;
    bool m_finished = false;
    std::condition_variable m_finishedChanged;
};

} // namespace platform
