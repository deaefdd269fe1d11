#pragma once
// The files being uploaded right now, FTP and video site together, so that
// a second upload of a file that is still on its way is refused instead of
// sending it twice.
//
// Thread-safe.

#include <QString>

namespace UploadingFiles {

// Takes the file for an upload; false when an upload of it runs.
bool claim(const QString& path);
void release(const QString& path);
bool isUploading(const QString& path);

} // namespace UploadingFiles
