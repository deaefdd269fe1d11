/*
 * Wraps work on files and folders by path: tests, attributes, moves, copies, writes, listings and
 * handing files to the desktop. Where a failed system call gives an errno, it is mapped to a
 * numbered error in one domain, which fail stores in the caller's slot and logs; a missing source
 * file just answers false or nothing. The size and date queries go through getFileAttributesAtPath
 * and pick their value from its map by key. A move is an atomic rename where possible and
 * otherwise a copy made durable before the original goes.
 */
#include "shared/ToolFile.h"

#include "platform/BundleInfo.h"
#include "platform/FileManager.h"
#include "platform/SoundPlayer.h"
#include "platform/Workspace.h"
#include "shared/Log.h"
#include "shared/ToolString.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

// The file system error codes callers know.
enum CocoaFileError : qint64 {
    NoSuchFile = 4,
    ReadUnknown = 256,
    ReadNoPermission = 257,
    ReadNoSuchFile = 260,
    WriteUnknown = 512,
    WriteNoPermission = 513,
    WriteFileExists = 516,
    WriteOutOfSpace = 640,
    WriteVolumeReadOnly = 642,
};

enum class Access { Read, Write };

// Flushes a file's data, or a folder's entries, to the disk; false with
// errno set when that failed.
bool syncToDisk(const QByteArray& path, bool folder)
{
    // O_DIRECTORY makes the open fail when the path is not a folder. A read-only descriptor is
    // enough for fsync.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close may overwrite errno, and callers read it after a false answer, so the value left by
    // fsync is carried across.
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

// The same errno can mean different codes for the two kinds of access: ENOENT gives 260 for a read
// and 4 for a write.
qint64 codeForErrno(int err, Access access)
{
    if (access == Access::Read) {
        switch (err) {
        case EACCES: case EPERM: return ReadNoPermission;
        case ENOENT: case ENOTDIR: return ReadNoSuchFile;
        default: return ReadUnknown;
        }
    }
    switch (err) {
    case EACCES: case EPERM: return WriteNoPermission;
    case EEXIST: case ENOTEMPTY: return WriteFileExists;
    case ENOSPC: case EDQUOT: return WriteOutOfSpace;
    case EROFS: return WriteVolumeReadOnly;
    case ENOENT: return NoSuchFile;
    default: return WriteUnknown;
    }
}

platform::Error fileError(qint64 code, const QString& what, const QString& path, const QString& reason)
{
    // arg with two texts fills both places in one pass. The first text can itself hold a path, and
    // with chained calls a "%2" inside that path would be replaced as well.
    platform::Error error = platform::Error::make(kCocoaErrorDomain, code,
                                                  QStringLiteral("%1 \u201c%2\u201d failed.").arg(what, path), reason);
    error.userInfo.insert(QStringLiteral("NSFilePath"), path);
    return error;
}

platform::Error errnoError(int err, Access access, const QString& what, const QString& path)
{
    return fileError(codeForErrno(err, access), what, path, QString::fromLocal8Bit(std::strerror(err)));
}

// Stores the error when a slot is given and logs it.
void fail(platform::Error* slot, const platform::Error& error)
{
    platform::setError(slot, error);
    LogError(error);
}

QDateTime fromTimestamp(qint64 seconds, quint32 nanoseconds)
{
    // The nanoseconds are cut down to whole milliseconds: 1999999 adds 1.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000);
}

QString fileTypeName(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return QStringLiteral("NSFileTypeRegular");
    case S_IFDIR: return QStringLiteral("NSFileTypeDirectory");
    case S_IFLNK: return QStringLiteral("NSFileTypeSymbolicLink");
    case S_IFSOCK: return QStringLiteral("NSFileTypeSocket");
    case S_IFCHR: return QStringLiteral("NSFileTypeCharacterSpecial");
    case S_IFBLK: return QStringLiteral("NSFileTypeBlockSpecial");
    default: return QStringLiteral("NSFileTypeUnknown");
    }
}

// The reentrant look-up keeps its strings in the local buffer, so the name is copied into a
// QString before returning. An unknown id, or an entry that does not fit the buffer, gives a null
// name.
QString userName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString();
}

QString groupName(gid_t gid)
{
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString();
}

// statx gives the birth time where the file system keeps one; the creation
// date falls back on the modification time elsewhere.
bool readAttributes(const QByteArray& path, QVariantMap* out, int* err)
{
    struct statx info {};
    // Without AT_SYMLINK_NOFOLLOW a link is followed, so the attributes are those of its target.
    if (statx(AT_FDCWD, path.constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        *err = errno;
        return false;
    }
    const QDateTime modified = fromTimestamp(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    const QDateTime created = (info.stx_mask & STATX_BTIME)
        ? fromTimestamp(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
        : modified;
    QVariantMap& map = *out;
    map.insert(QStringLiteral("NSFileSize"), static_cast<qint64>(info.stx_size));
    map.insert(QStringLiteral("NSFileType"), fileTypeName(info.stx_mode));
    map.insert(QStringLiteral("NSFileModificationDate"), modified);
    map.insert(QStringLiteral("NSFileCreationDate"), created);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type,
    // which has its own key. Mode 0100644 becomes 0644, stored as decimal 420.
    map.insert(QStringLiteral("NSFilePosixPermissions"), static_cast<qint64>(info.stx_mode & 07777));
    map.insert(QStringLiteral("NSFileOwnerAccountID"), static_cast<qint64>(info.stx_uid));
    map.insert(QStringLiteral("NSFileGroupOwnerAccountID"), static_cast<qint64>(info.stx_gid));
    map.insert(QStringLiteral("NSFileOwnerAccountName"), userName(info.stx_uid));
    map.insert(QStringLiteral("NSFileGroupOwnerAccountName"), groupName(info.stx_gid));
    map.insert(QStringLiteral("NSFileReferenceCount"), static_cast<qint64>(info.stx_nlink));
    // The major number fills the upper 32 bits and the minor the lower, so device 8:1 becomes
    // 34359738369.
    map.insert(QStringLiteral("NSFileSystemNumber"),
               static_cast<qint64>((static_cast<quint64>(info.stx_dev_major) << 32) | info.stx_dev_minor));
    map.insert(QStringLiteral("NSFileSystemFileNumber"), static_cast<qint64>(info.stx_ino));
    return true;
}

// The last path component; a trailing "/" is ignored ("a/b/" -> "b").
QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // The size test keeps the last slash of a path made only of slashes: "//" shrinks to "/",
    // which is then returned as it is.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

} // namespace

bool ToolFile::isFileExistsAtPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Whatever exists and is not a folder counts, devices and sockets included. Links are
    // followed, so a broken link counts as missing.
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool ToolFile::isFolderExistsAtPath(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ToolFile::removeFileAtPath(const QString& path, platform::Error* error)
{
    // A missing file or a folder answers false without touching the slot or the log.
    if (!isFileExistsAtPath(path))
        return false;
    // unlink takes away a link itself and leaves its target alone.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        fail(error, errnoError(errno, Access::Write, QStringLiteral("Removing"), path));
        return false;
    }
    return true;
}

qint64 ToolFile::fileSizeAtPath(const QString& path, platform::Error* error)
{
    // The slot receives the attribute read's error, or an empty one.
    platform::Error own;
    const std::optional<QVariantMap> attributes = getFileAttributesAtPath(path, &own);
    platform::setError(error, own);
    // 0 stands for an empty file, a missing one and a failed read alike. Only the last of these
    // leaves an error in the slot.
    return attributes ? attributes->value(QStringLiteral("NSFileSize")).toLongLong() : 0;
}

QString ToolFile::fileSizeFormatterToString(qint64 bytes) { return ToolString::formatSizeFromByte(bytes, 2); }

QString ToolFile::fileExtensionAtPath(const QString& path)
{
    // Cutting out the last component first keeps dots in folder names from counting. "a.tar.gz"
    // gives "gz", ".profile" gives "profile", and "name." gives an empty text.
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral("") : name.mid(dot + 1);
}

QString ToolFile::fileNameAtPath(const QString& path)
{
    const QString name = lastPathComponent(path);
    // Cuts at the same dot as fileExtensionAtPath, so "a.tar.gz" gives "a.tar" and ".profile"
    // gives an empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? name : name.left(dot);
    return base.isNull() ? QStringLiteral("") : base;
}

bool ToolFile::showFileInFinder(const QString& path, std::function<void()> failed)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    // The folder opens only once the file manager could not show the file:
    // never beside its window.
    const QString folder = info.absolutePath();
    // The lambda holds its own copies of the folder and of failed, so it does not depend on this
    // call's locals still being alive.
    platform::FileManager::showItems({info.absoluteFilePath()}, [folder, failed = std::move(failed)](bool shown) {
        if (!shown)
            platform::Workspace::openUrl(QUrl::fromLocalFile(folder), failed);
    });
    // True says only that the path exists and the request was handed over, not that a window has
    // opened.
    return true;
}

void ToolFile::showMultipleFilesInFinder(const QList<QUrl>& urls, std::function<void()> failed)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    // URLs that are not local files have been dropped by now. With none left the method ends
    // without calling failed.
    if (paths.isEmpty())
        return;
    platform::FileManager::showItems(paths, [paths, failed = std::move(failed)](bool shown) {
        if (shown)
            return;
        // Without a file manager each distinct folder is opened once.
        QSet<QString> opened;
        // The callbacks of all the folders share this flag, and the shared pointer keeps it alive
        // beyond the loop. However many folders fail to open, failed is told once.
        auto toldOnce = std::make_shared<bool>(false);
        for (const QString& path : paths) {
            const QString folder = QFileInfo(path).absolutePath();
            if (opened.contains(folder))
                continue;
            opened.insert(folder);
            platform::Workspace::openUrl(QUrl::fromLocalFile(folder), [failed, toldOnce] {
                if (failed && !*toldOnce) {
                    *toldOnce = true;
                    failed();
                }
            });
        }
    });
}

bool ToolFile::openFileAtURL(const QUrl& url, std::function<void()> failed)
{
    return platform::Workspace::openUrl(url, std::move(failed));
}

bool ToolFile::openFileAtURL(const QUrl& url, const QString& application)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    // A local file is passed as a plain path and another URL in escaped form, so a space stays a
    // space in the first and is "%20" in the second.
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return platform::Workspace::openFileWithApplication(target, application);
}

void ToolFile::playSoundWithName(const QString& name)
{
    if (name.isEmpty())
        return;
    // The name comes without its extension, which is added here as "wav". A name with no such
    // resource plays nothing.
    const QString path = platform::BundleInfo::pathForResource(name, QStringLiteral("wav"));
    if (path.isEmpty())
        return;
    platform::SoundPlayer::playFileAsync(path);
}

bool ToolFile::writeData(const QByteArray& data, const QString& path, bool append)
{
    // Writing needs a file that is already there, with append or without; createFileAtPath can
    // make an empty one first.
    if (!isFileExistsAtPath(path))
        return false;
    if (append) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        // QFile buffers: a full disk shows only when the bytes are flushed.
        return file.write(data) == data.size() && file.flush();
    }
    // QSaveFile collects the bytes in a temporary file and commit puts it in the target's place,
    // so a failure before that leaves the old content whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    // commit also reports errors from writing out buffered bytes, so a full count from write is
    // not yet a success.
    return file.commit();
}

std::optional<QVariantMap> ToolFile::getFileAttributesAtPath(const QString& path, platform::Error* error)
{
    // A missing path returns early without an error or a log entry. The slot then keeps whatever
    // the caller had in it.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QVariantMap attributes;
    int err = 0;
    if (!readAttributes(QFile::encodeName(path), &attributes, &err)) {
        fail(error, errnoError(err, Access::Read, QStringLiteral("Reading the attributes of"), path));
        return std::nullopt;
    }
    return attributes;
}

bool ToolFile::createFileAtPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Truncate empties a file that already exists. Missing parent folders are not made, and the
    // open then fails.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool ToolFile::createFolderAtPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QDir().mkpath(path))
        return true;
    // mkpath gives only yes or no, so the cause is inferred: something already at the path counts
    // as EEXIST (516), and other failures count as EACCES (513).
    const int err = QFileInfo::exists(path) ? EEXIST : EACCES;
    LogError(errnoError(err, Access::Write, QStringLiteral("Creating the folder"), path));
    return false;
}

bool ToolFile::moveFileFromPath(const QString& from, const QString& to, platform::Error* error)
{
    if (!isFileExistsAtPath(from))
        return false;
    // Fits into the sentence built by fileError, which then reads: Moving to “b” of “a” failed.
    const QString what = QStringLiteral("Moving to \u201c%1\u201d of").arg(to);
    if (to.isEmpty()) {
        fail(error, errnoError(ENOENT, Access::Write, what, from));
        return false;
    }
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE joins the test for a taken target and the rename into one step of the
    // kernel, so a file appearing in between is not overwritten.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace flag: test, then rename.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            // Leads to the shared fail at the end, so a taken target gives the same code 516 as
            // the no-replace rename does.
            err = EEXIST;
        } else if (::rename(source.constData(), target.constData()) == 0) {
            return true;
        } else {
            err = errno;
        }
    } else if (err == EXDEV) {
        // Another file system: copy, make the copy and its name durable, and
        // only then remove the original, so that a crash or a power cut in
        // between never leaves neither.
        if (!copyFileFormPath(from, to, error))
            return false;
        // A failed copy has already reported its own error. The file's data is synced before the
        // folder, because syncing a file alone does not guarantee that its name is on the disk.
        if (!syncToDisk(target, false) || !syncToDisk(QFile::encodeName(QFileInfo(to).absolutePath()), true)) {
            // Read before the unlink, which may change errno. Taking the copy away again leaves
            // the original in place, as it was before the call.
            err = errno;
            ::unlink(target.constData());
            fail(error, errnoError(err, Access::Write, what, from));
            return false;
        }
        // If the original cannot be removed, the copy is withdrawn so that a failed move does not
        // leave the file in both places.
        if (::unlink(source.constData()) != 0) {
            err = errno;
            ::unlink(target.constData());
            fail(error, errnoError(err, Access::Write, what, from));
            return false;
        }
        return true;
    }
    fail(error, errnoError(err, Access::Write, what, from));
    return false;
}

bool ToolFile::copyFileFormPath(const QString& from, const QString& to, platform::Error* error)
{
    if (!isFileExistsAtPath(from))
        return false;
    const QString what = QStringLiteral("Copying to \u201c%1\u201d of").arg(to);
    if (to.isEmpty()) {
        fail(error, errnoError(ENOENT, Access::Write, what, from));
        return false;
    }
    // exists follows links and says no to a broken one, so isSymLink is needed to count that name
    // as taken. moveFileFromPath makes the same test before its plain rename.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        fail(error, errnoError(EEXIST, Access::Write, what, from));
        return false;
    }
    QFile source(from);
    if (!source.copy(to)) {
        // QFile::copy hands back no errno, so the code here is 512 whatever the cause, and only
        // Qt's error text tells more.
        fail(error, fileError(WriteUnknown, what, from, source.errorString()));
        return false;
    }
    return true;
}

QStringList ToolFile::subFileNamesWithFolderPath(const QString& folder)
{
    QStringList names;
    if (!isFolderExistsAtPath(folder))
        return names;
    const QDir root(folder);
    // Folders are listed along with files. Links to folders are listed but not entered, since
    // FollowSymlinks is not set, so a link back to a parent cannot make the walk endless.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(root.relativeFilePath(it.next()));
    // The iterator's order is not defined, so sorting makes the result repeatable. It compares
    // case-sensitively, with "B" before "a".
    names.sort();
    return names;
}

QStringList ToolFile::subFilePathsWithFolderPath(const QString& folder)
{
    QStringList paths;
    // Adds a slash only where one is missing, so "/a" and "/a/" both give "/a/x" for the entry
    // "x".
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : subFileNamesWithFolderPath(folder))
        paths.append(base + name);
    return paths;
}

std::optional<QDateTime> ToolFile::fileCreateDateAtPath(const QString& path, platform::Error* error)
{
    // The caller's slot is passed straight through, so unlike in fileSizeAtPath it stays untouched
    // on success.
    const std::optional<QVariantMap> attributes = getFileAttributesAtPath(path, error);
    if (!attributes)
        return std::nullopt;
    return attributes->value(QStringLiteral("NSFileCreationDate")).toDateTime();
}

std::optional<QDateTime> ToolFile::fileModificationDateAtPath(const QString& path, platform::Error* error)
{
    const std::optional<QVariantMap> attributes = getFileAttributesAtPath(path, error);
    if (!attributes)
        return std::nullopt;
    return attributes->value(QStringLiteral("NSFileModificationDate")).toDateTime();
}

QString ToolFile::fileTypeIdentifierAtURL(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile())
        return QStringLiteral("");
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // An unreadable file gets the empty answer, because the look-up below may need its content.
    if (!info.exists() || !info.isReadable())
        return QStringLiteral("");
    static const QMimeDatabase database; // thread-safe for look-ups
    // The default match weighs both name and content and gives a MIME name such as "image/png".
    return database.mimeTypeForFile(info).name();
}
