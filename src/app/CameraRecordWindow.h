#pragma once
// The webcam window: the camera's live preview, the camera choice, Start,
// Pause/Resume and Stop, and the audio level. It holds no recording logic:
// it asks its data source for the preview, the camera menu and the current
// camera, and tells its delegate every action (the main window is both). It
// follows the recording state ("UpdateRecordingState") and shows the level
// ("UpdateAudioInputLevel").
//
// Main thread only; the notifications may arrive on any thread and are
// handed to the main queue. closeCameraWindow may be called from any thread.

#include "platform/NotificationCenter.h"
#include "shared/RecordingState.h"

#include <QString>
#include <QWidget>
#include <vector>

// Posted by the main window's audio-input menu: the window reads the audio source again.
inline constexpr const char* kAudioInputChangedNotification = "AudioInputChanged";

class CameraRecordWindow;
class LevelMeter;
class QLabel;
class QMenu;
class QPushButton;

class CameraRecordWindowDataSource {
public:
    virtual ~CameraRecordWindowDataSource() = default;
    // Puts the camera preview into the given view.
    virtual void cameraRecordWindowPrepareCameraPreviewBackLayer(CameraRecordWindow* window, QWidget* layer) = 0;
    // A new menu of the cameras (the window owns it), or null.
    virtual QMenu* cameraRecordWindowCanSelectCameraDeviceList(CameraRecordWindow* window) = 0;
    virtual QString cameraRecordWindowCurrentSelectedCameraDeviceName(CameraRecordWindow* window) = 0;
};

class CameraRecordWindowDelegate {
public:
    virtual ~CameraRecordWindowDelegate() = default;
    virtual void cameraRecordWindowDidOpen(CameraRecordWindow* window) = 0;
    virtual void cameraRecordWindowDidClose(CameraRecordWindow* window) = 0;
    virtual void cameraRecordWindowDidChangeCameraDeviceName(CameraRecordWindow* window, const QString& name) = 0;
    virtual void cameraRecordWindowDidChangeAudioInputDeviceName(CameraRecordWindow* window, qint64 source) = 0;
    virtual void cameraRecordWindowDidChangeCameraQuality(CameraRecordWindow* window, const QString& quality) = 0;
    virtual void cameraRecordWindowStartCapturing(CameraRecordWindow* window) = 0;
    // True lets the recording start.
    virtual bool cameraRecordWindowWillStartRecord(CameraRecordWindow* window) = 0;
    virtual void cameraRecordwindowShouldStartRecord(CameraRecordWindow* window) = 0;
    virtual void cameraRecordWindowDidStopRecord(CameraRecordWindow* window) = 0;
    virtual void cameraRecordWindowActionForPauseRecord(CameraRecordWindow* window) = 0;
    virtual void cameraRecordWindowActionForResumeRecord(CameraRecordWindow* window) = 0;
};

class CameraRecordWindow : public QWidget {
public:
    explicit CameraRecordWindow(QWidget* parent = nullptr);
    ~CameraRecordWindow() override;

    // A new window with its one-time set-up done (awakeFromNib).
    static CameraRecordWindow* loadFromNib();

    // The opening sequence; the main window runs it each time it shows the window.
    void _awakeFromNib();
    void changeLanguageText();
    bool canShowAudioLevel() const { return true; }
    QWidget* CameraPreviewBackLayer() const { return mCameraLayer; }
    void setRecordSettingControlsEnable(bool enable);
    void changeAudioInputDevice();
    // From any thread: closes the window on the main thread without waiting.
    void closeCameraWindow();

    void actionForCloseCameraRecordWindow();
    void actionForChangeCameraDevice(const QString& title);
    void actionForStartRecord();
    void actionForStopRecord();
    void actionForPauseOrResume();

    void notificationRecordingState(RecordingState state, double duration);
    void notificationUpdateAudioLevel(const platform::Notification& notification);

    void setDataSource(CameraRecordWindowDataSource* source) { dataSource = source; }
    void setCameraDelegate(CameraRecordWindowDelegate* delegate) { cameraDelegate = delegate; }

    // The level meter's value for a level and maximum (0.9 of the maximum at most).
    static float levelMeterValue(float level, double maximum);

    // For tests and the window gallery.
    QPushButton* startButton() const { return mBtnStart; }
    QPushButton* pauseButton() const { return mBtnPause; }
    QPushButton* stopButton() const { return mBtnStop; }
    QPushButton* cameraButton() const { return mPopBtnSelectCamera; }
    LevelMeter* levelMeter() const { return mLevelIndicator; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void awakeFromNib();
    void setCameraMenu(QMenu* menu);

    QWidget* mCameraLayer = nullptr;
    QLabel* mLabelSelectCamera = nullptr;
    QPushButton* mPopBtnSelectCamera = nullptr;
    QPushButton* mBtnStart = nullptr;
    QPushButton* mBtnPause = nullptr;
    QPushButton* mBtnStop = nullptr;
    LevelMeter* mLevelIndicator = nullptr;
    QMenu* mCameraMenu = nullptr;
    CameraRecordWindowDataSource* dataSource = nullptr;
    CameraRecordWindowDelegate* cameraDelegate = nullptr;
    std::vector<platform::ScopedObserver> m_observers;
    bool m_closing = false;
    // Closed since its last opening (a start in its count-down then stops).
    bool m_closed = false;
};
