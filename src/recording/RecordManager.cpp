/*
 * Takes a recording from request to stop. A start is refused while another is busy; otherwise it
 * picks a free path, builds or reuses a session holding the settings, makes a recorder current and
 * hands over to startRecording, where the start either succeeds or is rolled back. A started
 * recording gets a thread that posts its duration and state about once a second until the timer is
 * cancelled. stopRecord takes the session out of the current slot but leaves it in the list and
 * the recorder current, which holds back the next start while the finish is under way. Session and
 * retired-recorder lists share m_sessionsMutex; state changes and their notifications share
 * m_postMutex.
 */
#include "recording/RecordManager.h"

#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/pulse/PulseConnection.h"
#include "recording/RecordSession.h"
#include "recording/RecordingOutputPath.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/ZTAudioRecorder.h"
#include "recording/ZTCameraRecorder.h"
#include "recording/ZTScreenRecorder.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ScreenInfo.h"
#include "shared/ToolFile.h"
#include "shared/ToolScreen.h"
#include "shared/ToolSystem.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

std::atomic<double> RecordManager::s_outputVolume{0.0};

namespace {

// For the log: the casts drop the fraction toward zero, so a width of 100.9 is shown as 100 and an
// x of -0.5 as 0.
QString rectText(const QRectF& rect)
{
    return QStringLiteral("{X=%1,Y=%2,Width=%3,Height=%4}")
        .arg(static_cast<int>(rect.x()))
        .arg(static_cast<int>(rect.y()))
        .arg(static_cast<int>(rect.width()))
        .arg(static_cast<int>(rect.height()));
}

QString presetForQualityTitle(const QString& title)
{
    // An index other than 0 or 1 falls to the low preset, so a title the settings do not place in
    // the first two never raises the quality.
    switch (AppSettings::qualityIndexOfTitle(title)) {
    case 0:
        return QString::fromLatin1(AVCaptureSessionPresetHigh);
    case 1:
        return QString::fromLatin1(AVCaptureSessionPresetMedium);
    default:
        return QString::fromLatin1(AVCaptureSessionPresetLow);
    }
}

} // namespace

// One duration thread and the means to end it. The manager and the thread's own lambda both hold
// it by shared_ptr, so the mutex and the condition variable outlive whichever lets go first.
// `finished` is set as the thread's last step, which lets startRecordTimer pick out threads whose
// join returns almost at once.
struct RecordManager::DurationTimer {
    std::mutex mutex; // guards cancelled
    std::condition_variable wake;
    bool cancelled = false;
    std::atomic<bool> finished{false};
    std::thread thread;

    void cancel()
    {
        {
            // Set under the mutex the thread waits with: otherwise the thread could test the flag,
            // miss the change and the wake-up, and sleep out its full second.
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }
    // Takes the mutex itself, so it must not be called with that mutex held; the wait in
    // updateRecordingTime reads the flag directly for this reason.
    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

// The default source takes its recorders from ZTAVRecorderKit. The three functions are, in order,
// the screen recorder, the camera recorder and the release; the code tests each before calling it,
// so a source may leave one empty.
RecordManager::RecordManager()
    : RecordManager(RecorderSource{
          [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getScreenRecorder()); },
          [] { return std::static_pointer_cast<ZTAVRecorder>(ZTAVRecorderKit::getCameraRecorder()); },
          [](ZTAVRecorder* recorder) { RecorderRelease(recorder); }})
{
}

RecordManager::RecordManager(RecorderSource source)
    : m_source(std::move(source))
{
}

// The order matters: calls through the gate are shut out first, then the sound server's events and
// the delegate, then the duration threads are ended, and last the recorders are detached. The
// threads use the manager by raw pointer, so they are joined while its members still exist.
RecordManager::~RecordManager()
{
    {
        // Waits for a call under way on another thread; later calls do nothing.
        std::unique_lock lock(m_callGate->mutex);
        m_callGate->open = false;
    }
    if (m_soundServerWatch)
        platform::PulseConnection::shared().removeEventHandler(m_soundServerWatch);
    m_delegate.store(nullptr);
    closeRecordTimer();
    std::vector<std::shared_ptr<DurationTimer>> timers;
    {
        // The list is swapped out so that m_timerMutex is not held during the joins.
        // closeRecordTimer has just moved the running timer into it, so this covers that one too.
        std::lock_guard lock(m_timerMutex);
        timers.swap(m_endedTimers);
    }
    for (auto& timer : timers) {
        timer->cancel();
        // A thread cannot join itself, so if the destructor runs on a duration thread that one is
        // detached; destroying a std::thread that is still joinable would end the program.
        if (timer->thread.joinable() && timer->thread.get_id() != std::this_thread::get_id())
            timer->thread.join();
        else if (timer->thread.joinable())
            timer->thread.detach();
    }
    // Recorders must not report into a coordinator that is gone.
    for (const auto& recorder : {mCurRecorder.load(), mCameraPreview.load()})
        if (recorder && recorder->delegate() == this)
            recorder->setDelegate(nullptr);
    // Stopped and retired recorders are no longer in the current slots, so they are reached
    // through the lists. The test against `this` leaves alone a recorder that has since been given
    // another delegate.
    std::lock_guard lock(m_sessionsMutex);
    for (const auto& session : mRecordSessions) {
        if (auto main = session->mainRecorder(); main && main->delegate() == this)
            main->setDelegate(nullptr);
        if (auto mic = session->appendAudioRecorder(); mic && mic->delegate() == this)
            mic->setDelegate(nullptr);
    }
    for (const auto& recorder : m_retired)
        if (recorder->delegate() == this)
            recorder->setDelegate(nullptr);
}

// --- Records -------------------------------------------------------------------

std::shared_ptr<RecordSession> RecordManager::initRecordSessionWithRegionRecord(const QUrl& fileURL,
                                                                                const QRectF& region,
                                                                                bool isFullScreen)
{
    // The settings are copied into the session at the start. Later steps, such as undoing the
    // sound routing in stopRecord, read them from there and so match what was recorded even if the
    // user has changed the settings meanwhile.
    auto session = std::make_shared<RecordSession>();
    session->setRecordType(isFullScreen ? RecordType::FullScreen : RecordType::Region);
    session->setRecordRegion(region);
    session->setRecordFileURL(fileURL);
    session->setRecordQualityName(AppSettings::qualityName());
    session->setRecordAudioDevice(AppSettings::getSelectedAudioDevice());
    // toInt gives 0 for a text that is not a number, and that 0 is passed on as the frame rate.
    session->setVideoFrameRate(AppSettings::FPSName().toInt());
    session->setCaptureCursor(AppSettings::isCaptureMouseCaptuer());
    session->setShowAudioLevel(true);
    session->setOpenFileAfterFinish(true);
    session->setRecordScreenInfo(AppSettings::getCurrentScreenInfo());
    return session;
}

std::shared_ptr<RecordSession> RecordManager::initRecordSessionWithCamera(const QUrl& fileURL)
{
    // Like the region session, but with the selected camera's name in place of the region, cursor
    // and screen information.
    auto session = std::make_shared<RecordSession>();
    session->setRecordType(RecordType::Camera);
    session->setRecordFileURL(fileURL);
    session->setRecordQualityName(AppSettings::qualityName());
    session->setRecordAudioDevice(AppSettings::getSelectedAudioDevice());
    session->setVideoFrameRate(AppSettings::FPSName().toInt());
    session->setShowAudioLevel(true);
    session->setOpenFileAfterFinish(true);
    session->setCameraName(currentSelectedCameraName());
    return session;
}

std::shared_ptr<RecordSession> RecordManager::getTheRecordSessionWithMainRecorder(const ZTAVRecorder* recorder) const
{
    // Compares addresses only and does not look into the recorder. The returned shared_ptr keeps
    // the session alive after the lock is gone, even if another thread takes it out of the list.
    std::lock_guard lock(m_sessionsMutex);
    for (const auto& session : mRecordSessions)
        if (session->mainRecorder().get() == recorder)
            return session;
    return nullptr;
}

// Find and erase happen under one lock, so when two threads ask for the same recorder's session
// one gets it and the other gets null. The current session slot is not touched.
std::shared_ptr<RecordSession> RecordManager::takeRecordSession(const ZTAVRecorder* recorder)
{
    std::lock_guard lock(m_sessionsMutex);
    auto it = std::find_if(mRecordSessions.begin(), mRecordSessions.end(),
                           [&](const auto& session) { return session->mainRecorder().get() == recorder; });
    if (it == mRecordSessions.end())
        return nullptr;
    auto session = *it;
    mRecordSessions.erase(it);
    return session;
}

void RecordManager::dropRecordSession(const std::shared_ptr<RecordSession>& session)
{
    {
        std::lock_guard lock(m_sessionsMutex);
        mRecordSessions.erase(std::remove(mRecordSessions.begin(), mRecordSessions.end(), session),
                              mRecordSessions.end());
    }
    // The current slot is emptied only if it still holds this session; one set meanwhile stays. A
    // failed exchange overwrites its first argument, hence the copy.
    auto expected = session;
    mCurrentSession.compare_exchange_strong(expected, nullptr);
    releaseOnMainQueue(session);
}

bool RecordManager::isRetiredRecorder(const ZTAVRecorder* recorder) const
{
    std::lock_guard lock(m_sessionsMutex);
    return std::any_of(m_retired.begin(), m_retired.end(),
                       [&](const auto& retired) { return retired.get() == recorder; });
}

// Decided by the object's real type. Null gives false, since a dynamic_cast of a null pointer is
// null.
bool RecordManager::isMicrophoneRecorder(const ZTAVRecorder* recorder) const
{
    return dynamic_cast<const ZTAudioRecorder*>(recorder) != nullptr;
}

bool RecordManager::isCameraRecorder(const ZTAVRecorder* recorder) const
{
    return recorder && dynamic_cast<const ZTCameraRecorder*>(recorder) != nullptr;
}

// The order of the tests carries the meaning. A running merge counts even beside a current
// session; after that a current session means the work is not a previous one's. A camera recorder
// is exempt because prepareCameraRecorder makes it current before anything is recorded. What
// remains in the list with no current session has been stopped but not yet taken out.
bool RecordManager::isFinishingPreviousRecording() const
{
    if (m_mergesRunning.load() > 0)
        return true;
    if (mCurrentSession.load())
        return false;
    // A screen recorder stays current until its finish has been handled.
    if (auto recorder = mCurRecorder.load(); recorder && !isCameraRecorder(recorder.get()))
        return true;
    std::lock_guard lock(m_sessionsMutex);
    return !mRecordSessions.empty();
}

// True means refused, with the reason in `error`. Both starts call it before they touch the
// session, the recorder or the path, so a refusal leaves those as they were.
bool RecordManager::refuseWhileBusy(platform::Error* error)
{
    QString reason;
    auto current = mCurRecorder.load();
    if (m_isPrepareRecording.load())
        reason = QStringLiteral("Another recording is being started.");
    else if (current && (current->isRecording() || current->isPaused()))
        reason = QStringLiteral("A recording is already running.");
    else if (isFinishingPreviousRecording())
        reason = QStringLiteral("The previous recording is still being finished.");
    // A QString that was never assigned is null, so null stands for "not busy".
    if (reason.isNull())
        return false;
    CommLog::E(QStringLiteral("start record refused. %1").arg(reason));
    platform::setError(error, managerError(RecordManagerErrorCode::Busy, reason));
    return true;
}

// --- Starts ----------------------------------------------------------------------

bool RecordManager::startRegionRecord(const QUrl& requestedURL, const QRectF& region, bool isFullScreen,
                                      platform::Error* error)
{
    if (refuseWhileBusy(error))
        return false;
    const QUrl fileURL = freeOutputURL(requestedURL);
    auto session = mCurrentSession.load();
    // Remembers whether this call made the session: if no recorder is available, only a session
    // made here is dropped. A failure later, in startRecording, drops either kind.
    const bool newSession = !session;
    if (session) {
        // A session that is already current keeps its own settings; only the file changes.
        // `region` and `isFullScreen` then reach just the log and the last record type, while the
        // area recorded is the session's, as configureScreenRecorder reads it from there.
        session->setRecordFileURL(fileURL);
        isPlayStartSound.store(false);
    } else {
        session = initRecordSessionWithRegionRecord(fileURL, region, isFullScreen);
        mCurrentSession.store(session);
        {
            std::lock_guard lock(m_sessionsMutex);
            mRecordSessions.push_back(session);
        }
        isPlayStartSound.store(true);
    }

    std::shared_ptr<ZTAVRecorder> recorder = m_source.screenRecorder ? m_source.screenRecorder() : nullptr;
    if (!recorder) {
        CommLog::I(QStringLiteral("start record failed"));
        if (newSession) // nothing was started: no record to hold back the next start
            dropRecordSession(session);
        platform::setError(error, managerError(RecordManagerErrorCode::NoRecorder,
                                               QStringLiteral("No screen recorder is available.")));
        return false;
    }
    session->setMainRecorder(recorder);

    CommLog::I(QStringLiteral("Will start record"));
    CommLog::I(QStringList{
        QStringLiteral("Options : "), QStringLiteral("{"),
        QStringLiteral(" RecordType : %1").arg(isFullScreen ? QStringLiteral("FullScreen") : QStringLiteral("Region")),
        QStringLiteral(" RecordRect :%1").arg(rectText(region)),
        QStringLiteral(" VideoFramerate : %1").arg(session->videoFrameRate()),
        QStringLiteral(" VideoQuality : %1").arg(logWithVideoQuality()),
        QStringLiteral(" EnableMouse : %1").arg(session->captureCursor() ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral(" AudioInput : %1").arg(logWithAudioDevice()),
        QStringLiteral(" OutputFilePath : %1").arg(fileURL.toLocalFile()), QStringLiteral("}")});

    // Set before the recorder starts, so that whatever it reports during the start already arrives
    // here.
    recorder->setDelegate(this);
    configureScreenRecorder(*recorder, *session);
    // Must come before startRecording, which takes the recorder from this slot and uses it without
    // a null test.
    mCurRecorder.store(recorder);

    if (startRecording(fileURL, error)) {
        AppSettings::setLastRecordType(isFullScreen ? RecordType::FullScreen : RecordType::Region);
        return true;
    }
    CommLog::I(QStringLiteral("start record failed"));
    return false;
}

void RecordManager::configureScreenRecorder(ZTAVRecorder& recorder, const RecordSession& session)
{
    recorder.setOutputFrameRate(session.videoFrameRate());
    recorder.setCapturesCursor(session.captureCursor());
    // Frame rate and cursor apply to whatever recorder the source gave; the area and screen values
    // below exist only on ZTScreenRecorder, so another type stops here.
    auto* screen = dynamic_cast<ZTScreenRecorder*>(&recorder);
    if (!screen)
        return;
    screen->setRecordRect(session.recordRegion());
    // The session's screen supplies frame, display id and scale factor. Without one the main
    // screen supplies its frame alone, and the recorder keeps the id and scale it already had.
    if (const auto info = session.recordScreenInfo()) {
        screen->setRecordScreenFrame(info->GetScreenFrame());
        screen->setScreenDisplayId(static_cast<quint32>(info->GetDisplayID()));
        screen->setScaleFactor(info->GetScaleFactor());
    } else if (const auto main = ToolScreen::getMainScreenInfo()) {
        screen->setRecordScreenFrame(main->GetScreenFrame());
    }
}

bool RecordManager::startScheduleTaskRegionRecord(const QUrl& fileURL, const QRectF& region, platform::Error* error)
{
    CommLog::I(QStringLiteral("will start schedule task"));
    const bool started = startRegionRecord(fileURL, region, false, error);
    if (auto session = mCurrentSession.load())
        session->setOpenFileAfterFinish(false);
    return started;
}

// Has to succeed before startCameraRecord, which does not fetch a recorder itself but uses the
// current one. On false the current recorder is unchanged.
bool RecordManager::prepareCameraRecorder()
{
    auto camera = m_source.cameraRecorder ? m_source.cameraRecorder() : nullptr;
    if (!camera)
        return false;
    mCurRecorder.store(camera);
    return true;
}

bool RecordManager::startCameraRecord(const QUrl& requestedURL, platform::Error* error)
{
    if (refuseWhileBusy(error))
        return false;
    const QUrl fileURL = freeOutputURL(requestedURL);
    auto recorder = mCurRecorder.load();
    if (!recorder) {
        CommLog::I(QStringLiteral("Start camera record falied"));
        platform::setError(error, managerError(RecordManagerErrorCode::NoRecorder,
                                               QStringLiteral("No camera recorder is prepared.")));
        return false;
    }
    // As in the region start, a session already current is reused with a new file and without the
    // start sound; otherwise one is built and also put in the list, where the finish can find it
    // by its recorder.
    auto session = mCurrentSession.load();
    if (session) {
        session->setRecordFileURL(fileURL);
        isPlayStartSound.store(false);
    } else {
        session = initRecordSessionWithCamera(fileURL);
        mCurrentSession.store(session);
        {
            std::lock_guard lock(m_sessionsMutex);
            mRecordSessions.push_back(session);
        }
        isPlayStartSound.store(true);
    }

    CommLog::I(QStringLiteral("Will start record"));
    CommLog::I(QStringList{QStringLiteral("Options : "), QStringLiteral("{"), QStringLiteral(" RecordType : Camera"),
                           QStringLiteral(" CameraName : %1").arg(session->cameraName()),
                           QStringLiteral(" VideoFramerate : %1").arg(AppSettings::FPSName().toInt()),
                           QStringLiteral(" VideoQuality : %1").arg(logWithVideoQuality()),
                           QStringLiteral(" AudioInput : %1").arg(logWithAudioDevice()),
                           QStringLiteral(" OutputFilePath : %1").arg(fileURL.toLocalFile()), QStringLiteral("}")});

    recorder->setDelegate(this);
    // The list is searched by main recorder, so this link is needed before anything can be
    // reported about the recording.
    session->setMainRecorder(recorder);
    if (startRecording(fileURL, error)) {
        AppSettings::setLastRecordType(RecordType::Camera);
        return true;
    }
    CommLog::I(QStringLiteral("Start camera record falied"));
    return false;
}

bool RecordManager::startScheduleTaskCameraRecord(const QUrl& fileURL, platform::Error* error)
{
    const bool started = startCameraRecord(fileURL, error);
    if (auto session = mCurrentSession.load())
        session->setOpenFileAfterFinish(false);
    return started;
}

bool RecordManager::startRecording(const QUrl& fileURL, platform::Error* error)
{
    // Both the current session and the current recorder must be set by the caller; neither is
    // tested here. From the next line until the end the flag makes refuseWhileBusy turn other
    // starts away, which is why there is a single way out that clears it.
    mDuration.store(0.0);
    m_isPrepareRecording.store(true);
    auto session = mCurrentSession.load();
    auto recorder = mCurRecorder.load();

    changeVideoQuality(session->recordQualityName());
    recorder->setIsShowAudioLevel(true);
    setOutputURL(fileURL);

    // A folder we cannot write would only fail later, in the writer.
    const QFileInfo folder(QFileInfo(fileURL.toLocalFile()).absolutePath());
    bool started = false;
    platform::Error failure;
    // The folder is the file's parent: for /tmp/a/b.mp4 it is /tmp/a. A URL that is not a local
    // file is refused with the same error, before any sound or routing.
    if (!fileURL.isLocalFile() || !folder.isDir() || !folder.isWritable()) {
        failure = managerError(RecordManagerErrorCode::FolderNotWritable,
                               QStringLiteral("The folder %1 cannot be written.").arg(folder.filePath()));
    } else {
        if (AppSettings::isBeepOnStartOrStopRecord() && isPlayStartSound.load())
            ToolFile::playSoundWithName(QStringLiteral("recordingStart"));
        // If the routing fails the recorder is never asked to start, and `started` stays false, so
        // control goes on to the cleanup below.
        if (routeAudioForStart(*session, *recorder, &failure)) {
            recorder->setDelegate(this);
            platform::Error recorderError;
            started = recorder->startRecording(fileURL, &recorderError);
            if (started)
                mixMicrophoneOrKeepItsTrack(*session, *recorder);
            else
                m_liveMicrophone.clear();
            if (!started) {
                // An empty domain means the recorder gave no error of its own; a general
                // StartFailed is reported then, so the caller does not get a failure without a
                // text.
                failure = recorderError.domain.isEmpty()
                              ? managerError(RecordManagerErrorCode::StartFailed,
                                             QStringLiteral("The recorder did not start."))
                              : recorderError;
            }
        }
    }

    if (started) {
        // Stored without a notification of its own: the timer thread posts on its first pass,
        // before its first wait. The state must therefore be set before the timer starts.
        mRecordState.store(RecordingState::Recording);
        ToolSystem::setRecordingActive(true);
        startRecordTimer();
    } else {
        // A failed start leaves nothing behind: no routing, no microphone
        // track, and no record that would hold back the next start.
        recorder->setIsShowAudioLevel(false);
        // False also deletes the file the microphone had begun.
        stopMicrophoneTrack(*session, false);
        if (recordsSystemSound(session->recordAudioDevice()))
            undoSystemSoundRouting();
        // Removes the session from the list as well as the current slot; left there, it would make
        // isFinishingPreviousRecording refuse the next start.
        dropRecordSession(session);
        // A camera recorder stays current after a failure, so another startCameraRecord can follow
        // without preparing it again.
        if (!isCameraRecorder(recorder.get()))
            letGoOfScreenRecorder(recorder, LetGo::Release);
        CommLog::E(QStringLiteral("start record error: %1").arg(failure.localizedDescription()));
        platform::setError(error, failure);
    }
    // Cleared last, after the cleanup, so that no other start is let in while the routing and the
    // session are still being undone.
    m_isPrepareRecording.store(false);
    return started;
}

// --- Pause, resume, stop ------------------------------------------------------------

void RecordManager::pauseRecord()
{
    // Does nothing unless a recording is running. The microphone's own track, where there is one,
    // is paused before the main recorder; resumeRecord keeps the same order, so the lag between
    // the two calls falls on both ends of the pause.
    auto recorder = mCurRecorder.load();
    if (!recorder || !recorder->isRecording())
        return;
    auto session = mCurrentSession.load();
    if (session)
        if (auto mic = session->appendAudioRecorder())
            mic->pauseRecording();
    recorder->pauseRecording();
    // Posted at once, where waiting for the timer thread could take up to a second.
    setStateAndPost(RecordingState::Paused);
}

void RecordManager::resumeRecord()
{
    auto recorder = mCurRecorder.load();
    // Only a paused recorder is resumed; a call while recording or stopped changes no state and
    // posts nothing.
    if (!recorder || !recorder->isPaused())
        return;
    auto session = mCurrentSession.load();
    if (session)
        if (auto mic = session->appendAudioRecorder())
            mic->resumeRecording();
    recorder->resumeRecording();
    setStateAndPost(RecordingState::Recording);
}

void RecordManager::stopRecord()
{
    // Posted before the recorders are told to stop. From here the timer thread finds the state
    // Stopped and posts no more durations over it.
    setStateAndPost(RecordingState::Stopped);

    // The exchange hands the session to one caller only, so of two stops at the same moment just
    // one reaches the recorders and the routing. The recorder itself is left in its slot, since
    // its finish is still to come.
    auto session = mCurrentSession.exchange(nullptr);
    if (auto recorder = mCurRecorder.load(); recorder && session) {
        if (auto mic = session->appendAudioRecorder()) {
            mic->stopRecording();
            mic->setIsShowAudioLevel(false);
        }
        recorder->stopRecording();
        recorder->setIsShowAudioLevel(false);
    }

    // The routing is undone by the record's own audio source, whatever the
    // setting says now.
    if (session) {
        if (recordsSystemSound(session->recordAudioDevice()))
            undoSystemSoundRouting();
        // Only with a session in hand, as the counterpart of the call made by a successful start.
        ToolSystem::setRecordingActive(false);
    }

    if (AppSettings::isBeepOnStartOrStopRecord())
        ToolFile::playSoundWithName(QStringLiteral("recordingStop"));
    closeRecordTimer();
}

bool RecordManager::isRecroding() const
{
    auto recorder = mCurRecorder.load();
    return recorder && recorder->isRecording();
}

bool RecordManager::isPaused() const
{
    auto recorder = mCurRecorder.load();
    return recorder && recorder->isPaused();
}

double RecordManager::currentRecordSeconds() const
{
    // Asked of the recorder at this moment, with its fraction; mDuration, by contrast, holds whole
    // seconds as last seen by the timer thread.
    auto recorder = mCurRecorder.load();
    return recorder ? recorder->recordingDuration() : 0.0;
}

QUrl RecordManager::outputURL() const
{
    {
        // The URL set by the last start wins over the session's. It is empty before the first
        // start and after clear(), and then the current session answers, or an empty URL if there
        // is none.
        std::lock_guard lock(m_outputURLMutex);
        if (!m_outputURL.isEmpty())
            return m_outputURL;
    }
    if (auto session = mCurrentSession.load())
        return session->recordFileURL();
    return {};
}

// Only local paths are checked; another kind of URL passes through unchanged and is refused later
// by startRecording.
QUrl RecordManager::freeOutputURL(const QUrl& url)
{
    // Decided at the start itself, so that nothing that appeared there since
    // the name was chosen is replaced.
    return url.isLocalFile() ? QUrl::fromLocalFile(RecordingOutputPath::freePath(url.toLocalFile())) : url;
}

void RecordManager::setOutputURL(const QUrl& url)
{
    std::lock_guard lock(m_outputURLMutex);
    m_outputURL = url;
}

// Resets the duration and the URL only; session, recorder and state are left alone.
void RecordManager::clear()
{
    mDuration.store(0.0);
    setOutputURL(QUrl());
}

double RecordManager::outputVolume()
{
    return s_outputVolume.load();
}

void RecordManager::changeVideoQuality(const QString& qualityTitle)
{
    // Acts on the current recorder, so without one it does nothing; the recorder has to be stored
    // before the quality is set.
    if (auto recorder = mCurRecorder.load())
        recorder->setOutputVideoQuality(presetForQualityTitle(qualityTitle));
}

QString RecordManager::logWithVideoQuality() const
{
    return presetForQualityTitle(AppSettings::qualityName());
}

// --- Duration thread ------------------------------------------------------------

void RecordManager::postRecordingNotification()
{
    // setStateAndPost and updateRecordingTime call this with m_postMutex held, so the state it
    // reads is not changed by the other between the read and the post.
    platform::NotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(kUpdateRecordingStateNotification), QVariant(),
        QVariantMap{{QString::fromLatin1(kRecordDurationKey), mDuration.load()},
                    {QString::fromLatin1(kRecordStateKey), stateCode(mRecordState.load())}});
}

void RecordManager::setStateAndPost(RecordingState state)
{
    // The lock covers both the store and the post. Without it the timer thread could read
    // Recording, be overtaken by a stop, and post the old state after Stopped.
    std::lock_guard lock(m_postMutex);
    mRecordState.store(state);
    postRecordingNotification();
}

void RecordManager::startRecordTimer()
{
    auto timer = std::make_shared<DurationTimer>();
    std::vector<std::shared_ptr<DurationTimer>> finished;
    {
        std::lock_guard lock(m_timerMutex);
        // A timer still running is cancelled but not waited for here; it joins the ended ones and
        // is collected by a later start or by the destructor.
        if (mRecordThead) {
            mRecordThead->cancel();
            m_endedTimers.push_back(mRecordThead);
        }
        mRecordThead = timer;
        // Threads that have ended are joined here, so none piles up.
        auto it = std::stable_partition(m_endedTimers.begin(), m_endedTimers.end(),
                                        [](const auto& ended) { return !ended->finished.load(); });
        // The partition puts threads still running first and finished ones from `it` on: with A
        // running, B finished and C running the list becomes A, C, B, and B alone is moved out to
        // be joined.
        finished.assign(it, m_endedTimers.end());
        m_endedTimers.erase(it, m_endedTimers.end());
        // The lambda holds its own reference to the timer, so the thread can use it after the
        // manager has dropped it. The thread is assigned under m_timerMutex, so whoever finds the
        // timer through the members finds the thread in place.
        timer->thread = std::thread([this, timer] {
            updateRecordingTime(timer);
            timer->finished.store(true);
        });
    }
    // Joined after the lock is released, so other callers of the timer functions do not wait for
    // it.
    for (auto& ended : finished)
        if (ended->thread.joinable())
            ended->thread.join();
}

// Cancels without joining, so a stop does not wait for a thread that may be in the middle of
// posting. Calling it with no timer running does nothing.
void RecordManager::closeRecordTimer()
{
    std::lock_guard lock(m_timerMutex);
    if (!mRecordThead)
        return;
    mRecordThead->cancel();
    m_endedTimers.push_back(std::move(mRecordThead));
    mRecordThead.reset();
}

void RecordManager::updateRecordingTime(const std::shared_ptr<DurationTimer>& timer)
{
    for (;;) {
        {
            // Held for the test, the reading and the post together, so a state change falls wholly
            // before or after one pass. It is released before the wait; otherwise pause and stop
            // would block for up to a second.
            std::lock_guard lock(m_postMutex);
            if (timer->isCancelled())
                return;
            if (mRecordState.load() != RecordingState::Stopped) {
                if (auto recorder = mCurRecorder.load()) {
                    // Whole seconds, rounded down: 12.9 is posted as 12. The value comes from the
                    // recorder and not from counting passes, so late wake-ups do not add up and
                    // paused time is the recorder's matter.
                    mDuration.store(std::trunc(recorder->recordingDuration()));
                    // The finish may have let go of it meanwhile: the last
                    // reference must not end the recorder on this thread.
                    releaseOnMainQueue(std::move(recorder));
                }
                postRecordingNotification();
            }
        }
        std::unique_lock lock(timer->mutex);
        // Returns the flag's value: true when cancelled, which ends the thread without waiting out
        // the second, false when the second has passed, which leads to the next post.
        if (timer->wake.wait_for(lock, std::chrono::seconds(1), [&] { return timer->cancelled; }))
            return;
    }
}

// --- Lifetimes ----------------------------------------------------------------------

void RecordManager::retireRecorder(std::shared_ptr<ZTAVRecorder> recorder)
{
    if (!recorder)
        return;
    // Takes m_sessionsMutex, so it must not be called with that lock held. The list's reference
    // keeps the recorder alive after the session and the current slot have let go, and
    // isRetiredRecorder can then recognise it.
    std::lock_guard lock(m_sessionsMutex);
    m_retired.push_back(std::move(recorder));
}

void RecordManager::releaseOnMainQueue(std::shared_ptr<void> object)
{
    if (!object)
        return;
    // The reference travels inside the closure and is dropped on the main queue, so an object it
    // was the last to hold ends there. This covers only the reference passed in: a caller that
    // keeps its own copy longer may still be the last.
    platform::MainQueue::async([object = std::move(object)]() mutable { object.reset(); });
}

// The slot is emptied first, so no further call finds the recorder through it. Retire stores a
// reference before the source's release runs; Release gives one to the main queue after it. The
// caller's own reference must last through the call.
void RecordManager::letGoOfScreenRecorder(const std::shared_ptr<ZTAVRecorder>& recorder, LetGo how)
{
    mCurRecorder.store(nullptr);
    if (how == LetGo::Retire)
        retireRecorder(recorder);
    if (m_source.release)
        m_source.release(recorder.get());
    if (how == LetGo::Release)
        releaseOnMainQueue(recorder);
}

void RecordManager::stopMicrophoneTrack(RecordSession& session, bool keepTrack)
{
    auto mic = session.appendAudioRecorder();
    if (!mic)
        return;
    // Retired and taken out of the session before it is stopped: should it report its end from
    // within stopRecording, it is already known as retired and no longer the session's microphone.
    retireRecorder(mic);
    session.setAppendAudioRecorder(nullptr);
    mic->stopRecording();
    mic->setIsShowAudioLevel(false);
    // The file is removed only after the stop, once the recorder has been told to write no more.
    if (!keepTrack)
        ToolFile::removeFileAtPath(mic->outputFileURL().toLocalFile());
}

// --- Errors and sources ---------------------------------------------------------------

platform::Error RecordManager::managerError(qint64 code, const QString& description, const QString& reason)
{
    return platform::Error::make(QString::fromLatin1(kRecordManagerErrorDomain), code, description, reason);
}

// Both sources that include the system's sound count, not just the one for it alone. The stop and
// the failed start use this to decide whether there is routing to undo.
bool RecordManager::recordsSystemSound(qint64 audioSource)
{
    return audioSource == RecordAudioSource::SystemSound || audioSource == RecordAudioSource::Both;
}
