// What the coordinator keeps of a recording whose writer failed part-way (a
// full disk): the writer finishes everything it wrote into a regular file,
// the microphone track of that part is merged into it as after a stop, and
// the file is reported with the error. The restart writes to a new name, so
// neither file can touch the other.

#include "recording/RecordManager.h"

#include "platform/DispatchQueue.h"
#include "recording/FFAVEditor.h"
#include "recording/ZTAudioRecorder.h"
#include "shared/CommLog.h"
#include "shared/ToolFile.h"

#include <QFileInfo>
#include <algorithm>

void RecordManager::keepSalvagedPart(SalvagedPart part)
{
    std::lock_guard lock(m_sessionsMutex);
    m_salvaged.push_back(std::move(part));
}

void RecordManager::setSalvagedPartEndsRecording(const ZTAVRecorder* recorder)
{
    std::lock_guard lock(m_sessionsMutex);
    for (SalvagedPart& part : m_salvaged)
        if (part.recorder == recorder)
            part.endsRecording = true;
}

bool RecordManager::salvagedPartRecorderDidFinish(const ZTAVRecorder* recorder, const platform::Error* error)
{
    {
        std::lock_guard lock(m_sessionsMutex);
        const bool known = std::any_of(m_salvaged.begin(), m_salvaged.end(), [&](const SalvagedPart& part) {
            return part.recorder == recorder || (part.microphone && part.microphone == recorder);
        });
        if (!known)
            return false;
    }
    // On the main queue: the writer error's handling (there) has decided
    // whether a restart follows before any part is reported.
    const std::optional<platform::Error> finishError = error ? std::optional(*error) : std::nullopt;
    platform::MainQueue::async([this, gate = m_callGate, recorder, finishError] {
        if (!gate->isOpen())
            return;
        std::optional<SalvagedPart> ready;
        {
            std::lock_guard lock(m_sessionsMutex);
            auto it = std::find_if(m_salvaged.begin(), m_salvaged.end(), [&](const SalvagedPart& part) {
                return part.recorder == recorder || (part.microphone && part.microphone == recorder);
            });
            if (it == m_salvaged.end())
                return;
            if (it->recorder == recorder) {
                it->recordingDone = true;
                it->finishError = finishError;
            } else {
                it->microphoneDone = true;
            }
            if (it->recordingDone && (!it->microphone || it->microphoneDone)) {
                ready = *it;
                m_salvaged.erase(it);
            }
        }
        if (ready)
            finishSalvagedPart(*ready);
    });
    return true;
}

void RecordManager::finishSalvagedPart(const SalvagedPart& part)
{
    const QFileInfo file(part.path);
    const bool complete = file.isFile() && file.size() > 0
                          && (!part.finishError || part.finishError->code == RecorderFinishError::StoppedEarly);
    if (part.leftOutTrack && !part.leftOutTrack->fedSound()) {
        // The live mix took all of the microphone: its track holds nothing.
        ToolFile::removeFileAtPath(part.microphonePath);
        reportSalvagedPart(part);
        return;
    }
    if (!complete || part.microphonePath.isEmpty() || !QFileInfo::exists(part.microphonePath)) {
        reportSalvagedPart(part);
        return;
    }
    // As after a stop: the part's microphone track goes into its file.
    m_mergesRunning.fetch_add(1);
    // The completion runs on the merge's thread: it holds the gate, so the
    // coordinator cannot go while it reports.
    const auto completion = [this, gate = m_callGate, part](const QString&) {
        const auto call = gate->enter();
        if (!call)
            return;
        if (QFileInfo::exists(part.microphonePath))
            CommLog::E(QStringLiteral("Merging the microphone track failed; the recording is kept without it and "
                                      "the track stays at %1")
                           .arg(part.microphonePath));
        reportSalvagedPart(part);
        m_mergesRunning.fetch_sub(1);
    };
    FFAVEditor::ExportMergeVideo(part.path, part.microphonePath, completion, {}, part.trackOffsetNs);
}

void RecordManager::reportSalvagedPart(const SalvagedPart& part)
{
    const QFileInfo file(part.path);
    const bool hasFile = file.isFile() && file.size() > 0;
    if (!hasFile && !part.endsRecording)
        return; // nothing was written before the failure, and the recording goes on elsewhere

    const platform::Error error =
        hasFile && part.finishError
            ? finishFailure(part.path, *part.finishError)
            : managerError(RecordManagerErrorCode::WriterFailed,
                           QStringLiteral("The recording could not be written (%1).").arg(part.reason), part.reason);
    CommLog::E(QStringLiteral("Record failed: %1").arg(error.localizedDescription()));
    auto* delegate = m_delegate.load();
    if (hasFile && delegate && !delegate->RecorderManagerRecordFileIsNeedSave()) {
        ToolFile::removeFileAtPath(part.path);
        return;
    }
    if (delegate)
        delegate->RecorderManagerDidFinishRecordingToOutputAtURL(this, QUrl::fromLocalFile(part.path), part.seconds,
                                                                 false, &error);
}
