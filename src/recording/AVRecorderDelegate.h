#pragma once
// How a recorder reports to whoever drives it (the recording coordinator).
// Every callback has an empty default, so a delegate answers only what it
// needs.
//
// Threading: callbacks arrive on the recorder's threads (its capture queue,
// the writer's completion thread, the main thread for the level). A delegate
// hands window work to the main queue itself.

#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class ZTAVRecorder;

// The status of a recording as its recorder reports it (the second argument
// of AVRecorderUpdateRecorderStatus) and as the coordinator passes it on to
// its delegate (RecorderManagerUpdateRecordingStatus). Both carry the number,
// made once by statusCode() where the report is sent and read back once by
// recorderStatus() where it arrives; the numbers are fixed.
enum class RecorderStatus : qint64 {
    WriterError = 0, // recorder: info {"AVRecorderErrorDomain": "AVRecorder.error.InitFailed" | "...WriteBufferDataFailed"}
    Started = 2,     // recorder: the output file exists after the first successful write
    Stopped = 3,     // passed on by the coordinator
    Finishing = 4,   // recorder, passed on: stop was asked and the file is being finished
    MergeDone = 6,   // coordinator: the microphone track is merged into the file
};

constexpr qint64 statusCode(RecorderStatus status)
{
    return static_cast<qint64>(status);
}
constexpr RecorderStatus recorderStatus(qint64 code)
{
    return static_cast<RecorderStatus>(code);
}

inline constexpr const char* kAVRecorderErrorDomainKey = "AVRecorderErrorDomain";
inline constexpr const char* kAVRecorderErrorInitFailed = "AVRecorder.error.InitFailed";
inline constexpr const char* kAVRecorderErrorWriteBufferDataFailed = "AVRecorder.error.WriteBufferDataFailed";

// The error of a finish that did not end in a clean recording (domain
// "AVRecorderErrorDomain", the writer's description as its text).
namespace RecorderFinishError {
constexpr qint64 StoppedEarly = 1; // writing failed part-way; the file is complete up to the failure
constexpr qint64 Unfinished = 2;   // the file could not be completed: kept as it stands (it plays) for recovery
constexpr qint64 NothingKept = 3;  // writing failed before anything reached the file
} // namespace RecorderFinishError

class AVRecorderDelegate {
public:
    virtual ~AVRecorderDelegate() = default;

    // A file output has started writing.
    virtual void captureDidStartRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url) {}
    // A file output has finished; `error` is null on success.
    virtual void captureDidFinishRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url,
                                                        const platform::Error* error) {}
    // The current audio level, every 0.1 s while the meter runs (main thread).
    virtual void captureUpdateAudioLevel(ZTAVRecorder* recorder, float level) {}
    // A status code of RecorderStatus; `info` is empty for "no information".
    virtual void AVRecorderUpdateRecorderStatus(ZTAVRecorder* recorder, qint64 status, const QVariantMap& info) {}
    // The recorder's output file is complete (also after a failed finish).
    virtual void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* recorder, const QString& path) {}
    // The same with the finish's error (RecorderFinishError), null for a
    // clean recording. The screen and camera recorders send this form; by
    // default it passes the report on to the form without the error.
    virtual void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* recorder, const QString& path,
                                                               const platform::Error* error)
    {
        AVRecorderDidFinishRecorderWithOutputFilePath(recorder, path);
    }
};
