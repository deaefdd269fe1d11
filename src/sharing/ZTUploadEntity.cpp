/*
 * Keeps the upload account's user name in the user defaults, and passes an upload's outcome and
 * progress on to the delegate, if one still lives.
 */
#include "sharing/ZTUploadEntity.h"

#include "shared/UserDefaultHelpers.h"

QString ZTUploadEntity::UserDefaultUserNameKeyName()
{
    return QStringLiteral("userDefault.uploader.userName");
}

void ZTUploadEntity::setUserName(const QString& name)
{
    ZTUserDefaultSetValue_Object(name, UserDefaultUserNameKeyName());
}

QString ZTUploadEntity::getUserName()
{
    return ZTUserDefaultGetNSStringValue(UserDefaultUserNameKeyName());
}

void ZTUploadEntity::finishWithResult(qint64 code, const platform::Error* error)
{
    // Stored before the delegate is called, so result() already gives this outcome there, and kept
    // even when no delegate is left.
    m_result = code;
    const auto listener = delegate();
    if (!listener)
        return;
    if (code == 0)
        listener->UploaderUploadSuccess(this, QVariant());
    else
        listener->UploaderUploadFailed(this, error, code);
}

void ZTUploadEntity::reportProgress(double fraction)
{
    if (const auto listener = delegate())
        listener->UploaderUploadProgress(this, fraction);
}
