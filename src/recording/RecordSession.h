#pragma once
// The options and the recorders of one recording, frozen when it starts so
// that a change of settings meanwhile does not reach it. A plain value
// holder: accessors only; it owns its two recorders.
//
// Threading: thread-safe; every accessor takes the record's lock. Object
// setters take a strong reference and drop the one they replace.

#include "shared/ScreenInfo.h"

#include <QRectF>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

class ZTAVRecorder;
class ZTAudioRecorder;

class RecordSession {
public:
    // A new UUID, record type 0, the zero rectangle, no display or file, the
    // quality setting of now, audio source 1, scale 1.0, 30 frames per
    // second, cursor, levels and opening the file on, no recorders or camera.
    RecordSession();
    ~RecordSession(); // drops both recorders first
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;

    QString sessionId() const;
    void setSessionId(const QString& sessionId);
    // 1 region, 2 full screen, 3 camera; 0 unfilled.
    qint64 recordType() const;
    void setRecordType(qint64 recordType);
    // Points of the recorded display, bottom-left origin.
    QRectF recordRegion() const;
    void setRecordRegion(const QRectF& recordRegion);
    std::optional<ScreenInfo> recordScreenInfo() const;
    void setRecordScreenInfo(const std::optional<ScreenInfo>& recordScreenInfo);
    QUrl recordFileURL() const;
    void setRecordFileURL(const QUrl& recordFileURL);
    QString recordQualityName() const;
    void setRecordQualityName(const QString& recordQualityName);
    // 0 none, 1 system sound, 2 microphone, 3 both (microphone merged after).
    qint64 recordAudioDevice() const;
    void setRecordAudioDevice(qint64 recordAudioDevice);
    double scaleFactor() const;
    void setScaleFactor(double scaleFactor);
    qint32 videoFrameRate() const;
    void setVideoFrameRate(qint32 videoFrameRate);
    bool captureCursor() const;
    void setCaptureCursor(bool captureCursor);
    bool showAudioLevel() const;
    void setShowAudioLevel(bool showAudioLevel);
    bool openFileAfterFinish() const;
    void setOpenFileAfterFinish(bool openFileAfterFinish);
    std::shared_ptr<ZTAVRecorder> mainRecorder() const;
    void setMainRecorder(std::shared_ptr<ZTAVRecorder> mainRecorder);
    std::shared_ptr<ZTAudioRecorder> appendAudioRecorder() const;
    void setAppendAudioRecorder(std::shared_ptr<ZTAudioRecorder> appendAudioRecorder);
    // The camera's localized name; null when absent.
    QString cameraName() const;
    void setCameraName(const QString& cameraName);

private:
    mutable std::mutex m_mutex; // guards every field
    QString m_sessionId;
    qint64 m_recordType = 0;
    QRectF m_recordRegion;
    std::optional<ScreenInfo> m_recordScreenInfo;
    QUrl m_recordFileURL;
    QString m_recordQualityName;
    qint64 m_recordAudioDevice = 1;
    double m_scaleFactor = 1.0;
    qint32 m_videoFrameRate = 30;
    bool m_captureCursor = true;
    bool m_showAudioLevel = true;
    bool m_openFileAfterFinish = true;
    std::shared_ptr<ZTAVRecorder> m_mainRecorder;
    std::shared_ptr<ZTAudioRecorder> m_appendAudioRecorder;
    QString m_cameraName;
};
