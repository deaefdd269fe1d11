#pragma once
// What an upload entity (sharing/ZTUploadEntity.h) tells the list entry that
// owns it. Here, below the sharing subsystem, so that the list entry can
// answer it. The entity sends only what its delegate answers; every
// operation has an empty default.
//
// Threading: sent on the main thread.

#include "platform/Error.h"

#include <QVariant>

class ZTUploadEntity;

class ZTUploaderEntityDelegate {
public:
    virtual ~ZTUploaderEntityDelegate() = default;

    // The file arrived. `info` is empty for an FTP upload.
    virtual void UploaderUploadSuccess(ZTUploadEntity* entity, const QVariant& info) {}
    // The upload failed with a failure code (shared/UploadErrorTexts.h);
    // `error` holds the user's text for it as its description and the
    // reason for the log as its failure reason.
    virtual void UploaderUploadFailed(ZTUploadEntity* entity, const platform::Error* error, qint64 code) {}
    // The share of the file sent so far, 0 to 1, a few times a second.
    virtual void UploaderUploadProgress(ZTUploadEntity* entity, double fraction) {}
};
