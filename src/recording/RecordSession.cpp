/*
 * Holds the settings and recorders of one recording behind a single mutex. Getters return copies
 * made under the lock, so a caller never holds a reference into the record. Each accessor locks on
 * its own, so two setters in a row are not one atomic change: a reader in between may see the new
 * record type with the old region. The recorders are treated differently from the plain values,
 * because dropping the last reference to one runs its destructor, and that is kept outside the
 * lock.
 */
#include "recording/RecordSession.h"

#include "recording/ZTAVRecorder.h"
#include "recording/ZTAudioRecorder.h"
#include "shared/AppSettings.h"

#include <QUuid>

// The quality name is read from the settings once, here; the remaining fields start from their
// defaults in the class.
RecordSession::RecordSession()
    : m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_recordQualityName(AppSettings::qualityName())
{
}

RecordSession::~RecordSession()
{
    // The recorders are moved out under the lock and destroyed after it is released. The mutex is
    // not recursive, so a recorder that called an accessor of this record while being destroyed
    // under the lock would deadlock.
    std::shared_ptr<ZTAVRecorder> main;
    std::shared_ptr<ZTAudioRecorder> append;
    {
        std::lock_guard lock(m_mutex);
        main = std::move(m_mainRecorder);
        append = std::move(m_appendAudioRecorder);
    }
    // The explicit resets fix the order, main recorder first. Left to scope exit, the locals would
    // go in reverse order of declaration, the appended audio recorder first.
    main.reset();
    append.reset();
}

QString RecordSession::sessionId() const
{
    // The return value is copied before the guard unlocks, so the copy is complete whatever a
    // concurrent setter does. The other getters rely on the same order.
    std::lock_guard lock(m_mutex);
    return m_sessionId;
}

void RecordSession::setSessionId(const QString& value)
{
    std::lock_guard lock(m_mutex);
    m_sessionId = value;
}

qint64 RecordSession::recordType() const
{
    std::lock_guard lock(m_mutex);
    return m_recordType;
}

void RecordSession::setRecordType(qint64 value)
{
    std::lock_guard lock(m_mutex);
    m_recordType = value;
}

QRectF RecordSession::recordRegion() const
{
    std::lock_guard lock(m_mutex);
    return m_recordRegion;
}

void RecordSession::setRecordRegion(const QRectF& value)
{
    std::lock_guard lock(m_mutex);
    m_recordRegion = value;
}

// An empty optional means that no display has been set.
std::optional<ScreenInfo> RecordSession::recordScreenInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_recordScreenInfo;
}

void RecordSession::setRecordScreenInfo(const std::optional<ScreenInfo>& value)
{
    std::lock_guard lock(m_mutex);
    m_recordScreenInfo = value;
}

QUrl RecordSession::recordFileURL() const
{
    std::lock_guard lock(m_mutex);
    return m_recordFileURL;
}

void RecordSession::setRecordFileURL(const QUrl& value)
{
    std::lock_guard lock(m_mutex);
    m_recordFileURL = value;
}

QString RecordSession::recordQualityName() const
{
    std::lock_guard lock(m_mutex);
    return m_recordQualityName;
}

void RecordSession::setRecordQualityName(const QString& value)
{
    std::lock_guard lock(m_mutex);
    m_recordQualityName = value;
}

qint64 RecordSession::recordAudioDevice() const
{
    std::lock_guard lock(m_mutex);
    return m_recordAudioDevice;
}

void RecordSession::setRecordAudioDevice(qint64 value)
{
    std::lock_guard lock(m_mutex);
    m_recordAudioDevice = value;
}

double RecordSession::scaleFactor() const
{
    std::lock_guard lock(m_mutex);
    return m_scaleFactor;
}

// The value is stored unchecked, zero and negative ones included; the same goes for the other
// numeric setters.
void RecordSession::setScaleFactor(double value)
{
    std::lock_guard lock(m_mutex);
    m_scaleFactor = value;
}

qint32 RecordSession::videoFrameRate() const
{
    std::lock_guard lock(m_mutex);
    return m_videoFrameRate;
}

void RecordSession::setVideoFrameRate(qint32 value)
{
    std::lock_guard lock(m_mutex);
    m_videoFrameRate = value;
}

bool RecordSession::captureCursor() const
{
    std::lock_guard lock(m_mutex);
    return m_captureCursor;
}

void RecordSession::setCaptureCursor(bool value)
{
    std::lock_guard lock(m_mutex);
    m_captureCursor = value;
}

bool RecordSession::showAudioLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_showAudioLevel;
}

void RecordSession::setShowAudioLevel(bool value)
{
    std::lock_guard lock(m_mutex);
    m_showAudioLevel = value;
}

bool RecordSession::openFileAfterFinish() const
{
    std::lock_guard lock(m_mutex);
    return m_openFileAfterFinish;
}

void RecordSession::setOpenFileAfterFinish(bool value)
{
    std::lock_guard lock(m_mutex);
    m_openFileAfterFinish = value;
}

// The caller shares ownership, so a recorder obtained here stays alive even if setMainRecorder()
// replaces it meanwhile.
std::shared_ptr<ZTAVRecorder> RecordSession::mainRecorder() const
{
    std::lock_guard lock(m_mutex);
    return m_mainRecorder;
}

// Passing null clears the field. The swap leaves the old recorder in the by-value parameter, which
// outlives the inner block and so the lock.
void RecordSession::setMainRecorder(std::shared_ptr<ZTAVRecorder> value)
{
    {
        std::lock_guard lock(m_mutex);
        value.swap(m_mainRecorder);
    }
    // `value` holds the replaced recorder: dropped here, outside the lock.
}

std::shared_ptr<ZTAudioRecorder> RecordSession::appendAudioRecorder() const
{
    std::lock_guard lock(m_mutex);
    return m_appendAudioRecorder;
}

void RecordSession::setAppendAudioRecorder(std::shared_ptr<ZTAudioRecorder> value)
{
    {
        std::lock_guard lock(m_mutex);
        value.swap(m_appendAudioRecorder);
    }
    // `value` holds the replaced recorder: dropped here, outside the lock.
}

QString RecordSession::cameraName() const
{
    std::lock_guard lock(m_mutex);
    return m_cameraName;
}

void RecordSession::setCameraName(const QString& value)
{
    std::lock_guard lock(m_mutex);
    m_cameraName = value;
}
