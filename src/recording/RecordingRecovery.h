#pragma once
// What the program does at launch with recordings that a crash left behind:
// each recording of ours that was not finished is finished in place (up to
// its last complete fragment); a microphone track of ours beside a recording
// (audio source 3: the crash came before the merge) is finished too and
// merged into it, as the stop would have done. Files that are not ours are
// left as they are.
//
// The application shell finds what is left in its folders at launch
// (findInFolder(), which reads a few bytes per file) before anything new can
// be recorded there, then recovers it (recover(), on a background queue: a
// merge re-encodes the sound), completes or adds the list entries and tells
// the user once which recordings were recovered. `reelwright --recover FILE`
// runs recoverRecording() for one file.
//
// Threading: any thread; blocking.

#include "platform/media/Mp4Recovery.h"

#include <QString>
#include <QStringList>
#include <vector>

class RecordingRecovery {
public:
    RecordingRecovery() = delete;

    struct Recovered {
        platform::RecoveryResult recording;
        // The microphone track beside it, when there was one of ours.
        QString microphoneTrack;
        platform::RecoveryResult track;
        bool microphoneMerged = false;
        QString mergeError; // why the merge failed; the track then stays beside the recording

        // The recording was changed: finished here, or its track merged in.
        bool changedAnything() const
        {
            return recording.outcome == platform::RecoveryResult::Outcome::Recovered || microphoneMerged;
        }
    };

    // What a folder holds to recover, by path.
    struct Found {
        // Recordings of ours that are unfinished or wait for their microphone track.
        QStringList recordings;
        // Unfinished microphone tracks without a recording beside them.
        QStringList tracks;

        bool isEmpty() const { return recordings.isEmpty() && tracks.isEmpty(); }
    };

    // Looks into `folder` (not its subfolders) without changing anything;
    // each list sorted by name.
    static Found findInFolder(const QString& folder);
    // Recovers what was found: the recordings (with their tracks), then the
    // tracks alone.
    static std::vector<Recovered> recover(const Found& found);
    // findInFolder(), then recover().
    static std::vector<Recovered> recoverFolder(const QString& folder);
    // One recording: the file, its microphone track when one of ours is
    // beside it, and their merge.
    static Recovered recoverRecording(const QString& path);

    // The recording's path with its extension replaced by "m4a": where the
    // microphone track of a recording with both sound sources is written.
    static QString microphoneTrackPath(const QString& recordingPath);
};
