/*
 * Tells from a file's box layout whether it is a recording left incomplete, and finishes such a
 * file in place. The queries go through layoutOf(), which opens the file read-only and scans it,
 * so they change nothing and take no lock. recover() makes the same check first, then reopens the
 * file for writing, locks it and hands the descriptor to finishRecordingInPlace(), whose answer it
 * translates into a RecoveryResult.
 */
#include "platform/media/Mp4Recovery.h"

#include "platform/media/FfmpegTools.h"
#include "platform/media/Mp4InPlaceFinish.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Closes the descriptor on every way out of a scope; -1 means none is held. Keep one owner for
// each descriptor: a copy would close the same number twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The layout of the file at `path`, read without changing anything.
mp4::RecordingLayout layoutOf(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link is refused even when it leads to a
    // recording. The size used for the scan comes from the second stat, made on the open
    // descriptor, so it belongs to the file that is read even if the path was replaced in between.
    if (::lstat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    Descriptor d;
    d.fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (d.fd < 0 || ::fstat(d.fd, &info) != 0)
        return {};
    return mp4::scanRecording(mp4::FileBytes(d.fd, std::uint64_t(info.st_size)));
}

mp4::RecordingLayout::State stateOf(const QString& path)
{
    return layoutOf(path).state;
}

} // namespace

QString Mp4Recovery::outcomeText(RecoveryResult::Outcome outcome)
{
    switch (outcome) {
    case RecoveryResult::Outcome::Recovered:
        return QStringLiteral("recovered");
    case RecoveryResult::Outcome::AlreadyFinished:
        return QStringLiteral("already finished");
    case RecoveryResult::Outcome::NotOurs:
        return QStringLiteral("not a recording of this program");
    case RecoveryResult::Outcome::InUse:
        return QStringLiteral("being written");
    case RecoveryResult::Outcome::NothingRecorded:
        return QStringLiteral("nothing recorded");
    case RecoveryResult::Outcome::Failed:
        break;
    }
    return QStringLiteral("failed");
}

bool Mp4Recovery::isUnfinished(const QString& path)
{
    const auto state = stateOf(path);
    return state == mp4::RecordingLayout::State::Unfinished || state == mp4::RecordingLayout::State::Finishing;
}

bool Mp4Recovery::isOurs(const QString& path)
{
    return stateOf(path) != mp4::RecordingLayout::State::NotOurs;
}

std::optional<std::int64_t> Mp4Recovery::captureZero(const QString& path)
{
    const mp4::RecordingLayout layout = layoutOf(path);
    if (layout.state == mp4::RecordingLayout::State::NotOurs)
        return std::nullopt;
    return layout.markData.captureZeroNs;
}

QStringList Mp4Recovery::findUnfinished(const QString& folder)
{
    QStringList found;
    const QDir dir(folder);
    // Hidden names are listed too. No lock is tried here, so a file still being written can be in
    // the result; recover() is what turns it away, as InUse.
    const QStringList names = dir.entryList({QStringLiteral("*.mp4"), QStringLiteral("*.m4a")},
                                            QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (isUnfinished(path))
            found.append(path);
    }
    return found;
}

RecoveryResult Mp4Recovery::recover(const QString& path)
{
    // The outcome starts as Failed, so the early returns that set only an error report a failure.
    RecoveryResult result;
    result.path = path;
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(file.constData(), &info) != 0) {
        result.error = errnoText(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.outcome = RecoveryResult::Outcome::NotOurs;
        result.error = QStringLiteral("it is not a regular file");
        return result;
    }
    // Whether it is ours is read first: a file that is not is never opened for writing.
    const mp4::RecordingLayout::State state = stateOf(path);
    if (state == mp4::RecordingLayout::State::NotOurs) {
        result.outcome = RecoveryResult::Outcome::NotOurs;
        result.error = QStringLiteral("it was not written by this program");
        return result;
    }

    Descriptor d;
    // The path may have become a symbolic link since the lstat() above; O_NOFOLLOW makes the open
    // fail then.
    d.fd = ::open(file.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (d.fd < 0) {
        result.error = QStringLiteral("it cannot be opened for writing: %1").arg(errnoText(errno));
        return result;
    }
    // LOCK_NB answers at once instead of waiting for a writer to end. The lock lasts until `d`
    // closes the descriptor, so it covers the finish and the removal of an empty file.
    if (::flock(d.fd, LOCK_EX | LOCK_NB) != 0) {
        result.outcome = errno == EWOULDBLOCK ? RecoveryResult::Outcome::InUse : RecoveryResult::Outcome::Failed;
        result.error = errno == EWOULDBLOCK ? QStringLiteral("it is being written") : errnoText(errno);
        return result;
    }
    // The layout is scanned again in here, now under the lock, so the state read earlier decides
    // only whether to open the file for writing. keepEmpty stays false, which is why NoMedia can
    // come back.
    const RecordingFinish finish = finishRecordingInPlace(d.fd);
    result.error = finish.error;
    result.seconds = finish.seconds;
    result.videoFrames = finish.videoFrames;
    result.fileSize = std::int64_t(finish.fileSize);
    // Unreadable stretches and fragments left out of the index count together: 2 and 1 give 3.
    result.damagedParts = finish.damagedParts + finish.fragmentsLeftOut;
    for (const mp4::TrackSummary& track : finish.tracks) {
        result.hasVideo = result.hasVideo || track.isVideo;
        result.hasAudio = result.hasAudio || track.isAudio;
    }
    switch (finish.outcome) {
    case RecordingFinish::Outcome::Finished:
        result.outcome = RecoveryResult::Outcome::Recovered;
        break;
    case RecordingFinish::Outcome::AlreadyFinished:
        result.outcome = RecoveryResult::Outcome::AlreadyFinished;
        break;
    case RecordingFinish::Outcome::NotOurs:
        result.outcome = RecoveryResult::Outcome::NotOurs;
        break;
    // The device and inode come from the locked descriptor, not from the path, so they identify
    // the file that was examined. The outcome is NothingRecorded whether or not the removal
    // worked.
    case RecordingFinish::Outcome::NoMedia: {
        // Ours, and nothing was written beyond its header: it would only be
        // found again at every start.
        if (::fstat(d.fd, &info) == 0)
            ffmpeg::removeOwnFile(path, {info.st_dev, info.st_ino});
        result.outcome = RecoveryResult::Outcome::NothingRecorded;
        break;
    }
    case RecordingFinish::Outcome::Failed:
        result.outcome = RecoveryResult::Outcome::Failed;
        break;
    }
    return result;
}

} // namespace platform
