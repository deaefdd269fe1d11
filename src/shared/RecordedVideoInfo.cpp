/*
 * Builds a recording's list entry from a file or an archived map, keeps its fields behind one
 * mutex and derives its status text from them. A path fills the name, dates and size through
 * updateFileInfoLocked, while the flag setters and getStatus go through
 * checkProgressingStatusLocked, which settles mIsProcessing. The mutex is not recursive: the two
 * Locked helpers expect it to be held already, and a public method that takes it must not be
 * called while it is held. The delegate is called, and an upload entity is given its delegate,
 * without the lock.
 */
#include "shared/RecordedVideoInfo.h"

#include "platform/Archive.h"
#include "shared/Lang.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QFileInfo>
#include <cmath>

namespace {

// These key texts are the stored format: changing one makes lists saved earlier load without that
// field. The creation date's key is "_createAdded", which does not follow the name of its field.
const QString kFileNameKey = QStringLiteral("_fileName");
const QString kDurationKey = QStringLiteral("_duration");
const QString kSizeKey = QStringLiteral("_size");
const QString kDateAddedKey = QStringLiteral("_dateAdded");
const QString kCreateDateKey = QStringLiteral("_createAdded");
const QString kConvertStatusKey = QStringLiteral("_convertStatus");

// A missing key or a value of another type gives an empty text; a stored number, for instance, is
// not converted to digits.
QString text(const QVariantMap& coder, const QString& key)
{
    const QVariant value = coder.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Whole percent of a fraction, truncated toward zero.
int percent(double fraction)
{
    // Truncation keeps 0.999 at 99, so 100 appears only once the fraction reaches 1. Binary
    // rounding can cost one: 0.29 * 100.0 is just under 29 and gives 28.
    return static_cast<int>(std::trunc(fraction * 100.0));
}

} // namespace

std::shared_ptr<RecordedVideoInfo> RecordedVideoInfo::initWithFileName(const QString& path, qint32 seconds)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    // The private constructor rules out make_shared. Shared ownership from the start is what lets
    // setUploadEntity hand out weak_from_this().
    std::shared_ptr<RecordedVideoInfo> entry(new RecordedVideoInfo);
    std::lock_guard lock(entry->m_mutex);
    entry->updateFileInfoLocked(path);
    entry->mSeconds = seconds;
    entry->mDuration = ToolString::stringFromDuration(seconds);
    // A new entry never puts the machine to sleep; only a scheduled
    // recording asks for that.
    entry->mIsShutDownAfterProgressing = false;
    entry->mUploadStatus = UploadStatus::None;
    // The field starts as 0, which is Waiting, so None has to be set before the check below;
    // otherwise a new entry would count as processing.
    entry->mConvertStatus = ConvertStatus::None;
    entry->checkProgressingStatusLocked();
    return entry;
}

std::shared_ptr<RecordedVideoInfo> RecordedVideoInfo::initWithCoder(const QVariantMap& coder)
{
    if (!platform::Archive::isObject(coder, QString::fromLatin1(kRecordedVideoInfoClassName)))
        return nullptr;
    // No lock is taken here because no other thread can know the entry before it is returned.
    std::shared_ptr<RecordedVideoInfo> entry(new RecordedVideoInfo);
    entry->mFileName = text(coder, kFileNameKey);
    // Only one path is archived, so both names start equal after loading. The seconds are not
    // archived either: mSeconds stays 0 while mDuration holds the stored text.
    entry->mOriginalFileName = entry->mFileName;
    entry->mDuration = text(coder, kDurationKey);
    entry->mSize = text(coder, kSizeKey);
    entry->mDateAdded = text(coder, kDateAddedKey);
    const QVariant created = coder.value(kCreateDateKey);
    // Without a valid date mCreateDate stays empty, and dateAdded() falls back to the stored text.
    if (created.typeId() == QMetaType::QDateTime && created.toDateTime().isValid())
        entry->mCreateDate = created.toDateTime();
    // A conversion waiting or running when the list was saved is not resumed.
    const quint32 status = static_cast<quint32>(coder.value(kConvertStatusKey).toLongLong());
    // Waiting (0) and Converting (1) become None; Converted (2), Failed (3) and None (4) are kept.
    // A missing key reads as 0 and so also gives None. A negative number turns into a large
    // unsigned one, is not caught by the comparison and comes back unchanged.
    entry->mConvertStatus = status <= 1 ? ConvertStatus::None : static_cast<qint32>(status);
    entry->mIsProcessing = false;
    entry->mUploadStatus = UploadStatus::None;
    return entry;
}

QVariantMap RecordedVideoInfo::encodeWithCoder() const
{
    std::lock_guard lock(m_mutex);
    QVariantMap coder = platform::Archive::object(QString::fromLatin1(kRecordedVideoInfoClassName));
    coder.insert(kFileNameKey, mFileName);
    coder.insert(kDurationKey, mDuration);
    coder.insert(kSizeKey, mSize);
    coder.insert(kDateAddedKey, mDateAdded);
    // The key is left out when the date is unknown, which initWithCoder reads back as no date.
    if (mCreateDate)
        coder.insert(kCreateDateKey, *mCreateDate);
    coder.insert(kConvertStatusKey, QVariant::fromValue<qint32>(mConvertStatus));
    return coder;
}

void RecordedVideoInfo::updateFileName(const QString& path, qint32 seconds)
{
    std::lock_guard lock(m_mutex);
    mSeconds = seconds;
    mDuration = ToolString::stringFromDuration(seconds);
    // When the file is missing, the entry keeps its old path, dates and size although the seconds
    // and duration text have already changed.
    if (ToolFile::isFileExistsAtPath(path))
        updateFileInfoLocked(path);
}

void RecordedVideoInfo::updateFileInfo(const QString& path)
{
    std::lock_guard lock(m_mutex);
    updateFileInfoLocked(path);
}

// The caller holds m_mutex. Existence is not checked here, so the path is taken over even if no
// file is there.
void RecordedVideoInfo::updateFileInfoLocked(const QString& path)
{
    mFileName = path;
    mOriginalFileName = path;
    mCreateDate = ToolFile::fileCreateDateAtPath(path);
    // The text is replaced even when no creation date is found, so a date text from an earlier
    // file does not stay with the new path.
    mDateAdded = mCreateDate ? ToolString::stringFromDateWithLocalization(*mCreateDate) : QString();
    mSize = ToolFile::fileSizeFormatterToString(ToolFile::fileSizeAtPath(path));
}

void RecordedVideoInfo::checkProgressingStatus()
{
    std::lock_guard lock(m_mutex);
    checkProgressingStatusLocked();
}

// The caller holds m_mutex. The order decides: recording overrides an upload or conversion, and an
// upload overrides a finished conversion. With ConvertStatus::None and no flag set, mIsProcessing
// keeps its value, so setIsUploading(false) alone does not clear it; endUploading does.
void RecordedVideoInfo::checkProgressingStatusLocked()
{
    if (mIsRecording)
        mIsProcessing = false;
    else if (mIsUploading || mConvertStatus == ConvertStatus::Converting || mConvertStatus == ConvertStatus::Waiting)
        mIsProcessing = true;
    else if (mConvertStatus == ConvertStatus::Converted || mConvertStatus == ConvertStatus::Failed)
        mIsProcessing = false;
    // Otherwise the main window sets it while the file is written or merged.
}

QString RecordedVideoInfo::getStatus()
{
    std::lock_guard lock(m_mutex);
    // Derived again first because plain setters such as setIsProcessing store their value without
    // this check. This write is why the method is not const.
    checkProgressingStatusLocked();
    if (mIsProcessing) {
        if (mIsUploading) {
            const QString uploading = Lang::LangWithKeys(QStringLiteral("Upload:Uploading"));
            // As the processing text shows its progress: "Uploading... 42%".
            if (mUploadProgress > 0)
                return uploading + QStringLiteral("... %1%2").arg(percent(mUploadProgress)).arg(QStringLiteral("%"));
            // Reached only at a progress of 0 or less; 0.004 already takes the branch above and
            // shows "... 0%".
            return uploading + QStringLiteral("...");
        }
        QString status = Lang::LangWithKeys(QStringLiteral("Comm:Processing")) + QStringLiteral("...");
        // The flag decides here, not the value, so a progress of 0 is shown as " 0%".
        if (mIsShowProgressValue)
            status += QStringLiteral(" %1%2").arg(percent(mProgressValue)).arg(QStringLiteral("%"));
        return status;
    }
    if (mIsRecording)
        return Lang::LangWithKeys(QStringLiteral("Comm:Recording")) + QStringLiteral("...");
    // A kept entity answers before mUploadStatus is looked at. Its result() and wentUnencrypted()
    // run with the mutex held, so they must not call back into this entry.
    if (mUploadEntity) {
        if (mUploadEntity->result() != 0)
            return Lang::LangWithKeys(QStringLiteral("Upload:UploadFailed"));
        return Lang::LangWithKeys(mUploadEntity->wentUnencrypted() ? QStringLiteral("Upload:UploadSuccUnencrypted")
                                                                   : QStringLiteral("Upload:UploadSucc"));
    }
    if (mUploadStatus == UploadStatus::None)
        return QStringLiteral("--");
    // Every value other than None and Success reads as failed, SignInRefused (-2) included.
    return Lang::LangWithKeys(mUploadStatus == UploadStatus::Success ? QStringLiteral("Upload:UploadSucc")
                                                                     : QStringLiteral("Upload:UploadFailed"));
}

QString RecordedVideoInfo::getTitle() const
{
    std::lock_guard lock(m_mutex);
    const QString name = QFileInfo(mFileName).fileName();
    if (mConvertStatus != ConvertStatus::Converting)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // While converting, only the last extension is dropped: "a.b.mp4" gives "a.b". A dot at index
    // 0 does not count, so ".mp4" stays whole rather than becoming empty.
    return dot > 0 ? name.left(dot) : name;
}

QString RecordedVideoInfo::description() const
{
    // dateAdded() takes the mutex itself, so it has to run before the lock below; the other way
    // round would deadlock.
    const QString date = dateAdded();
    std::lock_guard lock(m_mutex);
    const QStringList lines = {
        QStringLiteral("OriginalFileName  : %1").arg(mOriginalFileName),
        QStringLiteral("FileName  : %1").arg(mFileName),
        QStringLiteral("Duration  : %1").arg(mDuration),
        QStringLiteral("FileSize  : %1").arg(mSize),
        QStringLiteral("DateAdded : %1").arg(date),
    };
    return QStringLiteral("RecordedVideoInfo :\n{ \n%1\n }").arg(lines.join(QLatin1Char('\n')));
}

QString RecordedVideoInfo::dateAdded() const
{
    std::lock_guard lock(m_mutex);
    // Formatted on each call, so the text follows the current locale. While a creation date is
    // known, a text given to setDateAdded is not returned.
    return mCreateDate ? ToolString::stringFromDateWithLocalization(*mCreateDate) : mDateAdded;
}

void RecordedVideoInfo::setUploadEntity(std::shared_ptr<RecordedVideoUploadEntity> entity)
{
    // Done before locking, so an entity that calls back into the entry from setDelegate does not
    // deadlock. The weak pointer avoids an ownership cycle, as the entry owns the entity. A null
    // entity just removes the earlier one.
    if (entity)
        entity->setDelegate(weak_from_this());
    std::lock_guard lock(m_mutex);
    mUploadEntity = std::move(entity);
}

std::shared_ptr<RecordedVideoUploadEntity> RecordedVideoInfo::uploadEntity() const
{
    std::lock_guard lock(m_mutex);
    return mUploadEntity;
}

void RecordedVideoInfo::SetDelegate(std::shared_ptr<RecordedVideoInfoDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    mDelegate = std::move(delegate);
}

void RecordedVideoInfo::updateInfo(bool reload)
{
    std::shared_ptr<RecordedVideoInfoDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        // The copy keeps the delegate alive during the call, and releasing the lock first lets it
        // read this entry's fields while it refreshes the table.
        delegate = mDelegate;
    }
    if (delegate)
        delegate->updateRecordedVideoTable(reload);
}

// --- Flags that re-derive processing ----------------------------------------------

void RecordedVideoInfo::setIsRecording(bool value)
{
    std::lock_guard lock(m_mutex);
    mIsRecording = value;
    checkProgressingStatusLocked();
}

void RecordedVideoInfo::setIsUploading(bool value)
{
    std::lock_guard lock(m_mutex);
    mIsUploading = value;
    checkProgressingStatusLocked();
}

void RecordedVideoInfo::setIsConverting(bool value)
{
    std::lock_guard lock(m_mutex);
    // The check below reads mConvertStatus and not this flag, so setting it does not by itself
    // make the entry processing.
    mIsConverting = value;
    checkProgressingStatusLocked();
}

void RecordedVideoInfo::setConvertStatus(qint32 status)
{
    std::lock_guard lock(m_mutex);
    // Waiting or Converting sets processing unless the entry is recording; Converted or Failed
    // clears it unless an upload runs; None leaves it as it was.
    mConvertStatus = status;
    checkProgressingStatusLocked();
}

// --- Plain fields ---------------------------------------------------------------------

#define RECORDED_VIDEO_FIELD(Type, Param, getter, setter, member)                                                     \
    Type RecordedVideoInfo::getter() const                                                                            \
    {                                                                                                                 \
        std::lock_guard lock(m_mutex);                                                                                \
        return member;                                                                                                \
    }                                                                                                                 \
    void RecordedVideoInfo::setter(Param value)                                                                       \
    {                                                                                                                 \
        std::lock_guard lock(m_mutex);                                                                                \
        member = value;                                                                                               \
    }

// For fields whose writes do more than assign. The value is returned as a copy made under the
// lock, so it may be out of date once the caller uses it, and two getters in a row need not see
// the same state.
#define RECORDED_VIDEO_GETTER(Type, getter, member)                                                                   \
    Type RecordedVideoInfo::getter() const                                                                            \
    {                                                                                                                 \
        std::lock_guard lock(m_mutex);                                                                                \
        return member;                                                                                                \
    }

// The names and creation date change through updateFileInfoLocked, and the flags and conversion
// status through the setters above that derive processing again.
RECORDED_VIDEO_GETTER(QString, getFileName, mFileName)
RECORDED_VIDEO_GETTER(QString, originalFileName, mOriginalFileName)
RECORDED_VIDEO_GETTER(std::optional<QDateTime>, createDate, mCreateDate)
RECORDED_VIDEO_GETTER(bool, isRecording, mIsRecording)
RECORDED_VIDEO_GETTER(bool, isUploading, mIsUploading)
RECORDED_VIDEO_GETTER(bool, isConverting, mIsConverting)
RECORDED_VIDEO_GETTER(qint32, convertStatus, mConvertStatus)
RECORDED_VIDEO_FIELD(QString, const QString&, duration, setDuration, mDuration)
RECORDED_VIDEO_FIELD(QString, const QString&, size, setSize, mSize)
RECORDED_VIDEO_FIELD(QString, const QString&, fileInformation, setFileInformation, mFileInformation)
RECORDED_VIDEO_FIELD(QString, const QString&, audioPath, setAudioPath, mAudioPath)
RECORDED_VIDEO_FIELD(QString, const QString&, convertFormat, setConvertFormat, mConvertFormat)
RECORDED_VIDEO_FIELD(bool, bool, isProcessing, setIsProcessing, mIsProcessing)
RECORDED_VIDEO_FIELD(bool, bool, isScheduleTask, setIsScheduleTask, mIsScheduleTask)
RECORDED_VIDEO_FIELD(bool, bool, isShutDownAfterProgressing, setIsShutDownAfterProgressing, mIsShutDownAfterProgressing)
RECORDED_VIDEO_FIELD(qint64, qint64, uploadStatus, setUploadStatus, mUploadStatus)
RECORDED_VIDEO_FIELD(qint32, qint32, seconds, setSeconds, mSeconds)
RECORDED_VIDEO_FIELD(double, double, uploadProgress, setUploadProgress, mUploadProgress)
RECORDED_VIDEO_FIELD(bool, bool, isShowProgressValue, setIsShowProgressValue, mIsShowProgressValue)
RECORDED_VIDEO_FIELD(float, float, progressValue, setProgressValue, mProgressValue)
RECORDED_VIDEO_FIELD(bool, bool, isConvertSucc, setIsConvertSucc, mIsConvertSucc)
RECORDED_VIDEO_FIELD(QString, const QString&, videoAddress, setVideoAddress, mVideoAddress)

void RecordedVideoInfo::setDateAdded(const QString& value)
{
    std::lock_guard lock(m_mutex);
    mDateAdded = value;
}
