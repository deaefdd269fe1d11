#pragma once
// Recovery of recordings that a crash (of the program, the session or the
// machine) left unfinished: our writers' fragmented files are finished in
// place exactly as a stop would have finished them, up to their last
// complete fragment. A damaged fragment is left out and the ones after it
// are kept; nothing a file holds is written over or cut off. A file that is not one of ours is refused and left as
// it is; a file that another process is writing (it holds the file's lock)
// is refused too. Running a recovery again after a crash during it finishes
// the file.
//
// Threading: any thread; blocking (a recovery reads only the file's box
// headers and writes its index, but waits for the disk).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

struct RecoveryResult {
    enum class Outcome {
        Recovered,       // unfinished before, a regular file now
        AlreadyFinished, // a finished recording of ours: nothing to do
        NotOurs,         // not written by this program: left as it is
        InUse,           // being written right now: left as it is
        NothingRecorded, // ours, with nothing written beyond its header: the file was removed
        Failed,          // could not be finished (see error); it is left as it was
    };
    QString path;
    Outcome outcome = Outcome::Failed;
    QString error;       // why it failed or was refused
    double seconds = 0.0; // the recording's length
    std::uint64_t videoFrames = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    std::int64_t fileSize = 0;
    // Damaged parts left out of the recording (kept in the file as free space).
    std::uint64_t damagedParts = 0;

    bool isPlayable() const { return outcome == Outcome::Recovered || outcome == Outcome::AlreadyFinished; }
};

class Mp4Recovery {
public:
    Mp4Recovery() = delete;

    // Files of ours in `folder` (not its subfolders) left unfinished:
    // recordings (".mp4") and microphone tracks (".m4a"), sorted by name.
    static QStringList findUnfinished(const QString& folder);
    // The file is one of ours and not yet finished. Reads a few bytes only.
    static bool isUnfinished(const QString& path);
    // The file was written by one of our writers, finished or not.
    static bool isOurs(const QString& path);

    static RecoveryResult recover(const QString& path);
    // The capture-clock instant of the file's time 0 that its writer noted
    // (RecordingMark::captureZeroNs); nothing for a file that is not ours or
    // noted none. Reads a few bytes only.
    static std::optional<std::int64_t> captureZero(const QString& path);

    // "Recovered", "not ours", ...: for logs and the command line.
    static QString outcomeText(RecoveryResult::Outcome outcome);
};

} // namespace platform
