#include "app/WindowGalleryPages.h"

#include "app/CameraRecordWindow.h"
#include "app/CountDownWindowController.h"
#include "app/LaunchRecovery.h"
#include "app/LevelMeter.h"
#include "app/MainWindow.h"
#include "app/RecordErrorTexts.h"
#include "app/RecordListModel.h"
#include "app/RenameWindow.h"
#include "app/ShellText.h"
#include "platform/camera/CameraDevice.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "shared/UploadErrorTexts.h"
#include "shared/controls/AlertSheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace app::WindowGallery {
namespace {

void settle(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// A few short clips with moving pictures.
QStringList makeSampleRecordings(const QString& folder)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QStringList paths;
    const QList<std::pair<QString, QString>> clips = {
        {QStringLiteral("Screen Capture 3.mp4"), QStringLiteral("testsrc2=size=640x360:rate=30:duration=4")},
        {QStringLiteral("Camera Capture 2.mp4"), QStringLiteral("smptehdbars=size=640x360:rate=30:duration=3")},
        {QStringLiteral("Screen Capture 1.mp4"), QStringLiteral("gradients=size=640x360:rate=30:duration=2")},
        {QStringLiteral("Product demo.mp4"), QStringLiteral("rgbtestsrc=size=640x360:rate=30:duration=4")},
    };
    for (const auto& [name, source] : clips) {
        const QString path = QDir(folder).filePath(name);
        if (!ffmpeg.isEmpty())
            QProcess::execute(ffmpeg, {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                       QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-c:v"),
                                       QStringLiteral("libx264"), QStringLiteral("-preset"),
                                       QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("yuv420p"), path});
        paths.append(path);
    }
    return paths;
}

std::unique_ptr<QWidget> filledMainWindow(const QStringList& recordings)
{
    auto window = std::make_unique<MainWindow>();
    const qint32 seconds[] = {4, 3, 2, 4};
    int index = 0;
    for (const QString& path : recordings) {
        auto entry = RecordedVideoInfo::initWithFileName(path, seconds[index++ % 4]);
        if (!entry)
            continue;
        window->recordListModel()->append(entry);
    }
    // The newest one is still being written.
    if (auto first = window->recordListModel()->entryAt(0)) {
        first->setIsProcessing(true);
        first->setIsShowProgressValue(true);
        first->setProgressValue(0.64f);
    }
    window->recordListModel()->reload();
    window->changeLanguageText();
    return window;
}

std::unique_ptr<QWidget> emptyMainWindow()
{
    return std::make_unique<MainWindow>();
}

// The count-down at its first step, or at its last ("Go").
std::unique_ptr<QWidget> countDown(int steps = 1)
{
    auto window = std::make_unique<CountDownWindowController>();
    for (int i = 0; i < steps; ++i)
        window->onTime();
    return window;
}

// The webcam window over the synthetic camera, as a recording shows it.
std::unique_ptr<QWidget> webcamWindow(MainWindow& owner)
{
    owner.actionForOpenCameraRecordWindow();
    CameraRecordWindow* camera = owner.cameraWindow();
    if (!camera)
        return std::make_unique<CameraRecordWindow>();
    settle(800);
    camera->notificationRecordingState(RecordingState::Recording, 83.0);
    camera->levelMeter()->setValue(CameraRecordWindow::levelMeterValue(0.55f, camera->levelMeter()->maxValue()));
    return std::unique_ptr<QWidget>(camera);
}

std::unique_ptr<QWidget> renameWindow(const QStringList& recordings)
{
    auto window = std::make_unique<RenameWindow>();
    window->setFileName(recordings.value(0, QStringLiteral("/tmp/Screen Capture 3.mp4")));
    return window;
}

// What the next launch says after a crash.
std::unique_ptr<QWidget> recoveredAlert()
{
    auto alert = std::make_unique<AlertSheet>();
    alert->setAlertStyle(AlertSheet::Informational);
    alert->setMessageText(langText("Record:RecordingsRecovered"));
    alert->setInformativeText(LaunchRecovery::recoveredText(
        {QStringLiteral("/tmp/Screen Capture 12.mp4"), QStringLiteral("/tmp/Screen Capture 13.mp4")}));
    alert->addButtonWithTitle(langText("Button:OK"));
    return alert;
}

// What the next launch says when a recovery failed beside one that worked.
std::unique_ptr<QWidget> notRecoveredAlert()
{
    auto alert = std::make_unique<AlertSheet>();
    alert->setAlertStyle(AlertSheet::Warning);
    alert->setMessageText(langText("Record:RecordingsRecovered"));
    alert->setInformativeText(LaunchRecovery::recoveredText({QStringLiteral("/tmp/Screen Capture 12.mp4")})
                              + QStringLiteral("\n\n")
                              + LaunchRecovery::notRecoveredText({QStringLiteral("/tmp/Screen Capture 13.mp4")}));
    alert->addButtonWithTitle(langText("Button:OK"));
    return alert;
}

// An alert of the shell as ShowUI shows it: heading, detail, one OK (or
// the buttons of a question).
std::unique_ptr<QWidget> shellAlert(int style, const QString& heading, const QString& detail,
                                    const QStringList& buttons = {})
{
    auto alert = std::make_unique<AlertSheet>();
    alert->setAlertStyle(style);
    alert->setMessageText(heading);
    alert->setInformativeText(detail);
    for (const QString& title : buttons.isEmpty() ? QStringList{langText("Button:OK")} : buttons)
        alert->addButtonWithTitle(title);
    return alert;
}

// What a recording says when the sound server restarted without the virtual device.
std::unique_ptr<QWidget> systemSoundLostAlert()
{
    const RecordErrorText text = recordingWarningText(platform::Error::make(
        QString::fromLatin1(kRecordManagerErrorDomain), RecordManagerErrorCode::SystemSoundLost, QString()));
    auto alert = std::make_unique<AlertSheet>();
    alert->setAlertStyle(AlertSheet::Critical);
    alert->setMessageText(text.heading);
    alert->setInformativeText(text.detail);
    alert->addButtonWithTitle(langText("Button:OK"));
    return alert;
}

} // namespace

const QStringList& sampleRecordings()
{
    static QTemporaryDir samples;
    static const QStringList recordings = makeSampleRecordings(samples.path());
    return recordings;
}

// The shell: the main window with a filled list (real clips with their
// pictures) and empty, the count-down, the webcam window over the synthetic
// camera, the rename window, the message after a recovery, the message of a
// system sound lost while recording, and the alerts for what cannot be done
// (nothing opens a file, no player, no camera, no video site, no feedback
// address, a rename or a start refused) and the virtual device's offer.
Pages shellPages()
{
    // The webcam window shows the synthetic camera's live picture.
    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
    static const QStringList recordings = sampleRecordings();
    // Owns the coordinator whose camera the webcam window shows.
    static auto* cameraOwner = new MainWindow;
    return {
        {QStringLiteral("main-window"), [] { return filledMainWindow(recordings); }},
        {QStringLiteral("main-window-empty"), [] { return emptyMainWindow(); }},
        {QStringLiteral("count-down"), [] { return countDown(); }},
        {QStringLiteral("count-down-go"), [] { return countDown(4); }},
        {QStringLiteral("webcam-window"), [] { return webcamWindow(*cameraOwner); }},
        {QStringLiteral("rename-window"), [] { return renameWindow(recordings); }},
        {QStringLiteral("recordings-recovered"), [] { return recoveredAlert(); }},
        {QStringLiteral("recordings-not-recovered"), [] { return notRecoveredAlert(); }},
        // What the user is told when something cannot be done here.
        {QStringLiteral("alert-open-failed"), [] {
             return shellAlert(AlertSheet::Critical, langText("Comm:OpenFileFailed"),
                               QStringLiteral("/home/ada/Videos/Screen Capture 3.mp4\n\n")
                                   + langText("Comm:OpenFailedReason"));
         }},
        // Once a session, when nothing opens a finished recording.
        {QStringLiteral("alert-no-player"), [] {
             return shellAlert(AlertSheet::Warning, langText("Comm:NoPlayerInstalled"),
                               langText("Comm:NoPlayerInstalledHint"));
         }},
        {QStringLiteral("alert-no-camera"), [] {
             return shellAlert(AlertSheet::Warning, langText("Comm:NoCameraFound"), langText("Comm:NoCameraFoundHint"));
         }},
        {QStringLiteral("alert-video-site-not-set-up"), [] {
             return shellAlert(AlertSheet::Warning, langText("Upload:VideoSiteUnavailable"),
                               langText("Upload:VideoSiteNotConfigured"));
         }},
        {QStringLiteral("alert-feedback-not-set-up"), [] {
             return shellAlert(AlertSheet::Warning, langText("Comm:FeedbackNotSent"), langText("Comm:FeedbackNotSetUp"));
         }},
        {QStringLiteral("alert-rename-busy"), [] {
             return shellAlert(AlertSheet::Critical, langText("Comm:FileNotRenamed"), langText("Comm:FileRenameBusy"));
         }},
        {QStringLiteral("alert-rename-taken"), [] {
             return shellAlert(AlertSheet::Critical, langText("Comm:FileNotRenamed"),
                               langText("Comm:FileExist")
                                   .replace(QStringLiteral("[#FileName#]"), QStringLiteral("\"Meeting\""))
                                   .replace(QStringLiteral("[#FileExtension#]"), QStringLiteral("\".mp4\"")));
         }},
        {QStringLiteral("alert-file-not-found"), [] {
             return shellAlert(AlertSheet::Critical, langText("Comm:RecordFileNotFound"),
                               QStringLiteral("'/home/ada/Videos/Screen Capture 3.mp4'\n\n")
                                   + langText("Comm:RecordFileNotFoundHint"));
         }},
        {QStringLiteral("alert-start-failed"), [] {
             const RecordErrorText text = recordStartErrorText(platform::Error::make(
                 QString::fromLatin1(kRecordManagerErrorDomain), RecordManagerErrorCode::Busy, QString()));
             return shellAlert(AlertSheet::Critical, text.heading, text.detail);
         }},
        {QStringLiteral("alert-regions-not-saved"), [] {
             return shellAlert(AlertSheet::Critical, langText("Record:RegionsNotSavedHeading"),
                               langText("Record:RegionsNotSaved"));
         }},
        // The first launch's offer of the virtual sound device.
        {QStringLiteral("alert-virtual-device-offer"), [] {
             return shellAlert(AlertSheet::Warning, langText("Record:VirtualSoundNotInstalledHeading"),
                               langText("Record:VirtualSoundNotInstalled"),
                               {langText("Button:Yes"), langText("Button:No")});
         }},
        // An upload that failed: to the video site (the site's reason), to FTP.
        {QStringLiteral("alert-upload-failed"), [] {
             return shellAlert(AlertSheet::Warning, langText("Upload:UploadFailed") + QStringLiteral(":"),
                               langText("Upload:SiteTookNoMore"));
         }},
        {QStringLiteral("alert-upload-failed-ftp"), [] {
             return shellAlert(AlertSheet::Warning, langText("Upload:UploadFailed") + QStringLiteral(":"),
                               UploadErrorTexts::ftpFailureDetail(-2, QStringLiteral("/home/ada/Videos/Screen Capture 3.mp4")));
         }},
        {QStringLiteral("system-sound-lost"), [] { return systemSoundLostAlert(); }},
    };
}

} // namespace app::WindowGallery
