#pragma once
// Merges the microphone track of a finished recording into the recording:
// the video is kept as it is, the recording's own audio and the microphone are
// mixed into its one audio track, and the merged file takes the recording's
// place. The recording coordinator is the only caller.
//
// Each merge has its own callbacks: two merges never share a progress slot.
// A failed merge leaves the recording (without the microphone) and the track
// file in place; the completion still gets the recording's path.
//
// Threading: the operations may be called from any thread and return at once.
// Progress callbacks run on the merge's polling thread, the completion on the
// merge's worker thread, after the last progress callback.

#include "platform/media/AudioTrackMerge.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class FFAVEditor {
public:
    FFAVEditor() = delete;

    using Completion = std::function<void(const QString& videoPath)>;
    using ProgressBlock = std::function<void(float progress)>;

    // Starts the merge of the track at `audioPath` into the recording at
    // `videoPath`. The returned merge may be used to wait for it or cancel it.
    // `trackOffsetNs` places the track against the recording (see
    // AudioTrackMerge::setTrackOffset): where the track's first sample lies.
    static std::shared_ptr<platform::AudioTrackMerge> ExportMergeVideo(const QString& videoPath,
                                                                       const QString& audioPath,
                                                                       Completion completion,
                                                                       ProgressBlock progressBlock,
                                                                       std::int64_t trackOffsetNs = 0);
    static std::shared_ptr<platform::AudioTrackMerge> ExportMergeVideo(const QString& videoPath,
                                                                       const QString& audioPath,
                                                                       Completion completion);

    // The merge behind both entries. With a progress callback a polling
    // thread reports the merge's progress every 10 ms while it runs.
    static std::shared_ptr<platform::AudioTrackMerge> useAVExportToVideo(const QString& videoPath,
                                                                         const QString& audioPath,
                                                                         Completion completion,
                                                                         ProgressBlock progressBlock,
                                                                         std::int64_t trackOffsetNs = 0);

    // Body of the polling thread: ends once the merge has completed, failed
    // or been cancelled.
    static void updateExportProgress(const std::shared_ptr<platform::AudioTrackMerge>& exportSession,
                                     const ProgressBlock& progressBlock);

    static constexpr int kProgressIntervalMicroseconds = 10000;
};
