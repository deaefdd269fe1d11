#pragma once
// One upload of one local file to one destination: the file, the outcome of
// the last upload (`result`: 0 before an upload has ended and after a
// success, the failure code after a failure) and the delegate that hears it.
// Each kind of destination derives from it (ZTFTPUploadEntity). The base
// also keeps the upload account's user name in the settings.
//
// Entities are shared: the list entry keeps its entity, and a running
// transfer keeps it too, so an entity never goes away during its transfer.
// The delegate is not owned.
//
// Threading: main thread only (`result` may be read from any thread); kinds
// hand their outcomes to the main queue.

#include "shared/RecordedVideoInfo.h"
#include "shared/ZTUploaderEntityDelegate.h"

#include <QString>
#include <atomic>
#include <memory>

// A list entry keeps its entity as the RecordedVideoUploadEntity it words.
class ZTUploadEntity : public RecordedVideoUploadEntity, public std::enable_shared_from_this<ZTUploadEntity> {
public:
    ~ZTUploadEntity() override = default;

    QString localFilePath() const { return m_localFilePath; }
    void setLocalFilePath(const QString& path) { m_localFilePath = path; }
    qint64 result() const override { return m_result; }
    std::shared_ptr<ZTUploaderEntityDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<ZTUploaderEntityDelegate>& delegate) override { m_delegate = delegate; }

    // Whether the stored settings allow an upload of this kind; the base refuses.
    static bool check() { return false; }
    // Starts the transfer; the outcome comes through the delegate. The base refuses.
    virtual bool startUpload() { return false; }
    // Stops a transfer that runs; nothing is reported for it (at quit).
    virtual void cancelUpload() {}

    // The upload account's user name ("userDefault.uploader.userName").
    static QString UserDefaultUserNameKeyName();
    static void setUserName(const QString& name);
    static QString getUserName();

protected:
    // Records the outcome and tells the delegate (main thread).
    void finishWithResult(qint64 code, const platform::Error* error);
    void reportProgress(double fraction);

private:
    QString m_localFilePath;
    std::atomic<qint64> m_result{0}; // written on the main thread, read by the list from any
    std::weak_ptr<ZTUploaderEntityDelegate> m_delegate;
};
