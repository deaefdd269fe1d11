// The end of an upload of a list entry: its result recorded, the list told,
// a failure shown to the user.

#include "shared/RecordedVideoInfo.h"

#include "platform/NotificationCenter.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/UploadErrorTexts.h"

namespace {

std::mutex g_presenterMutex; // guards g_presenter
RecordedVideoInfo::UploadAlertPresenter g_presenter;

void presentFailure(const QString& message, const QString& informativeText)
{
    RecordedVideoInfo::UploadAlertPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter)
        presenter(message, informativeText);
    else
        CommLog::W(QStringLiteral("upload failure not shown: %1 %2").arg(message, informativeText));
}

// The main window redraws the list on it.
void postProgressChanged(const std::shared_ptr<RecordedVideoInfo>& entry)
{
    platform::NotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(kRecordVideoInfoProgressChangedNotification), QVariant::fromValue(entry));
}

} // namespace

void RecordedVideoInfo::setUploadAlertPresenter(UploadAlertPresenter presenter)
{
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

void RecordedVideoInfo::endUploading()
{
    std::lock_guard lock(m_mutex);
    mIsUploading = false;
    mIsProcessing = !mIsRecording
                    && (mConvertStatus == ConvertStatus::Waiting || mConvertStatus == ConvertStatus::Converting);
}

void RecordedVideoInfo::setYoutubeUploadState(qint64 state, const QString& errorMessage)
{
    setUploadStatus(state);
    endUploading();
    postProgressChanged(shared_from_this());
    if (state != UploadStatus::Success)
        presentFailure(Lang::LangWithKeys(QStringLiteral("Upload:UploadFailed")) + QStringLiteral(":"), errorMessage);
}

void RecordedVideoInfo::UploaderUploadSuccess(ZTUploadEntity*, const QVariant&)
{
    endUploading();
    postProgressChanged(shared_from_this());
}

void RecordedVideoInfo::UploaderUploadFailed(ZTUploadEntity*, const platform::Error*, qint64 code)
{
    endUploading();
    postProgressChanged(shared_from_this());
    // Told as a video-site failure is: the heading, then the reason and the file.
    presentFailure(Lang::LangWithKeys(QStringLiteral("Upload:UploadFailed")) + QStringLiteral(":"),
                   UploadErrorTexts::ftpFailureDetail(code, getFileName()));
}

void RecordedVideoInfo::UploaderUploadProgress(ZTUploadEntity*, double fraction)
{
    setUploadProgress(fraction);
    postProgressChanged(shared_from_this());
}
