/*
 * Finds recordings left unfinished or unmerged and completes them. findInFolder() only sorts
 * candidates into recordings and lone tracks, and recover() then works through that result, so the
 * search and the blocking work can run at different times. For each recording the file itself is
 * finished first, then its microphone track, and only when both play are they merged. Failures are
 * logged and returned in the result.
 */
#include "recording/RecordingRecovery.h"

#include "platform/media/AudioTrackMerge.h"
#include "shared/CommLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using platform::Mp4Recovery;
using platform::RecoveryResult;

namespace {

// A file that was already finished is not logged, and outcomes other than Recovered and Failed are
// logged as warnings.
void logResult(const RecoveryResult& result)
{
    const QString text = QStringLiteral("Recovery of %1: %2").arg(result.path, Mp4Recovery::outcomeText(result.outcome));
    if (result.outcome == RecoveryResult::Outcome::Recovered && result.damagedParts > 0)
        CommLog::W(QStringLiteral("%1, %2 s, %3 damaged parts left out")
                       .arg(text)
                       .arg(result.seconds, 0, 'f', 1)
                       .arg(result.damagedParts));
    else if (result.outcome == RecoveryResult::Outcome::Recovered)
        CommLog::I(QStringLiteral("%1, %2 s").arg(text).arg(result.seconds, 0, 'f', 1));
    else if (result.outcome == RecoveryResult::Outcome::Failed)
        CommLog::E(QStringLiteral("%1: %2").arg(text, result.error));
    else if (result.outcome != RecoveryResult::Outcome::AlreadyFinished)
        CommLog::W(text);
}

bool hasExtension(const QString& path, const char* extension)
{
    return QFileInfo(path).suffix().compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

} // namespace

QString RecordingRecovery::microphoneTrackPath(const QString& recordingPath)
{
    const QFileInfo info(recordingPath);
    const QString name = info.fileName();
    // Only the last extension is cut, so "a.b.mp4" gives "a.b.m4a". A dot in first place does not
    // count as one: ".mp4" gives ".mp4.m4a".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".m4a"));
}

RecordingRecovery::Recovered RecordingRecovery::recoverRecording(const QString& path)
{
    Recovered recovered;
    recovered.recording = Mp4Recovery::recover(path);
    logResult(recovered.recording);

    const QString track = microphoneTrackPath(path);
    // The paths are equal when the file is itself an ".m4a", which must not be merged with itself.
    // An unplayable recording or a track that is not ours also ends here, with microphoneTrack
    // left empty.
    if (track == path || !recovered.recording.isPlayable() || !Mp4Recovery::isOurs(track))
        return recovered;
    recovered.microphoneTrack = track;
    recovered.track = Mp4Recovery::recover(track);
    logResult(recovered.track);
    if (!recovered.track.isPlayable()) {
        // The recording has already been finished at this point and stays so; only the merge is
        // given up.
        recovered.mergeError = QStringLiteral("The microphone track could not be recovered: %1").arg(recovered.track.error);
        return recovered;
    }
    // As after a stop: the merge replaces the recording only when it is
    // complete, and deletes the track then.
    CommLog::E(QStringList{QStringLiteral("Start Megre:{"), QStringLiteral("Video Path : %1").arg(path),
                           QStringLiteral(" Audio Path : %1").arg(track), QStringLiteral("}")});
    auto merge = platform::AudioTrackMerge::create(path, track);
    // Lined up as after a stop: by where each file began on the capture clock.
    const auto recordingZero = Mp4Recovery::captureZero(path);
    const auto trackZero = Mp4Recovery::captureZero(track);
    // The offset is positive when the track began later: zeros of 10.0 s and 10.2 s on the capture
    // clock give 0.2 s. If either is unknown, the merge runs without an offset being set.
    if (recordingZero && trackZero)
        merge->setTrackOffset(*trackZero - *recordingZero);
    merge->start();
    // The status and the error text below are read only after this wait, when the merge has ended.
    merge->waitUntilFinished();
    recovered.microphoneMerged = merge->status() == platform::AudioTrackMerge::Status::Completed;
    if (!recovered.microphoneMerged) {
        recovered.mergeError = merge->errorDescription();
        CommLog::E(QStringLiteral("Merge error :%1").arg(recovered.mergeError));
    }
    return recovered;
}

RecordingRecovery::Found RecordingRecovery::findInFolder(const QString& folder)
{
    const QDir dir(folder);
    Found found;
    QStringList tracks;
    // Hidden files are included, and Qt matches these patterns without regard to case, as
    // hasExtension() does.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.mp4"), QStringLiteral("*.m4a")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (hasExtension(path, "m4a")) {
            // Finished tracks are collected too, since one may still be waiting for its merge.
            if (Mp4Recovery::isOurs(path))
                tracks.append(path);
        } else if (Mp4Recovery::isUnfinished(path)) {
            found.recordings.append(path);
        }
    }
    // A finished recording of ours whose track is still beside it waits for
    // its merge (a merged recording is no longer ours: its track is not merged twice).
    for (const QString& track : tracks) {
        const QString recording = dir.filePath(QFileInfo(track).completeBaseName() + QStringLiteral(".mp4"));
        // The path comparison makes sure recoverRecording() will look for this very track;
        // "take.M4A" fails it, because the derived name ends in lower-case ".m4a". The contains
        // check keeps an unfinished recording from being listed twice.
        if (microphoneTrackPath(recording) == track && !found.recordings.contains(recording)
            && Mp4Recovery::isOurs(recording))
            found.recordings.append(recording);
    }
    // The recordings added for their tracks came after the unfinished ones, so the name order has
    // to be restored.
    found.recordings.sort();

    // A track whose recording is gone is still finished, so it plays.
    QSet<QString> withRecording;
    // These tracks are handled together with their recordings, so they must not be listed again as
    // lone ones.
    for (const QString& recording : found.recordings)
        withRecording.insert(microphoneTrackPath(recording));
    for (const QString& track : tracks)
        if (!withRecording.contains(track) && Mp4Recovery::isUnfinished(track))
            found.tracks.append(track);
    return found;
}

std::vector<RecordingRecovery::Recovered> RecordingRecovery::recover(const Found& found)
{
    std::vector<Recovered> results;
    for (const QString& recording : found.recordings)
        results.push_back(recoverRecording(recording));
    for (const QString& track : found.tracks) {
        Recovered alone;
        // A lone track's result goes into the recording field, so changedAnything() works for it
        // as well; microphoneTrack stays empty.
        alone.recording = Mp4Recovery::recover(track);
        logResult(alone.recording);
        results.push_back(alone);
    }
    return results;
}

std::vector<RecordingRecovery::Recovered> RecordingRecovery::recoverFolder(const QString& folder)
{
    return recover(findInFolder(folder));
}
