#pragma once
// File operations shared by the list of recordings, the recording coordinator,
// the converter and the log: existence tests that tell files from folders,
// deletion, moving and copying with an error slot, sizes and their text, file
// name parts, revealing and opening files, appending bytes, and the program's
// sounds.
//
// An operation that takes an `Error* error` slot writes it only when a slot is
// given; each such failure is also written to the log through LogError.
// Existence tests follow symbolic links.
//
// Thread-safe: no state. showFileInFinder, showMultipleFilesInFinder and
// openFileAtURL open windows of other programs and belong on the main thread.

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

class ToolFile {
public:
    ToolFile() = delete;

    // Yes only when something exists at the path and it is not a folder.
    static bool isFileExistsAtPath(const QString& path);
    // Yes only when a folder exists at the path.
    static bool isFolderExistsAtPath(const QString& path);

    // Deletes a file (never a folder). No without touching the slot when no
    // file is there.
    static bool removeFileAtPath(const QString& path, platform::Error* error = nullptr);
    // The size in bytes; 0 when the attributes cannot be read. A given slot
    // receives the read's error, or an empty Error (domain "") when there was
    // none, so a missing path gives 0 and no error.
    static qint64 fileSizeAtPath(const QString& path, platform::Error* error = nullptr);
    // The size as text: base 1000, "KB" to "TB", two decimals ("2.50 GB").
    static QString fileSizeFormatterToString(qint64 bytes);

    // The part of the last path component after its last "."; "" without a dot.
    static QString fileExtensionAtPath(const QString& path);
    // The last path component without its extension.
    static QString fileNameAtPath(const QString& path);

    // Reveals and selects the file in the desktop's file manager, else (once
    // the file manager could not) opens its folder; returns without waiting
    // for either. No when no file or folder is at the path. `failed`, when
    // given, runs later on the main thread when neither could be done.
    static bool showFileInFinder(const QString& path, std::function<void()> failed = {});
    // Reveals all the files (file URLs) in the file manager, else opens each
    // of their folders; `failed` as for showFileInFinder, once.
    static void showMultipleFilesInFinder(const QList<QUrl>& urls, std::function<void()> failed = {});
    // Opens the URL with its default application; `failed`, when given,
    // runs later on the main thread when nothing opened it
    // (platform::Workspace::openUrl).
    static bool openFileAtURL(const QUrl& url, std::function<void()> failed = {});
    // Opens the file with the named application when it is found.
    static bool openFileAtURL(const QUrl& url, const QString& application);

    // Plays the resource "<name>.wav" once, without waiting for it; a missing
    // resource plays nothing.
    static void playSoundWithName(const QString& name);

    // No (and nothing written) when no file exists at the path. With append
    // the bytes go to the end of the file; without it the file's content is
    // replaced atomically.
    static bool writeData(const QByteArray& data, const QString& path, bool append);

    // The item's attributes, keyed as "NSFileSize", "NSFileType",
    // "NSFileModificationDate", "NSFileCreationDate", "NSFilePosixPermissions",
    // "NSFileOwnerAccountID", "NSFileGroupOwnerAccountID",
    // "NSFileOwnerAccountName", "NSFileGroupOwnerAccountName",
    // "NSFileReferenceCount", "NSFileSystemNumber", "NSFileSystemFileNumber".
    // Nothing when nothing exists at the path.
    static std::optional<QVariantMap> getFileAttributesAtPath(const QString& path, platform::Error* error = nullptr);

    // Makes an empty file at the path (an existing file is emptied, like
    // writing an empty file). No for an absent path or on failure.
    static bool createFileAtPath(const QString& path);
    // Makes the folder and its missing parents; yes when it exists afterwards.
    static bool createFolderAtPath(const QString& path);

    // Moves or copies a file (never a folder). No without touching the slot
    // when no file is at the source. An existing destination is never
    // replaced: that is a failure with code 516 (file exists).
    static bool moveFileFromPath(const QString& from, const QString& to, platform::Error* error = nullptr);
    static bool copyFileFormPath(const QString& from, const QString& to, platform::Error* error = nullptr);

    // Every path below the folder (files and folders, recursively, hidden
    // ones included, symbolic links not followed), relative to it, sorted;
    // empty when the folder does not exist.
    static QStringList subFileNamesWithFolderPath(const QString& folder);
    // The same joined to the folder's path.
    static QStringList subFilePathsWithFolderPath(const QString& folder);

    // The birth time where the file system records it, else the modification time.
    static std::optional<QDateTime> fileCreateDateAtPath(const QString& path, platform::Error* error = nullptr);
    static std::optional<QDateTime> fileModificationDateAtPath(const QString& path, platform::Error* error = nullptr);

    // The file's MIME type name ("video/mp4") in place of a type identifier;
    // "" for an empty or non-file URL or a file that cannot be read.
    static QString fileTypeIdentifierAtURL(const QUrl& url);
};
