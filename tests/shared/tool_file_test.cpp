/*
 * Exercises the file helpers on real files, mostly in a temporary folder that each test makes for
 * itself. Many helpers take an optional error slot, and the tests preload it with a marker to tell
 * a slot left alone from one that was cleared or filled. To see the order of flushes during a
 * move, the program supplies its own fsync(), which records into the shared state of namespace
 * fsyncs under a mutex. Recording is off until the move test turns it on, so in the other tests
 * fsync() goes straight to the kernel.
 */
#include "shared/ToolFile.h"

#include "shared/Log.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// What reaches the disk, seen from inside this test program: every fsync
// the code under test makes comes here (a definition in the program wins
// over the C library's), is noted with the file it is for, and is passed on
// unless a test asks it to fail for that file.
namespace fsyncs {
// One observed flush: the file or folder it was for, and whether the watched source still existed
// at that moment.
struct Call {
    QString path;
    bool sourceStillThere = false;
};
std::mutex mutex; // guards everything below
bool watching = false;
QString source;     // whose existence each call notes
QString failingFor; // a path whose fsync fails with EIO
std::vector<Call> calls;
} // namespace fsyncs

// C linkage gives the function the plain symbol name that callers of the library's fsync() are
// linked against.
extern "C" int fsync(int fd)
{
    {
        // The lock ends with this inner block, so the mutex is not held while the kernel does the
        // actual flush.
        std::lock_guard lock(fsyncs::mutex);
        if (fsyncs::watching) {
            // fsync() receives just a number; on Linux /proc/self/fd/<number> is a link to the
            // open file, which gives the path back. The kernel reports it with symbolic links
            // resolved, so a path compared with it must be resolved as well.
            const QString path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
            // Recorded before the failure check and before the flush itself, so a flush that is
            // made to fail is noted too.
            fsyncs::calls.push_back({path, QFileInfo::exists(fsyncs::source)});
            if (path == fsyncs::failingFor) {
                // Fails the way the real call does, with -1 and errno, so the caller takes its
                // ordinary error path.
                errno = EIO;
                return -1;
            }
        }
    }
    // The raw system call is needed: calling fsync() by name would come back into this function
    // without end.
    return int(::syscall(SYS_fsync, fd));
}

namespace {

using testfiles::readFile;
using testfiles::writeFile;



// An error the operations under test must leave alone.
platform::Error untouchedMarker() { return platform::Error::make(QStringLiteral("Marker"), 77); }

} // namespace

TEST(ToolFile, FoldersAreNotFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/Videos");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(ToolFile::isFileExistsAtPath(folder));
    EXPECT_TRUE(ToolFile::isFolderExistsAtPath(folder));

    platform::Error error = untouchedMarker();
    // Removal is for files: a folder is refused with false, stays in place, and the slot is not
    // touched.
    EXPECT_FALSE(ToolFile::removeFileAtPath(folder, &error));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(error.domain, QStringLiteral("Marker"));

    const QString file = dir.path() + QStringLiteral("/clip.mp4");
    writeFile(file, "data");
    EXPECT_TRUE(ToolFile::isFileExistsAtPath(file));
    EXPECT_FALSE(ToolFile::isFolderExistsAtPath(file));
    // A null path is answered with false, like a file that does not exist.
    EXPECT_FALSE(ToolFile::isFileExistsAtPath(QString()));
}

TEST(ToolFile, RemovingAMissingFileLeavesTheSlotAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::Error error = untouchedMarker();
    // There is nothing to remove, so the result is false without an error. After a false result
    // the caller has to look at the slot to tell this from a real failure, which the next test
    // shows.
    EXPECT_FALSE(ToolFile::removeFileAtPath(dir.path() + QStringLiteral("/missing.mp4"), &error));
    EXPECT_EQ(error.domain, QStringLiteral("Marker"));
    EXPECT_EQ(error.code, 77);

    const QString file = dir.path() + QStringLiteral("/clip.mp4");
    writeFile(file, "data");
    EXPECT_TRUE(ToolFile::removeFileAtPath(file, &error));
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ToolFile, RemoveFailureFillsTheSlot)
{
    // The kernel refuses to unlink its own process files, even for root.
    const QString file = QStringLiteral("/proc/self/status");
    // Logging is pointed at a file of this test before the removals, because the log is read back
    // at the end.
    LogFileCheck(QStringLiteral("tool-file-test.log"));
    // If the path did not pass as an existing file, the removal would stop early and leave the
    // slot alone, and the checks below would test the wrong branch.
    ASSERT_TRUE(ToolFile::isFileExistsAtPath(file));
    platform::Error error;
    EXPECT_FALSE(ToolFile::removeFileAtPath(file, &error));
    EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(error.code, 513);
    EXPECT_EQ(error.userInfo.value(QStringLiteral("NSFilePath")).toString(), file);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_FALSE(ToolFile::removeFileAtPath(file)); // no slot: still no
    // Both failures were logged.
    QFile log(GetLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Exactly two entries: one for the call with a slot and one for the call without, so logging
    // does not depend on the caller asking for the error.
    EXPECT_EQ(logged.count("*NSError*\n  domain:NSCocoaErrorDomain\n  code:513\n"), 2) << logged.constData();
}

TEST(ToolFile, SizesAndAttributes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + QStringLiteral("/clip.mp4");
    writeFile(file, QByteArray(1234, 'x'));

    platform::Error error = untouchedMarker();
    EXPECT_EQ(ToolFile::fileSizeAtPath(file, &error), 1234);
    // Here success clears the slot, whereas the removal above leaves it as it was when there is no
    // file.
    EXPECT_TRUE(error.domain.isEmpty());

    error = untouchedMarker();
    // A missing path gives 0 and a cleared slot, so neither of them tells the caller that the file
    // is not there.
    EXPECT_EQ(ToolFile::fileSizeAtPath(dir.path() + QStringLiteral("/missing"), &error), 0);
    EXPECT_TRUE(error.domain.isEmpty()); // no error for a missing path

    const auto attributes = ToolFile::getFileAttributesAtPath(file);
    ASSERT_TRUE(attributes.has_value());
    // Attributes are looked up by Cocoa key names, and the file type is a Cocoa name as well.
    EXPECT_EQ(attributes->value(QStringLiteral("NSFileType")).toString(), QStringLiteral("NSFileTypeRegular"));
    EXPECT_EQ(attributes->value(QStringLiteral("NSFileSize")).toLongLong(), 1234);
    EXPECT_FALSE(ToolFile::getFileAttributesAtPath(dir.path() + QStringLiteral("/missing")).has_value());
    EXPECT_EQ(ToolFile::getFileAttributesAtPath(dir.path())->value(QStringLiteral("NSFileType")).toString(),
              QStringLiteral("NSFileTypeDirectory"));

    const auto modified = ToolFile::fileModificationDateAtPath(file);
    const auto created = ToolFile::fileCreateDateAtPath(file);
    ASSERT_TRUE(modified.has_value());
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(*modified, QFileInfo(file).lastModified());
    // Not strictly less: the file was written right after it was created, so both times may be the
    // same.
    EXPECT_LE(*created, *modified);
    EXPECT_FALSE(ToolFile::fileCreateDateAtPath(dir.path() + QStringLiteral("/missing")).has_value());

    // Units are powers of 1000, not 1024: 2,500,000,000 / 1,000,000,000 is 2.50, and 1234 / 1000
    // is shown as 1.23.
    EXPECT_EQ(ToolFile::fileSizeFormatterToString(2500000000LL), QStringLiteral("2.50 GB"));
    EXPECT_EQ(ToolFile::fileSizeFormatterToString(1234), QStringLiteral("1.23 KB"));
}

TEST(ToolFile, FileNameParts)
{
    // The last dot of the last path component splits name and extension: "a.b.mp4" gives "a.b" and
    // "mp4", while the dot in "me.d" belongs to a folder and does not count. The extension keeps
    // its case, and a slash at the end is ignored.
    const struct {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/home/me/Videos/a.b.mp4", "a.b", "mp4"},
        {"/home/me/Videos/Screen Capture 1.mp4", "Screen Capture 1", "mp4"},
        {"/home/me/notes", "notes", ""},
        {"clip.MOV", "clip", "MOV"},
        {"/home/me.d/notes", "notes", ""},
        {"/home/me/folder/", "folder", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolFile::fileNameAtPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.name)) << c.path;
        EXPECT_EQ(ToolFile::fileExtensionAtPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.extension))
            << c.path;
    }
    // No extension is a non-null "", which the table cannot show because == takes null and "" for
    // equal.
    EXPECT_FALSE(ToolFile::fileExtensionAtPath(QStringLiteral("notes")).isNull());
}

TEST(ToolFile, WriteDataNeedsAnExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.path() + QStringLiteral("/missing.log");
    // Neither appending nor replacing creates the file; a caller has to make it first, for
    // instance with createFileAtPath(). Tamsel::writeToFile() differs in this.
    EXPECT_FALSE(ToolFile::writeData("line", missing, true));
    EXPECT_FALSE(ToolFile::writeData("line", missing, false));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(ToolFile::writeData("line", dir.path(), true)); // a folder is not a file

    const QString file = dir.path() + QStringLiteral("/app.log");
    writeFile(file, "one\n");
    EXPECT_TRUE(ToolFile::writeData("two\n", file, true));
    EXPECT_EQ(readFile(file), QByteArray("one\ntwo\n"));
    EXPECT_TRUE(ToolFile::writeData("new", file, false));
    EXPECT_EQ(readFile(file), QByteArray("new"));
    // Writing no bytes in replace mode is a success and empties the file.
    EXPECT_TRUE(ToolFile::writeData(QByteArray(), file, false));
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // A device that refuses every byte (as a full disk does) is a failed write.
    if (QFileInfo(QStringLiteral("/dev/full")).isWritable())
        EXPECT_FALSE(ToolFile::writeData("line", QStringLiteral("/dev/full"), true));
}

TEST(ToolFile, CreatingFilesAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(ToolFile::createFileAtPath(QString()));
    EXPECT_FALSE(ToolFile::createFolderAtPath(QString()));
    const QString file = dir.path() + QStringLiteral("/empty.txt");
    EXPECT_TRUE(ToolFile::createFileAtPath(file));
    EXPECT_TRUE(ToolFile::isFileExistsAtPath(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // Missing parents are created along the way, and the repeated call below succeeds on the
    // folder that is already there.
    EXPECT_TRUE(ToolFile::createFolderAtPath(dir.path() + QStringLiteral("/a/b/c")));
    EXPECT_TRUE(ToolFile::isFolderExistsAtPath(dir.path() + QStringLiteral("/a/b/c")));
    EXPECT_TRUE(ToolFile::createFolderAtPath(dir.path() + QStringLiteral("/a/b/c")));
    // A regular file stands where a parent folder would be needed, so the path cannot be made.
    EXPECT_FALSE(ToolFile::createFolderAtPath(file + QStringLiteral("/below-a-file")));
}

// Moving onto another file system is a copy and a removal: the copy and its
// folder entry must be on the disk before the original goes, and a copy
// that cannot be made durable leaves the original where it was.
TEST(ToolFile, AMoveAcrossFileSystemsPutsTheCopyOnDiskBeforeTheOriginalGoes)
{
    // The source lives in shared memory and the target in the home folder, which usually are two
    // file systems. QTemporaryDir replaces the XXXXXX with random letters.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/reelwright-move-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    // Equal device numbers mean one file system, where a move needs no copy, so there would be no
    // order of flushes to check and the test is skipped.
    struct stat a{}, b{};
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere.path()).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(testenv::home()).constData(), &b), 0);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm and the home folder are on one file system here";

    const QString from = elsewhere.path() + QStringLiteral("/Screen Capture 1.mp4");
    // Canonical, because the paths noted by fsync() have their links resolved; with a link in the
    // home path the comparisons below would never match.
    const QString folder = QFileInfo(testenv::home()).canonicalFilePath();
    const QString to = folder + QStringLiteral("/Screen Capture 1.mp4");
    const QByteArray content(300000, 'r');
    writeFile(from, content);
    // Starts recording for one move. The old calls are cleared under the same lock, so each
    // attempt is judged by its own flushes.
    const auto watch = [&](const QString& failingFor) {
        std::lock_guard lock(fsyncs::mutex);
        fsyncs::watching = true;
        fsyncs::source = from;
        fsyncs::failingFor = failingFor;
        fsyncs::calls.clear();
    };
    // Stops recording and hands out a copy, which can then be read without the lock.
    const auto calls = [] {
        std::lock_guard lock(fsyncs::mutex);
        fsyncs::watching = false;
        return fsyncs::calls;
    };

    // The copy cannot be made durable: the original stays, no copy is left.
    watch(to);
    platform::Error error;
    // The flush of the new copy fails with EIO here, as on a disk that cannot store it.
    EXPECT_FALSE(ToolFile::moveFileFromPath(from, to, &error));
    // Called to stop the recording; the list itself is not needed for the failed attempt.
    calls();
    EXPECT_EQ(readFile(from), content);
    // The unfinished copy is cleaned up, since a leftover would make a second attempt fail: a move
    // does not replace an existing file.
    EXPECT_FALSE(QFileInfo::exists(to));
    EXPECT_FALSE(error.domain.isEmpty());

    watch(QString());
    ASSERT_TRUE(ToolFile::moveFileFromPath(from, to));
    const std::vector<fsyncs::Call> made = calls();
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(readFile(to), content);
    // Looks up the first flush of a path and tells whether the original was still there at that
    // time. A path that was never flushed gives false, so one check covers both a missing flush
    // and a late one.
    const auto synced = [&](const QString& path) {
        for (const fsyncs::Call& call : made)
            if (call.path == path)
                return call.sourceStillThere;
        return false;
    };
    EXPECT_TRUE(synced(to)) << "the copy was not flushed while the original was still there";
    // On Linux, flushing a file does not guarantee that its name in the folder is stored, so the
    // folder needs a flush of its own before the original may go.
    EXPECT_TRUE(synced(folder)) << "the copy's folder was not flushed while the original was still there";
}

TEST(ToolFile, MoveAndCopyNeverReplace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.path() + QStringLiteral("/a.mp4");
    const QString b = dir.path() + QStringLiteral("/b.mp4");
    const QString c = dir.path() + QStringLiteral("/c.mp4");
    writeFile(a, "A");
    writeFile(b, "B");

    platform::Error error;
    // A plain rename() would replace b.mp4 silently, so refusing is a promise of the helper and
    // not of the system. Both files must keep their content.
    EXPECT_FALSE(ToolFile::moveFileFromPath(a, b, &error));
    EXPECT_EQ(error.code, 516);
    EXPECT_EQ(readFile(b), QByteArray("B"));
    EXPECT_EQ(readFile(a), QByteArray("A"));

    // Reset so that the code checked next has to come from the copy and not from the move before
    // it.
    error = platform::Error();
    EXPECT_FALSE(ToolFile::copyFileFormPath(a, b, &error));
    EXPECT_EQ(error.code, 516);
    EXPECT_EQ(readFile(b), QByteArray("B"));

    EXPECT_TRUE(ToolFile::copyFileFormPath(a, c));
    EXPECT_EQ(readFile(c), QByteArray("A"));
    // The copy has to go first, because the move to the same path would otherwise be refused.
    EXPECT_TRUE(QFile::remove(c));
    EXPECT_TRUE(ToolFile::moveFileFromPath(a, c));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readFile(c), QByteArray("A"));

    // No file at the source: no, and the slot stays as it was.
    error = untouchedMarker();
    // a.mp4 was moved away above, so this source is missing.
    EXPECT_FALSE(ToolFile::moveFileFromPath(a, dir.path() + QStringLiteral("/d.mp4"), &error));
    // The source is a folder, which the copy treats like a missing file. The single marker check
    // below covers both calls.
    EXPECT_FALSE(ToolFile::copyFileFormPath(dir.path(), dir.path() + QStringLiteral("/d"), &error));
    EXPECT_EQ(error.domain, QStringLiteral("Marker"));
}

TEST(ToolFile, SubPathsAreRecursiveAndRelative)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/deeper")));
    writeFile(dir.path() + QStringLiteral("/top.mp4"), "x");
    writeFile(dir.path() + QStringLiteral("/sub/deeper/.hidden"), "x");
    const QStringList names = ToolFile::subFileNamesWithFolderPath(dir.path());
    // Names are relative to the given folder and sorted, with a folder ahead of its contents;
    // folders and hidden files are listed too.
    EXPECT_EQ(names, (QStringList{QStringLiteral("sub"), QStringLiteral("sub/deeper"),
                                  QStringLiteral("sub/deeper/.hidden"), QStringLiteral("top.mp4")}));
    // The full paths come in the same order as the names, so index 3 is top.mp4. value() gives an
    // empty string instead of going out of bounds if the list is too short.
    EXPECT_EQ(ToolFile::subFilePathsWithFolderPath(dir.path()).value(3), dir.path() + QStringLiteral("/top.mp4"));
    // A missing folder gives an empty list, the same as a folder without contents would.
    EXPECT_TRUE(ToolFile::subFileNamesWithFolderPath(dir.path() + QStringLiteral("/none")).isEmpty());
}

TEST(ToolFile, TypeIdentifiersAndSounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.path() + QStringLiteral("/notes.txt");
    writeFile(text, "plain words\n");
    // The identifier is a MIME type name.
    EXPECT_EQ(ToolFile::fileTypeIdentifierAtURL(QUrl::fromLocalFile(text)), QStringLiteral("text/plain"));
    EXPECT_EQ(ToolFile::fileTypeIdentifierAtURL(QUrl()), QStringLiteral(""));
    EXPECT_EQ(ToolFile::fileTypeIdentifierAtURL(QUrl(QStringLiteral("https://example.com/a.mp4"))),
              QStringLiteral(""));
    // The ending .mp4 is not enough: without a file at that path there is no identifier.
    EXPECT_EQ(ToolFile::fileTypeIdentifierAtURL(QUrl::fromLocalFile(dir.path() + QStringLiteral("/none.mp4"))),
              QStringLiteral(""));

    // A name without a sound resource plays nothing and returns.
    ToolFile::playSoundWithName(QStringLiteral("noSuchSound"));
    // These calls have no result to check; the test is that they return.
    ToolFile::playSoundWithName(QString());
    EXPECT_FALSE(ToolFile::showFileInFinder(dir.path() + QStringLiteral("/none.mp4")));
    // The file exists, so the false comes from the application name, which nothing on the system
    // is expected to answer to.
    EXPECT_FALSE(ToolFile::openFileAtURL(QUrl::fromLocalFile(text), QStringLiteral("no-such-application-here")));
}
