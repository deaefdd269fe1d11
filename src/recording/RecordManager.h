#pragma once
// The recording coordinator: the application's only way into recording. One
// recording at a time of a display region, a whole display or the webcam; it
// freezes the options of each recording in a RecordSession, routes system
// sound through the virtual device while such a recording runs, keeps the
// recording state, posts it every second and on each change, and reports the
// results to its delegate (the main window).
//
// Threading: starts, pause, resume, stop and the webcam operations come from
// the main thread (the scheduled camera start may come from a background
// queue). Recorder reports arrive on the recorders' threads. The state, the
// duration, the flags and the current references are atomics; the record
// list has its own mutex. "UpdateRecordingState" is posted synchronously on
// the thread that made the change; observers must not wait for the main
// thread inside it. Recorders are only ever destroyed on the main thread.
// The destructor waits for a merge report under way to the delegate, so the
// delegate must not wait for the thread that destroys the coordinator in it.

#include "platform/Error.h"
#include "platform/media/AudioCaptureDevice.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/RecorderManagerDelegate.h"
#include "shared/RecordingState.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <thread>
#include <vector>

class QMenu;
class QWidget;
class RecordSession;
class ZTAVRecorder;
class ZTAudioRecorder;

inline constexpr const char* kUpdateRecordingStateNotification = "UpdateRecordingState";
inline constexpr const char* kRecordDurationKey = "RecordDuration";
inline constexpr const char* kExportProgressValueKey = "recordManager.export.progressValue";
// The domain of the coordinator's own errors (refused or failed starts).
inline constexpr const char* kRecordManagerErrorDomain = "RecordManagerErrorDomain";

namespace RecordType {
constexpr qint64 Region = 1;
constexpr qint64 FullScreen = 2;
constexpr qint64 Camera = 3;
} // namespace RecordType

namespace RecordAudioSource {
constexpr qint64 None = 0;
constexpr qint64 SystemSound = 1;
constexpr qint64 Microphone = 2;
// System sound and the microphone: mixed while recording (a screen recording),
// or the microphone in a track of its own merged after the stop (a camera
// recording, or where the live mix could not take the microphone).
constexpr qint64 Both = 3;
} // namespace RecordAudioSource

namespace RecordManagerErrorCode {
constexpr qint64 NoRecorder = 1;        // the factory gave no recorder
constexpr qint64 Busy = 2;              // a previous recording is still being finished or merged
constexpr qint64 FolderNotWritable = 3; // the output folder cannot be written
constexpr qint64 NoVirtualDevice = 4;   // system sound asked for, but the virtual device is gone
// The writer failed while writing. The file of the report holds everything
// written before the failure (a complete recording), or is missing when
// nothing was. While the coordinator is still recording, the recording goes
// on in a new file (the one restart); otherwise the recording has ended.
constexpr qint64 WriterFailed = 5;
constexpr qint64 StartFailed = 6;       // the main recorder did not start
constexpr qint64 NothingRecorded = 7;   // the recorder finished without a file (stopped before any frame)
// The file could not be completed. It is kept as it stands (it plays up to
// its last fragment, two seconds or so before its end) and is finished at the
// next launch (RecordingRecovery).
constexpr qint64 FinishFailed = 8;
// The sound server restarted during a recording with system sound and the
// virtual device did not come back: the recording goes on without it.
constexpr qint64 SystemSoundLost = 9;
} // namespace RecordManagerErrorCode

class RecordManager : public AVRecorderDelegate {
public:
    // Where the coordinator takes its screen and camera recorders and gives
    // them back. The default is the recorder factory; tests pass their own.
    struct RecorderSource {
        std::function<std::shared_ptr<ZTAVRecorder>()> screenRecorder;
        std::function<std::shared_ptr<ZTAVRecorder>()> cameraRecorder;
        std::function<void(ZTAVRecorder*)> release;
    };

    RecordManager();
    explicit RecordManager(RecorderSource source);
    ~RecordManager() override;
    RecordManager(const RecordManager&) = delete;
    RecordManager& operator=(const RecordManager&) = delete;

    RecorderManagerDelegate* delegate() const { return m_delegate.load(); }
    void setDelegate(RecorderManagerDelegate* delegate) { m_delegate.store(delegate); }

    // --- Starts, pause, resume, stop ------------------------------------------
    // `region` is in points of the recorded display (bottom-left origin). A
    // refused or failed start answers false and fills `error` when given.
    // The file never replaces anything: where something stands at the URL
    // (or at its microphone track's name), the recording takes the next free
    // name (RecordingOutputPath::freePath), which the reports then carry.
    bool startRegionRecord(const QUrl& fileURL, const QRectF& region, bool isFullScreen,
                           platform::Error* error = nullptr);
    bool startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region, platform::Error* error = nullptr);
    bool prepareCameraRecorder();
    bool startCameraRecord(const QUrl& fileURL, platform::Error* error = nullptr);
    bool startScheduleTaskCameraRecord(const QUrl& fileURL, platform::Error* error = nullptr);
    void pauseRecord();
    void resumeRecord();
    void stopRecord();

    RecordingState currentRecordingState() const { return mRecordState.load(); }
    bool isRecroding() const;
    bool isPaused() const;
    bool isPrepareRecording() const { return m_isPrepareRecording.load(); }
    // The current recorder's own duration, with its fraction.
    double currentRecordSeconds() const;
    // True while a previous recording is still being finished or merged: a
    // new start is refused until then.
    bool isFinishingPreviousRecording() const;

    QUrl outputURL() const;
    void setOutputURL(const QUrl& url);
    // Where a start asked to write `url` records to (RecordingOutputPath::freePath).
    static QUrl freeOutputURL(const QUrl& url);
    void changeVideoQuality(const QString& qualityTitle);
    static QString getAudioDeviceNameWithAudioDeviceType(qint64 type);
    void clear();
    static bool isNewRecorderMethod() { return true; }
    // The default output's volume saved at the last start with system sound.
    static double outputVolume();

    // The record a region or camera start builds: filled from the settings
    // of this moment, so that later changes do not reach the recording.
    std::shared_ptr<RecordSession> initRecordSessionWithRegionRecord(const QUrl& fileURL, const QRectF& region,
                                                                     bool isFullScreen);
    std::shared_ptr<RecordSession> initRecordSessionWithCamera(const QUrl& fileURL);

    // --- Webcam operations (RecordManagerWebcam.cpp) --------------------------
    // The preview for the webcam window (camera recorder current) or for the
    // recording panel's overlay (screen recorder current); null otherwise.
    // The caller owns the widget.
    QWidget* getCameraPreviewlayerWithCameraRect(const QRectF& cameraRect);
    void startCameraCapturing();
    void stopCameraCapturing();
    // A new menu (the caller owns it) with one item per usable camera.
    QMenu* cameraDevicesMenu();
    QString currentSelectedCameraName() const;
    void changeCameraDeviceWithName(const QString& name);
    void changeCameraAudioInputDevice(qint64 unused);
    void setNeedShowAudioLevel(bool show);

    // --- Recorder reports (RecordManagerReports.cpp) --------------------------
    void captureDidStartRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url) override;
    void captureDidFinishRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url,
                                                const platform::Error* error) override;
    void captureUpdateAudioLevel(ZTAVRecorder* recorder, float level) override;
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder* recorder, qint64 status, const QVariantMap& info) override;
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* recorder, const QString& path) override;
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder* recorder, const QString& path,
                                                       const platform::Error* error) override;

    // The finish step: releases the recorder, ends the duration thread and
    // reports the file (or deletes it when the delegate does not keep it).
    void recorderDidFinishRecordingToOutputAtURL(ZTAVRecorder* recorder, const QUrl& url,
                                                 bool isOpenFileAfterFinishRecord, const platform::Error* error);

private:
    struct DurationTimer;

    bool startRecording(const QUrl& fileURL, platform::Error* error);
    bool refuseWhileBusy(platform::Error* error);
    std::shared_ptr<RecordSession> getTheRecordSessionWithMainRecorder(const ZTAVRecorder* recorder) const;
    std::shared_ptr<RecordSession> takeRecordSession(const ZTAVRecorder* recorder);
    // Out of the list, no longer current, released on the main queue.
    void dropRecordSession(const std::shared_ptr<RecordSession>& session);
    bool isRetiredRecorder(const ZTAVRecorder* recorder) const;
    bool isMicrophoneRecorder(const ZTAVRecorder* recorder) const;
    bool isCameraRecorder(const ZTAVRecorder* recorder) const;
    void configureScreenRecorder(ZTAVRecorder& recorder, const RecordSession& session);

    // Audio routing (RecordManagerAudioRouting.cpp).
    bool routeAudioForStart(RecordSession& session, ZTAVRecorder& recorder, platform::Error* error);
    bool routeSystemSound(platform::Error* error);
    // The separate microphone track of audio source 3, where the microphone
    // cannot be mixed in live (a camera recording, a microphone the screen
    // recorder could not open). With `systemDevice` (before the start) the
    // recorder records it alone.
    void startMicrophoneTrack(RecordSession& session, ZTAVRecorder& recorder,
                              const std::optional<platform::AudioCaptureDevice>& systemDevice);
    // After the main recorder started with system sound and the microphone
    // to mix: the track of its own where the mix did not take the microphone,
    // or, where it did, a track of what the mix leaves out of it (sound that
    // came later than the mix waits for), merged after the stop only when it
    // holds any.
    void mixMicrophoneOrKeepItsTrack(RecordSession& session, ZTAVRecorder& recorder);
    void keepWhatTheMixLeavesOut(RecordSession& session, ZTAVRecorder& recorder, const QString& microphone);
    // Gives back the default output and its volume, only when this coordinator
    // switched them (a start that failed before routing touches nothing).
    void undoSystemSoundRouting();
    // Follows the sound server from the first routing on: after it restarted
    // during a recording with system sound, the routing is made again
    // (routeSystemSoundAgain, on a pool thread), or the delegate is told it
    // could not be (RecorderManagerSystemSoundLost).
    void watchSoundServer();
    struct CallGate;
    void routeSystemSoundAgain(const std::shared_ptr<CallGate>& gate);
    QString logWithVideoQuality() const;
    QString logWithAudioDevice() const;

    // Duration thread.
    void postRecordingNotification();
    void setStateAndPost(RecordingState state);
    void startRecordTimer();
    void closeRecordTimer();
    void updateRecordingTime(const std::shared_ptr<DurationTimer>& timer);

    // Writer errors.
    void handleWriterError(const std::shared_ptr<ZTAVRecorder>& recorder, const QString& reason);

    // The part of a recording written before a writer error (RecordManagerSalvage.cpp):
    // its recorders are retired and finish on their own; once both files are
    // finished, the track is merged and the file reported.
    struct SalvagedPart {
        const ZTAVRecorder* recorder = nullptr;
        const ZTAVRecorder* microphone = nullptr; // null without a microphone track
        QString path;
        QString microphonePath;
        double seconds = 0.0;
        QString reason;
        bool endsRecording = false; // no restart followed: its report ends the recording
        bool recordingDone = false;
        bool microphoneDone = false;
        std::optional<platform::Error> finishError;
        std::int64_t trackOffsetNs = 0; // where the microphone track lies in the file
        // The track of what the live mix left out: merged only if it holds sound.
        std::shared_ptr<ZTAudioRecorder> leftOutTrack;
    };
    void keepSalvagedPart(SalvagedPart part);
    void setSalvagedPartEndsRecording(const ZTAVRecorder* recorder);
    // A retired recorder's finish; false when it belongs to no salvaged part.
    bool salvagedPartRecorderDidFinish(const ZTAVRecorder* recorder, const platform::Error* error);
    void finishSalvagedPart(const SalvagedPart& part);
    void reportSalvagedPart(const SalvagedPart& part);
    // Where the microphone recorder's file lies against the recording's file
    // (AudioTrackMerge::setTrackOffset); 0 when either has not begun.
    static std::int64_t trackOffsetNs(const ZTAVRecorder& recording, const ZTAVRecorder& microphone);
    // An error of the coordinator's own (domain "RecordManagerErrorDomain").
    static platform::Error managerError(qint64 code, const QString& description, const QString& reason = {});
    // Whether a recording with this audio source routes system sound.
    static bool recordsSystemSound(qint64 audioSource);
    // Stops the record's microphone recorder, let go first (its finish may
    // come at once, on another thread, and must find it already replaced);
    // its track file is removed unless `keepTrack`. Nothing without one.
    void stopMicrophoneTrack(RecordSession& session, bool keepTrack);
    // How a screen recorder is let go: released on the main queue at once
    // (a failed start, its finish), or retired (its later reports are those
    // of a replaced recorder; released once its finish has come).
    enum class LetGo { Release, Retire };
    // The screen recorder is no longer current and goes back to the factory.
    void letGoOfScreenRecorder(const std::shared_ptr<ZTAVRecorder>& recorder, LetGo how);
    // The coordinator's error for a recorder's finish error (RecorderFinishError).
    static platform::Error finishFailure(const QString& path, const platform::Error& error);
    void reportStatus(ZTAVRecorder* recorder, RecorderStatus status, const QVariantMap& info);
    void endCurrentSessionWithoutStop(const std::shared_ptr<RecordSession>& session);

    // The microphone-track merge.
    struct PendingMerge {
        ZTAVRecorder* recorder;
        std::shared_ptr<RecordSession> session;
        QString path;
    };
    void waitForMicrophoneThenMerge(ZTAVRecorder* recorder, const std::shared_ptr<RecordSession>& session,
                                    const QString& path);
    void microphoneTrackDidFinish(ZTAVRecorder* microphone);
    void mergeMicrophoneTrack(ZTAVRecorder* recorder, const std::shared_ptr<RecordSession>& session,
                              const QString& path);
    // Keeps the recorder alive until its own finish arrives, then drops it on
    // the main thread (never inside one of its callbacks).
    void retireRecorder(std::shared_ptr<ZTAVRecorder> recorder);
    void releaseOnMainQueue(std::shared_ptr<void> object);

    static std::atomic<double> s_outputVolume; // see outputVolume()

    // --- State shared between threads ---------------------------------------
    // Written by the main thread's starts, pauses and stops and by the
    // reports (capture queues, writer and merge threads); read by all of
    // them, by the duration thread and by the windows:
    //   - single values that are read and replaced whole are atomics (the
    //     current recorder, record and preview, the state, the duration, the
    //     flags); a change that must be posted with the state it makes goes
    //     through setStateAndPost under m_postMutex;
    //   - the lists of records and of recorders waiting for their finish or
    //     merge share m_sessionsMutex;
    //   - the saved volume, the output URL and the duration thread each have
    //     their own small mutex, beside them below.
    // Recorders are released only on the main queue (releaseOnMainQueue).
    RecorderSource m_source;
    std::atomic<RecorderManagerDelegate*> m_delegate{nullptr};

    std::atomic<std::shared_ptr<ZTAVRecorder>> mCurRecorder;
    std::atomic<std::shared_ptr<ZTAVRecorder>> mCameraPreview;
    std::atomic<std::shared_ptr<RecordSession>> mCurrentSession;
    std::atomic<double> mDuration{0.0};
    std::atomic<RecordingState> mRecordState{RecordingState::Idle};
    std::atomic<bool> m_isPrepareRecording{false};
    std::atomic<bool> isPlayStartSound{true};
    std::atomic<int> m_mergesRunning{0};
    // The microphone track recorder's last level (0 without one).
    std::atomic<float> m_microphoneLevel{0.0f};
    // The microphone (uniqueID) a start gave the screen recorder to mix in;
    // empty otherwise. Main thread, during a start.
    QString m_liveMicrophone;
    // Set once a start has saved and switched the default output, cleared by
    // the undo: every undo then matches one routing.
    std::atomic<bool> m_systemSoundRouted{false};
    // Serialises routing the system sound, routing it again after a server
    // restart, and undoing it (main thread, recorders' threads, a pool thread).
    std::mutex m_routingMutex;
    std::atomic<bool> m_soundServerLost{false};
    std::uint64_t m_soundServerWatch = 0; // the event handler; 0 before the first routing (main thread)
    // The default output's volume as that start read it, exactly; nothing
    // when it could not be read (then nothing is given back).
    std::mutex m_savedVolumeMutex; // guards m_savedOutputVolume
    std::optional<QList<std::uint32_t>> m_savedOutputVolume;

    mutable std::mutex m_outputURLMutex; // guards m_outputURL
    QUrl m_outputURL;

    // Guards mRecordSessions, m_restartedSessions, m_retired, m_waitingMerges,
    // m_finishedMicrophones and m_salvaged.
    mutable std::mutex m_sessionsMutex;
    std::vector<std::shared_ptr<RecordSession>> mRecordSessions;
    std::vector<QString> m_restartedSessions; // session ids that used their one restart
    std::vector<std::shared_ptr<ZTAVRecorder>> m_retired; // stopped after an error, awaiting their finish
    std::vector<PendingMerge> m_waitingMerges;           // main file done, microphone track not yet
    std::vector<const ZTAVRecorder*> m_finishedMicrophones; // track done before its main file
    std::vector<SalvagedPart> m_salvaged;                   // written before a writer error, finishing

    // Serialises a duration pass against the state changes of the main
    // thread, so no stale state is posted after a stop.
    std::recursive_mutex m_postMutex;
    std::mutex m_timerMutex; // guards mRecordThead and m_endedTimers
    std::shared_ptr<DurationTimer> mRecordThead;
    std::vector<std::shared_ptr<DurationTimer>> m_endedTimers;

    // Every call that reaches the coordinator later, from a task on the main
    // queue or from another thread (the merge's progress and completion),
    // goes through this gate. The destructor closes it, exclusively: it waits
    // for a call under way on another thread, and later calls do nothing.
    // A call on another thread holds the gate (enter()) for its whole run; a
    // task on the main queue only looks (isOpen()), since the coordinator is
    // destroyed on the main thread and perhaps inside that very task.
    struct CallGate {
        std::shared_mutex mutex; // guards open
        bool open = true;
        // Held shared while it is owned; owns nothing once the gate is closed.
        std::shared_lock<std::shared_mutex> enter()
        {
            std::shared_lock call(mutex);
            if (!open)
                call.unlock();
            return call;
        }
        bool isOpen()
        {
            std::shared_lock call(mutex);
            return open;
        }
    };
    const std::shared_ptr<CallGate> m_callGate = std::make_shared<CallGate>();
};
