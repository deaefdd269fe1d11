#pragma once
// What the recording coordinator tells the main window. Every callback has a
// default, so a delegate implements only what it needs; the default answer to
// RecorderManagerRecordFileIsNeedSave keeps the file.
//
// Threading: callbacks arrive on the recording engine's threads (capture
// queues, the writer's completion thread, the merge's threads, the main thread
// for levels). A delegate hands window work to the main queue itself and
// never waits for the main thread inside a callback: the main thread may be
// waiting for the very thread that reports (a recorder being released waits
// for its report in progress).

#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class RecordManager;

class RecorderManagerDelegate {
public:
    virtual ~RecorderManagerDelegate() = default;

    // A recorder status passed on: 3, 4 (finishing, or merge progress with
    // "recordManager.export.progressValue") or 6 (merge done).
    virtual void RecorderManagerUpdateRecordingStatus(RecordManager* manager, const QString& recordFilePath,
                                                      qint64 status, const QVariantMap& recordInfo)
    {
    }
    // The recording file is final. `duration` is the whole seconds of the
    // last duration pass; `error` is null on success, else its code is one of
    // RecordManagerErrorCode: WriterFailed keeps a complete file up to a
    // writer error (while the coordinator still records, it is the first part
    // of a recording that goes on in a new file); FinishFailed keeps a file
    // that plays but is finished only at the next launch (RecordingRecovery).
    virtual void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager* manager, const QUrl& url,
                                                                double duration, bool isOpenFileAfterFinishRecord,
                                                                const platform::Error* error)
    {
    }
    virtual void RecorderManagerUpdateAudioLevel(RecordManager* manager, float level) {}
    // The system sound of the running recording could not be brought back
    // after the sound server restarted (RecordManagerErrorCode::SystemSoundLost);
    // the recording goes on without it.
    virtual void RecorderManagerSystemSoundLost(RecordManager* manager, const platform::Error& error) {}
    // Asked just before the finish report; false deletes the file instead.
    virtual bool RecorderManagerRecordFileIsNeedSave() { return true; }
};
