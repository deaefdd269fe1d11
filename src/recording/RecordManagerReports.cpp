// What the coordinator does with its recorders' reports: status codes passed
// on, the one restart after a writer error, the end of a recording file, the
// microphone-track merge and the finish report.

#include "recording/RecordManager.h"

#include "platform/DispatchQueue.h"
#include "recording/FFAVEditor.h"
#include "recording/RecordSession.h"
#include "recording/RecordingOutputPath.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAudioRecorder.h"
#include "shared/CommLog.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"
#include "shared/ToolSystem.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

platform::Error RecordManager::finishFailure(const QString& path, const platform::Error& error)
{
    switch (error.code) {
    case RecorderFinishError::StoppedEarly:
        return managerError(RecordManagerErrorCode::WriterFailed,
                            QStringLiteral("The recording could not be written on (%1); what was recorded until then "
                                           "is kept in %2.")
                                .arg(error.localizedDescription(), path));
    case RecorderFinishError::Unfinished:
        return managerError(RecordManagerErrorCode::FinishFailed,
                            QStringLiteral("The recording %1 could not be completed (%2); it is kept as it is and "
                                           "will be finished at the next start.")
                                .arg(path, error.localizedDescription()));
    default:
        return managerError(RecordManagerErrorCode::NothingRecorded,
                            QStringLiteral("Nothing was recorded into %1 (%2).").arg(path, error.localizedDescription()));
    }
}

namespace {

} // namespace

// --- Status reports ---------------------------------------------------------------

void RecordManager::AVRecorderUpdateRecorderStatus(ZTAVRecorder* recorder, qint64 status, const QVariantMap& info)
{
    if (isMicrophoneRecorder(recorder) || isRetiredRecorder(recorder))
        return;
    const RecorderStatus kind = recorderStatus(status);
    if (kind == RecorderStatus::WriterError) {
        const QString reason = info.value(QString::fromLatin1(kAVRecorderErrorDomainKey)).toString();
        if (reason != QLatin1String(kAVRecorderErrorInitFailed)
            && reason != QLatin1String(kAVRecorderErrorWriteBufferDataFailed))
            return;
        CommLog::E(QStringLiteral("Start record error.Reason : %1").arg(reason));
        auto current = mCurRecorder.load();
        if (!mCurrentSession.load() || current.get() != recorder)
            return;
        // The report comes on the recorder's own capture queue, which must
        // not stop (and perhaps destroy) its recorder itself.
        platform::MainQueue::async([this, gate = m_callGate, current, reason] {
            if (gate->isOpen())
                handleWriterError(current, reason);
        });
        return;
    }
    if (kind == RecorderStatus::Stopped || kind == RecorderStatus::Finishing || kind == RecorderStatus::MergeDone)
        reportStatus(recorder, kind, info);
}

void RecordManager::reportStatus(ZTAVRecorder* recorder, RecorderStatus status, const QVariantMap& info)
{
    if (auto* delegate = m_delegate.load())
        delegate->RecorderManagerUpdateRecordingStatus(this, recorder->outputFileURL().toLocalFile(), statusCode(status),
                                                       info);
}

void RecordManager::handleWriterError(const std::shared_ptr<ZTAVRecorder>& recorder, const QString& reason)
{
    auto session = mCurrentSession.load();
    if (!session || mCurRecorder.load() != recorder)
        return; // already handled, or stopped meanwhile

    // A failure part-way: the writer finishes what it wrote, and that file
    // (with its microphone track merged in) is kept and reported. A failed
    // start wrote nothing.
    const bool partWritten = reason == QLatin1String(kAVRecorderErrorWriteBufferDataFailed);
    const QString path = session->recordFileURL().toLocalFile();
    auto mic = session->appendAudioRecorder();
    if (partWritten) {
        SalvagedPart part;
        part.recorder = recorder.get();
        part.microphone = mic.get();
        part.path = path;
        part.microphonePath = mic ? mic->outputFileURL().toLocalFile() : QString();
        part.seconds = std::trunc(recorder->recordingDuration());
        part.reason = reason;
        part.trackOffsetNs = mic ? trackOffsetNs(*recorder, *mic) : 0;
        if (mic && mic->isFedInstead())
            part.leftOutTrack = mic;
        keepSalvagedPart(std::move(part));
    }

    // Each recorder is let go before it is stopped: its finish may come at
    // once, on another thread, and must find it already replaced.
    stopMicrophoneTrack(*session, partWritten);
    const bool camera = isCameraRecorder(recorder.get());
    if (camera) {
        // The shared camera recorder stays current and is not restarted: its
        // record leaves the list first, so its finish reports nothing.
        std::lock_guard lock(m_sessionsMutex);
        mRecordSessions.erase(std::remove(mRecordSessions.begin(), mRecordSessions.end(), session),
                              mRecordSessions.end());
    } else {
        letGoOfScreenRecorder(recorder, LetGo::Retire);
    }
    recorder->stopRecording();
    recorder->setIsShowAudioLevel(false);
    closeRecordTimer();
    // The start again routes the sound afresh.
    if (recordsSystemSound(session->recordAudioDevice()))
        undoSystemSoundRouting();

    bool mayRestart = !camera;
    {
        std::lock_guard lock(m_sessionsMutex);
        const QString id = session->sessionId();
        if (std::find(m_restartedSessions.begin(), m_restartedSessions.end(), id) != m_restartedSessions.end())
            mayRestart = false;
        else if (mayRestart)
            m_restartedSessions.push_back(id);
    }

    platform::Error restartError;
    if (mayRestart) {
        // Never where the failed recording's file is: a new free name.
        const QUrl next = QUrl::fromLocalFile(RecordingOutputPath::numberedFreePath(path));
        CommLog::I(QStringLiteral("Start the record again after a writer error, into %1.").arg(next.toLocalFile()));
        session->setRecordFileURL(next);
        if (startRegionRecord(next, session->recordRegion(), session->recordType() == RecordType::FullScreen,
                              &restartError))
            return;
    }

    // A writer that fails again, or a camera recording, ends here with an
    // error instead of trying for ever.
    dropRecordSession(session);
    setStateAndPost(RecordingState::Stopped);
    ToolSystem::setRecordingActive(false);
    if (partWritten) {
        // The kept part's report, once its file is finished, ends the recording.
        setSalvagedPartEndsRecording(recorder.get());
        mDuration.store(0.0);
        return;
    }

    QString description = QStringLiteral("The recording could not be written (%1).").arg(reason);
    if (!restartError.domain.isEmpty())
        description += QStringLiteral(" ") + restartError.localizedDescription();
    const platform::Error error = managerError(RecordManagerErrorCode::WriterFailed, description, reason);
    CommLog::E(QStringLiteral("Record failed: %1").arg(description));
    if (auto* delegate = m_delegate.load())
        delegate->RecorderManagerDidFinishRecordingToOutputAtURL(this, session->recordFileURL(), mDuration.load(),
                                                                 session->openFileAfterFinish(), &error);
    mDuration.store(0.0);
}

// --- End of a recording file ----------------------------------------------------

void RecordManager::AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* recorder, const QString& path)
{
    AVRecorderDidFinishRecorderWithOutputFilePath(recorder, path, nullptr);
}

void RecordManager::AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* recorder, const QString& path,
                                                                  const platform::Error* error)
{
    // What a recorder wrote before a writer error is kept and reported once
    // finished (the camera recorder stays; a replaced one is let go).
    const bool salvaged = salvagedPartRecorderDidFinish(recorder, error);
    {
        // A recorder replaced after a writer error is let go now.
        std::lock_guard lock(m_sessionsMutex);
        auto it = std::find_if(m_retired.begin(), m_retired.end(),
                               [&](const auto& entry) { return entry.get() == recorder; });
        if (it != m_retired.end()) {
            releaseOnMainQueue(*it);
            m_retired.erase(it);
            return;
        }
    }
    if (salvaged)
        return;
    if (isMicrophoneRecorder(recorder)) {
        microphoneTrackDidFinish(recorder);
        return;
    }

    auto session = getTheRecordSessionWithMainRecorder(recorder);
    if (!session) {
        CommLog::E(QStringLiteral("No found the record session . %1").arg(path));
        return;
    }
    // A recorder that ended on its own (no stop) leaves the rest of a stop to do.
    if (mCurrentSession.load() == session)
        endCurrentSessionWithoutStop(session);

    // A finish that did not end in a clean file is no recording to open; its
    // microphone track stays beside it and is merged at the next launch.
    if (error) {
        const platform::Error failure = finishFailure(path, *error);
        CommLog::E(QStringLiteral("Record failed: %1").arg(failure.localizedDescription()));
        recorderDidFinishRecordingToOutputAtURL(recorder, QUrl::fromLocalFile(path), false, &failure);
        takeRecordSession(recorder);
        releaseOnMainQueue(session);
        return;
    }

    if (session->recordAudioDevice() == RecordAudioSource::Both) {
        reportStatus(recorder, RecorderStatus::Finishing, {});
        if (auto mic = session->appendAudioRecorder()) {
            // A track of what the live mix left out is merged only if it
            // holds any, which is known once it is finished.
            if (!mic->isFedInstead())
                setStateAndPost(RecordingState::Processing);
            m_mergesRunning.fetch_add(1); // holds back new starts from here on
            waitForMicrophoneThenMerge(recorder, session, path); // also takes the record out of the list
            return;
        }
    }
    recorderDidFinishRecordingToOutputAtURL(recorder, QUrl::fromLocalFile(path), session->openFileAfterFinish(),
                                            nullptr);
    takeRecordSession(recorder);
    releaseOnMainQueue(session);
}

void RecordManager::endCurrentSessionWithoutStop(const std::shared_ptr<RecordSession>& session)
{
    auto expected = session;
    if (!mCurrentSession.compare_exchange_strong(expected, nullptr))
        return;
    setStateAndPost(RecordingState::Stopped);
    if (auto mic = session->appendAudioRecorder()) {
        mic->stopRecording();
        mic->setIsShowAudioLevel(false);
    }
    if (recordsSystemSound(session->recordAudioDevice()))
        undoSystemSoundRouting();
    ToolSystem::setRecordingActive(false);
    closeRecordTimer();
}

// The merge needs the microphone file complete: it starts when both files
// are finished, in whichever order their reports come. The record leaves the
// list under the same lock as the wait is registered, so a track finishing
// in between is never missed.
void RecordManager::waitForMicrophoneThenMerge(ZTAVRecorder* recorder, const std::shared_ptr<RecordSession>& session,
                                               const QString& path)
{
    bool micDone = false;
    {
        std::lock_guard lock(m_sessionsMutex);
        mRecordSessions.erase(std::remove(mRecordSessions.begin(), mRecordSessions.end(), session),
                              mRecordSessions.end());
        auto mic = session->appendAudioRecorder().get();
        auto it = std::find(m_finishedMicrophones.begin(), m_finishedMicrophones.end(), mic);
        if (it != m_finishedMicrophones.end()) {
            m_finishedMicrophones.erase(it);
            micDone = true;
        } else {
            m_waitingMerges.push_back(PendingMerge{recorder, session, path});
        }
    }
    if (micDone)
        mergeMicrophoneTrack(recorder, session, path);
}

void RecordManager::microphoneTrackDidFinish(ZTAVRecorder* microphone)
{
    std::optional<PendingMerge> ready;
    {
        std::lock_guard lock(m_sessionsMutex);
        auto it = std::find_if(m_waitingMerges.begin(), m_waitingMerges.end(), [&](const PendingMerge& pending) {
            return pending.session->appendAudioRecorder().get() == microphone;
        });
        if (it != m_waitingMerges.end()) {
            ready = *it;
            m_waitingMerges.erase(it);
        } else if (std::any_of(mRecordSessions.begin(), mRecordSessions.end(), [&](const auto& session) {
                       return session->appendAudioRecorder().get() == microphone;
                   })) {
            // Only the track of a recording still in the list will be merged.
            m_finishedMicrophones.push_back(microphone);
        }
    }
    if (ready)
        mergeMicrophoneTrack(ready->recorder, ready->session, ready->path);
}

void RecordManager::mergeMicrophoneTrack(ZTAVRecorder* recorder, const std::shared_ptr<RecordSession>& session,
                                         const QString& path)
{
    const auto mic = session->appendAudioRecorder();
    const QString audioPath = mic->outputFileURL().toLocalFile();
    const QString recordPath = recorder->outputFileURL().toLocalFile();
    if (mic->isFedInstead()) {
        if (!mic->fedSound()) {
            // The live mix took all of the microphone: there is nothing to merge.
            ToolFile::removeFileAtPath(audioPath);
            recorderDidFinishRecordingToOutputAtURL(recorder, QUrl::fromLocalFile(path), session->openFileAfterFinish(),
                                                    nullptr);
            releaseOnMainQueue(session);
            m_mergesRunning.fetch_sub(1);
            return;
        }
        CommLog::W(QStringLiteral("Part of the microphone came too late for the live mix; its track %1 is merged in.")
                       .arg(audioPath));
        setStateAndPost(RecordingState::Processing);
    }
    const std::shared_ptr<CallGate> gate = m_callGate;
    auto progress = [this, gate, recordPath](float value) {
        const auto call = gate->enter();
        if (!call)
            return;
        if (auto* delegate = m_delegate.load())
            delegate->RecorderManagerUpdateRecordingStatus(
                this, recordPath, statusCode(RecorderStatus::Finishing),
                QVariantMap{{QString::fromLatin1(kExportProgressValueKey), value}});
    };
    auto completion = [this, gate, recorder, session, audioPath, recordPath](const QString& videoPath) {
        const auto call = gate->enter();
        if (!call)
            return;
        // The merge removes the track file only when it succeeded.
        if (QFileInfo::exists(audioPath))
            CommLog::E(QStringLiteral("Merging the microphone track failed; the recording is kept without it and "
                                      "the track stays at %1")
                           .arg(audioPath));
        setStateAndPost(RecordingState::MergeDone);
        if (auto* delegate = m_delegate.load())
            delegate->RecorderManagerUpdateRecordingStatus(
                this, recordPath, statusCode(RecorderStatus::MergeDone),
                QVariantMap{{QString::fromLatin1(kExportProgressValueKey), 1.0f}});
        recorderDidFinishRecordingToOutputAtURL(recorder, QUrl::fromLocalFile(videoPath),
                                                session->openFileAfterFinish(), nullptr);
        mRecordState.store(RecordingState::Stopped);
        releaseOnMainQueue(session);
        m_mergesRunning.fetch_sub(1);
    };
    FFAVEditor::ExportMergeVideo(path, audioPath, completion, progress,
                                 trackOffsetNs(*recorder, *session->appendAudioRecorder()));
}

std::int64_t RecordManager::trackOffsetNs(const ZTAVRecorder& recording, const ZTAVRecorder& microphone)
{
    // The microphone track began before the recording's first frame (its
    // recorder starts first): each file knows its own start on the capture
    // clock, and the merge lines them up.
    const platform::MediaTime trackStart = microphone.fileStartTime();
    const platform::MediaTime recordingStart = recording.fileStartTime();
    if (!trackStart.isValid() || !recordingStart.isValid())
        return 0;
    return (trackStart - recordingStart).nanoseconds();
}

// --- Other reports ------------------------------------------------------------------

void RecordManager::captureDidStartRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url)
{
    CommLog::I(QStringLiteral("Did start recording. outputFilePath :%1").arg(url.toLocalFile()));
}

void RecordManager::captureDidFinishRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url,
                                                           const platform::Error* error)
{
    if (isMicrophoneRecorder(recorder) || isRetiredRecorder(recorder))
        return;
    const auto session = getTheRecordSessionWithMainRecorder(recorder);
    recorderDidFinishRecordingToOutputAtURL(recorder, url, session ? session->openFileAfterFinish() : false, error);
}

void RecordManager::captureUpdateAudioLevel(ZTAVRecorder* recorder, float level)
{
    // With the microphone in a track of its own both recorders measure: the
    // louder of the two is shown, as it is heard once merged.
    if (isMicrophoneRecorder(recorder)) {
        m_microphoneLevel.store(level);
        return;
    }
    if (auto session = mCurrentSession.load(); session && session->appendAudioRecorder())
        level = std::max(level, m_microphoneLevel.load());
    if (auto* delegate = m_delegate.load())
        delegate->RecorderManagerUpdateAudioLevel(this, level);
}

// --- The finish step ------------------------------------------------------------------

void RecordManager::recorderDidFinishRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url,
                                                            bool isOpenFileAfterFinishRecord,
                                                            const platform::Error* error)
{
    CommLog::I(QStringList{QStringLiteral("Did Finish Recording .Info : "), QStringLiteral("{"),
                           QStringLiteral(" FilePath : %1").arg(url.toLocalFile()),
                           QStringLiteral(" FileDuration : %1").arg(ToolString::stringFromDuration(recorder->recordingDuration())),
                           QStringLiteral(" FileSize : %1").arg(ToolString::formatSizeFromByte(recorder->recordedFileSize(), 2)),
                           QStringLiteral("}")});

    auto current = mCurRecorder.load();
    if (current && current.get() == recorder && !isCameraRecorder(current.get()))
        letGoOfScreenRecorder(current, LetGo::Release);
    closeRecordTimer();

    // A recorder stopped before its first frame leaves no file: that is no
    // recording to list or open, so it is reported as a failure.
    std::optional<platform::Error> nothingRecorded;
    const QFileInfo file(url.toLocalFile());
    if (!error && (!file.isFile() || file.size() == 0)) {
        nothingRecorded = managerError(RecordManagerErrorCode::NothingRecorded,
                                       QStringLiteral("Nothing was recorded into %1.").arg(url.toLocalFile()));
        CommLog::E(nothingRecorded->localizedDescription());
        error = &*nothingRecorded;
    }

    auto* delegate = m_delegate.load();
    if (delegate && !delegate->RecorderManagerRecordFileIsNeedSave()) {
        ToolFile::removeFileAtPath(url.toLocalFile());
        mDuration.store(0.0);
        return;
    }
    // The whole seconds of what the file holds: the duration thread's last
    // pass may be up to a second old by now.
    if (delegate)
        delegate->RecorderManagerDidFinishRecordingToOutputAtURL(this, url, std::trunc(recorder->recordingDuration()),
                                                                 isOpenFileAfterFinishRecord, error);
    mDuration.store(0.0);
}
