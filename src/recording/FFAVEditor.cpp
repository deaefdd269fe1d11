/*
 * Starts a merge of a sound track into a recording and, when progress is wanted, a second thread
 * that polls it. Both entries lead to useAVExportToVideo, which sets up the merge, starts the
 * poller and then the merge itself. The handler given to the merge joins the poller before it
 * calls the caller's completion, so no progress report can follow that call.
 */
#include "recording/FFAVEditor.h"

#include "platform/SystemLog.h"
#include "shared/CommLog.h"

#include <exception>
#include <thread>

#include <unistd.h>

using platform::AudioTrackMerge;

std::shared_ptr<AudioTrackMerge> FFAVEditor::ExportMergeVideo(const QString& videoPath, const QString& audioPath,
                                                              Completion completion, ProgressBlock progressBlock,
                                                              std::int64_t trackOffsetNs)
{
    return useAVExportToVideo(videoPath, audioPath, std::move(completion), std::move(progressBlock), trackOffsetNs);
}

std::shared_ptr<AudioTrackMerge> FFAVEditor::ExportMergeVideo(const QString& videoPath, const QString& audioPath,
                                                              Completion completion)
{
    // An empty progress block means no polling thread is started, and the track offset keeps its
    // default of 0.
    return useAVExportToVideo(videoPath, audioPath, std::move(completion), {});
}

std::shared_ptr<AudioTrackMerge> FFAVEditor::useAVExportToVideo(const QString& videoPath, const QString& audioPath,
                                                                Completion completion, ProgressBlock progressBlock,
                                                                std::int64_t trackOffsetNs)
{
    CommLog::E(QStringList{QStringLiteral("Start Megre:{"), QStringLiteral("Video Path : %1").arg(videoPath),
                           QStringLiteral(" Audio Path : %1").arg(audioPath), QStringLiteral("}")});

    auto merge = AudioTrackMerge::create(videoPath, audioPath);
    merge->setTrackOffset(trackOffsetNs);
    // The poller is started before the merge, so the completion always finds
    // it and can wait for its last report.
    auto poller = std::make_shared<std::thread>();
    // std::thread keeps its own copies of the merge pointer and the block, so the reference
    // parameters of updateExportProgress stay valid after this function returns.
    if (progressBlock)
        *poller = std::thread(&FFAVEditor::updateExportProgress, merge, std::move(progressBlock));

    merge->start([videoPath, poller, completion = std::move(completion)](AudioTrackMerge::Status status,
                                                                         const QString& errorDescription) {
        // The poller leaves its loop on a final status, so the merge must have set one before it
        // calls this handler, or the join would wait forever. Without a progress block the thread
        // is not joinable and is skipped.
        if (poller->joinable())
            poller->join();
        if (status != AudioTrackMerge::Status::Completed)
            CommLog::E(QStringLiteral("Merge error :%1").arg(errorDescription));
        CommLog::I(QStringLiteral("Completed"));
        // Success or not, the recording is at its own path: merged, or as it was.
        if (completion)
            completion(videoPath);
    });
    return merge;
}

void FFAVEditor::updateExportProgress(const std::shared_ptr<AudioTrackMerge>& exportSession,
                                      const ProgressBlock& progressBlock)
{
    // An exception leaving a thread's function would end the process. One thrown by the progress
    // block ends the polling only; the merge goes on.
    try {
        for (;;) {
            switch (exportSession->status()) {
            case AudioTrackMerge::Status::Merging:
                if (progressBlock)
                    progressBlock(exportSession->progress());
                break;
            case AudioTrackMerge::Status::Waiting:
                break;
            case AudioTrackMerge::Status::Completed:
            case AudioTrackMerge::Status::Failed:
            case AudioTrackMerge::Status::Cancelled:
                // Nothing is reported on a final status, so the last value the block got may lie
                // below the end value.
                return;
            }
            ::usleep(kProgressIntervalMicroseconds);
        }
    } catch (const std::exception& exception) {
        platform::systemLog(QString::fromUtf8(exception.what()), platform::LogLevel::Error);
    } catch (...) {
        platform::systemLog(QStringLiteral("unknown exception"), platform::LogLevel::Error);
    }
}
