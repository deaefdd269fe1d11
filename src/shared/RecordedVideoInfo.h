#pragma once
// One entry of the list of recordings: a recording file on disk, the texts
// the list's columns show (title, size, duration, date added, status) and the
// state of what is being done with the file (written or merged after a
// recording, converted, uploaded). The entry computes its own status text.
//
// Stored inside "RecordedFilesList" as an archived object of class
// "RecordedVideoInfo" with six keys; nothing else of the entry survives a
// relaunch, and a conversion waiting or running when the list was saved is
// never resumed.
//
// Lives here, below the windows, so that the conversion and sharing
// subsystems can change the conversion and upload fields of an entry.
//
// Thread-safe: the main thread, the automatic-conversion thread and upload
// callbacks change single fields; every field is guarded by the entry's own
// mutex. Whoever changes an entry off the main thread has the list's table
// reloaded on the main queue afterwards.

#include "shared/ZTUploaderEntityDelegate.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What a finished upload of an entry answers; the sharing subsystem's
// upload entities implement it. 0 is success.
class RecordedVideoUploadEntity {
public:
    virtual ~RecordedVideoUploadEntity() = default;
    virtual qint64 result() const = 0;
    // A success that went in the clear (a server without encryption).
    virtual bool wentUnencrypted() const { return false; }
    // Who hears the upload's outcome (not owned).
    virtual void setDelegate(const std::weak_ptr<ZTUploaderEntityDelegate>& delegate) {}
};

// Asked to refresh the list's table (updateInfo).
class RecordedVideoInfoDelegate {
public:
    virtual ~RecordedVideoInfoDelegate() = default;
    virtual void updateRecordedVideoTable(bool reload) = 0;
};

namespace ConvertStatus {
constexpr qint32 Waiting = 0;
constexpr qint32 Converting = 1;
constexpr qint32 Converted = 2;
constexpr qint32 Failed = 3;
constexpr qint32 None = 4; // every new entry
} // namespace ConvertStatus

namespace UploadStatus {
constexpr qint64 None = -1002;
constexpr qint64 Success = 0;
constexpr qint64 Failed = -1001;
constexpr qint64 SignInRefused = -2;
} // namespace UploadStatus

inline constexpr const char* kRecordedVideoInfoClassName = "RecordedVideoInfo";
inline constexpr const char* kRecordVideoInfoProgressChangedNotification =
    "notification.recordVideoInfo.progressChanged";

// An entry is the delegate of its FTP upload entity; the upload callbacks
// and the operations that end an upload run on the main thread.
class RecordedVideoInfo : public ZTUploaderEntityDelegate, public std::enable_shared_from_this<RecordedVideoInfo> {
public:
    // Nothing when nothing (no file, no folder) exists at the path.
    static std::shared_ptr<RecordedVideoInfo> initWithFileName(const QString& path, qint32 seconds);
    // The entry of an archived object; nothing when the map is not one.
    static std::shared_ptr<RecordedVideoInfo> initWithCoder(const QVariantMap& coder);
    QVariantMap encodeWithCoder() const;

    // Sets the seconds and the duration text; refreshes the file fields only
    // when a regular file exists at the path.
    void updateFileName(const QString& path, qint32 seconds);
    // Refreshes FileName, OriginalFileName, the dates and Size from the file.
    void updateFileInfo(const QString& path);
    void setFileName(const QString& path) { updateFileInfo(path); }

    // Computed texts.
    QString getStatus();
    QString getTitle() const;
    QString description() const;

    // Re-derives isProcessing from the flags and the conversion state.
    void checkProgressingStatus();

    QString getFileName() const;
    QString originalFileName() const;
    QString duration() const;
    void setDuration(const QString& text);
    QString size() const;
    void setSize(const QString& text);
    // The date text of createDate in the current locale, else the stored text.
    QString dateAdded() const;
    void setDateAdded(const QString& text);
    std::optional<QDateTime> createDate() const;
    QString fileInformation() const;
    void setFileInformation(const QString& text);
    QString audioPath() const;
    void setAudioPath(const QString& path);

    bool isRecording() const;
    void setIsRecording(bool value);
    bool isProcessing() const;
    void setIsProcessing(bool value);
    bool isUploading() const;
    void setIsUploading(bool value);
    bool isConverting() const;
    void setIsConverting(bool value);
    bool isScheduleTask() const;
    void setIsScheduleTask(bool value);
    bool isShutDownAfterProgressing() const;
    void setIsShutDownAfterProgressing(bool value);
    qint32 convertStatus() const;
    void setConvertStatus(qint32 status);
    qint64 uploadStatus() const;
    void setUploadStatus(qint64 status);
    qint32 seconds() const;
    void setSeconds(qint32 seconds);
    double uploadProgress() const;
    void setUploadProgress(double progress);
    bool isShowProgressValue() const;
    void setIsShowProgressValue(bool value);
    float progressValue() const;
    void setProgressValue(float value);
    bool isConvertSucc() const;
    void setIsConvertSucc(bool value);
    QString convertFormat() const;
    void setConvertFormat(const QString& format);

    std::shared_ptr<RecordedVideoUploadEntity> uploadEntity() const;
    // Keeps the entity (replacing an earlier one) and becomes its delegate.
    void setUploadEntity(std::shared_ptr<RecordedVideoUploadEntity> entity);
    // The web address of the video after the last video-site upload; empty
    // before and during one. Not stored with the list.
    QString videoAddress() const;
    void setVideoAddress(const QString& address);

    // --- The end of an upload (RecordedVideoInfoUpload.cpp; main thread) ---------
    // Not uploading any more; processing stays set only while a conversion
    // waits or runs, so that the status shows the upload's result.
    void endUploading();
    // Records a video-site result (UploadStatus), ends the upload, tells the
    // list, and for a failure shows the message.
    void setYoutubeUploadState(qint64 state, const QString& errorMessage);
    // ZTUploaderEntityDelegate: the FTP entity's outcome and progress.
    void UploaderUploadSuccess(ZTUploadEntity* entity, const QVariant& info) override;
    void UploaderUploadFailed(ZTUploadEntity* entity, const platform::Error* error, qint64 code) override;
    void UploaderUploadProgress(ZTUploadEntity* entity, double fraction) override;
    // How a failed upload is told: a warning with the message, the detail and
    // one OK button. The application shell installs it; without one the
    // message goes to the log.
    using UploadAlertPresenter = std::function<void(const QString& message, const QString& informativeText)>;
    static void setUploadAlertPresenter(UploadAlertPresenter presenter);
    // Kept (shared) until replaced.
    void SetDelegate(std::shared_ptr<RecordedVideoInfoDelegate> delegate);
    void updateInfo(bool reload);

    // Nothing to do here: the automatic conversion queue stops the entry's
    // running conversion when the entry is taken out of it.
    void stopConvert() {}

private:
    RecordedVideoInfo() = default;
    void updateFileInfoLocked(const QString& path);
    void checkProgressingStatusLocked();

    mutable std::mutex m_mutex; // guards every field below
    QString mOriginalFileName;
    QString mFileName;
    QString mDuration;
    QString mSize;
    QString mDateAdded;
    QString mFileInformation;
    QString mAudioPath;
    std::optional<QDateTime> mCreateDate;
    bool mIsRecording = false;
    bool mIsProcessing = false;
    bool mIsUploading = false;
    bool mIsConverting = false;
    bool mIsScheduleTask = false;
    bool mIsShutDownAfterProgressing = false;
    qint32 mConvertStatus = 0;
    qint64 mUploadStatus = UploadStatus::None;
    qint32 mSeconds = 0;
    double mUploadProgress = 0.0;
    bool mIsShowProgressValue = false;
    float mProgressValue = 0.0f;
    bool mIsConvertSucc = false;
    QString mConvertFormat;
    std::shared_ptr<RecordedVideoUploadEntity> mUploadEntity;
    QString mVideoAddress;
    std::shared_ptr<RecordedVideoInfoDelegate> mDelegate;
};

// The object of "notification.recordVideoInfo.progressChanged".
Q_DECLARE_METATYPE(std::shared_ptr<RecordedVideoInfo>)
