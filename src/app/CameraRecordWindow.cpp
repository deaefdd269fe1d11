/*
 * Lays out the webcam window in code and passes each click on to a delegate; the buttons then
 * mostly follow the recording state that comes back by notification. The constructor builds the
 * widgets and subscribes once, while _awakeFromNib runs at each opening and needs the data source
 * and delegate set beforehand to bring up a preview. Notification handlers hand their work to the
 * main queue, guarded against a window deleted meanwhile. Closing from the title bar, from code or
 * from another thread ends in actionForCloseCameraRecordWindow, where m_closing keeps the delegate
 * from being told twice and m_closed tells a running count-down to give up.
 */
#include "app/CameraRecordWindow.h"

#include "app/ImageResources.h"
#include "app/LevelMeter.h"
#include "app/ShellText.h"
#include "platform/DispatchQueue.h"
#include "recording/RecordManager.h"
#include "region/RegionRecordPanel.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ToolString.h"
#include "shared/controls/ShowUI.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Leaves the caption empty, since changeLanguageText sets it at each opening. The minimum size
// keeps the three buttons alike when their texts differ in length.
QPushButton* makeButton(const QString& image, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(ImageResources::icon(image));
    button->setIconSize(QSize(18, 18));
    button->setMinimumWidth(104);
    button->setMinimumHeight(32);
    return button;
}

} // namespace

// Qt::Window keeps this a window of its own even when a parent is given. The widgets made here are
// children of the window or end up in its layout, so Qt deletes them with it.
CameraRecordWindow::CameraRecordWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CameraRecordWindow"));
    setWindowIcon(ImageResources::icon(QStringLiteral("recordTypeWebcam")));

    mCameraLayer = new QWidget(this);
    mCameraLayer->setObjectName(QStringLiteral("CameraPreview"));
    mCameraLayer->setMinimumSize(480, 270);
    mCameraLayer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    mLabelSelectCamera = new QLabel(this);
    mPopBtnSelectCamera = new QPushButton(this);
    mPopBtnSelectCamera->setObjectName(QStringLiteral("CameraChoice"));
    mPopBtnSelectCamera->setMinimumWidth(220);
    mPopBtnSelectCamera->setIcon(ImageResources::icon(QStringLiteral("recordTypeWebcam")));

    auto* levelIcon = new QLabel(this);
    levelIcon->setPixmap(ImageResources::pixmap(QStringLiteral("toolbarAudioInput"), QSize(18, 18), devicePixelRatioF()));
    mLevelIndicator = new LevelMeter(this);
    // levelMeterValue reads this maximum back from the meter, so changing it here rescales the
    // display without touching the handler.
    mLevelIndicator->setMaxValue(20);
    mLevelIndicator->setFixedWidth(160);

    auto* deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(8);
    deviceRow->addWidget(mLabelSelectCamera);
    deviceRow->addWidget(mPopBtnSelectCamera);
    deviceRow->addStretch(1);
    deviceRow->addWidget(levelIcon);
    deviceRow->addWidget(mLevelIndicator);

    mBtnStart = makeButton(QStringLiteral("startRecording"), this);
    mBtnPause = makeButton(QStringLiteral("pauseRecording"), this);
    mBtnStop = makeButton(QStringLiteral("stopRecording2"), this);
    mBtnStart->setDefault(true);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    buttonRow->addStretch(1);
    buttonRow->addWidget(mBtnStart);
    buttonRow->addWidget(mBtnPause);
    buttonRow->addWidget(mBtnStop);
    buttonRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The only row with a stretch factor, so extra height goes to the preview and the two rows
    // below keep theirs.
    column->addWidget(mCameraLayer, 1);
    column->addLayout(deviceRow);
    column->addLayout(buttonRow);
    resize(672, 540);

    connect(mBtnStart, &QPushButton::clicked, this, [this] { actionForStartRecord(); });
    connect(mBtnPause, &QPushButton::clicked, this, [this] { actionForPauseOrResume(); });
    connect(mBtnStop, &QPushButton::clicked, this, [this] { actionForStopRecord(); });

    // Comes last because it uses the widgets created above.
    awakeFromNib();
}

// The subscriptions go first, because the level handler holds a bare pointer to this window.
CameraRecordWindow::~CameraRecordWindow()
{
    m_observers.clear();
    dataSource = nullptr;
    cameraDelegate = nullptr;
}

// The window is made without a parent, so the caller has to delete it or give it one.
CameraRecordWindow* CameraRecordWindow::loadFromNib()
{
    return new CameraRecordWindow;
}

void CameraRecordWindow::awakeFromNib()
{
    // Queued work may run after the window has been deleted. The QPointer is null by then and the
    // work is dropped.
    QPointer<CameraRecordWindow> self(this);
    auto onMain = [self](std::function<void(CameraRecordWindow&)> work) {
        platform::MainQueue::async([self, work] {
            if (self)
                work(*self);
        });
    };
    m_observers.emplace_back(QString::fromLatin1(kUpdateRecordingStateNotification),
                             [onMain](const platform::Notification& notification) {
                                 // A notification without user info carries no state, so the title
                                 // and buttons stay as they are.
                                 if (notification.userInfo.isEmpty())
                                     return;
                                 // State and duration are read on the posting thread, and only
                                 // these two plain values travel to the main queue.
                                 const RecordingState state = recordingStateOf(notification.userInfo);
                                 const double duration =
                                     notification.userInfo.value(QString::fromLatin1(kRecordDurationKey)).toDouble();
                                 onMain([state, duration](CameraRecordWindow& window) {
                                     window.notificationRecordingState(state, duration);
                                 });
                             });
    m_observers.emplace_back(QString::fromLatin1(kAudioInputChangedNotification),
                             [onMain](const platform::Notification&) {
                                 onMain([](CameraRecordWindow& window) { window.changeAudioInputDevice(); });
                             });
    m_observers.emplace_back(kUpdateAudioInputLevelNotification,
                             [this, onMain](const platform::Notification& notification) {
                                 // On the main thread the meter is updated at once; from another
                                 // thread a copy of the notification is queued, because widgets
                                 // may be touched only on the main thread.
                                 if (platform::MainQueue::isMainThread())
                                     notificationUpdateAudioLevel(notification);
                                 else
                                     onMain([notification](CameraRecordWindow& window) {
                                         window.notificationUpdateAudioLevel(notification);
                                     });
                             });

    // Without auto fill the child widget would not paint its palette's window colour, and the area
    // would not be black while no preview covers it.
    mCameraLayer->setAutoFillBackground(true);
    QPalette black = mCameraLayer->palette();
    black.setColor(QPalette::Window, Qt::black);
    mCameraLayer->setPalette(black);

    mPopBtnSelectCamera->setText(langText("Comm:None"));
    // Nothing is being recorded yet, so Pause and Stop stay off until a Recording state arrives.
    mBtnPause->setEnabled(false);
    mBtnStop->setEnabled(false);
    mLevelIndicator->setValue(0);
}

// The order matters: the delegate hears of the opening, the preview gets its view, and audio
// source and quality are passed on before capturing starts. The camera menu and name are asked for
// last. Without a data source there is neither preview nor capturing.
void CameraRecordWindow::_awakeFromNib()
{
    CommLog::I(QStringLiteral("Open camera record window"));
    // Cleared at each opening; left over from an earlier closing, it would make a start with
    // count-down end without recording.
    m_closed = false;
    changeLanguageText();
    if (cameraDelegate)
        cameraDelegate->cameraRecordWindowDidOpen(this);
    if (dataSource) {
        dataSource->cameraRecordWindowPrepareCameraPreviewBackLayer(this, mCameraLayer);
        changeAudioInputDevice();
        if (cameraDelegate) {
            cameraDelegate->cameraRecordWindowDidChangeCameraQuality(this, AppSettings::qualityName());
            cameraDelegate->cameraRecordWindowStartCapturing(this);
        }
        // With a null result the button keeps the menu it had.
        if (QMenu* menu = dataSource->cameraRecordWindowCanSelectCameraDeviceList(this))
            setCameraMenu(menu);
        const QString name = dataSource->cameraRecordWindowCurrentSelectedCameraDeviceName(this);
        mPopBtnSelectCamera->setText(name.isEmpty() ? langText("Comm:None") : name);
    }
}

// Takes ownership of the menu by making it a child of the window, and replaces the earlier one.
void CameraRecordWindow::setCameraMenu(QMenu* menu)
{
    // deleteLater puts the deletion off until control is back in the event loop, so a menu still
    // handling a click is not destroyed under it.
    if (mCameraMenu && mCameraMenu != menu)
        mCameraMenu->deleteLater();
    mCameraMenu = menu;
    // setParent without the flags would clear the popup type and turn the menu into a plain child
    // widget inside the window.
    menu->setParent(this, menu->windowFlags());
    // The handler may hold the bare action pointer, because the connection ends when the action is
    // deleted.
    for (QAction* action : menu->actions())
        connect(action, &QAction::triggered, this, [this, action] {
            mPopBtnSelectCamera->setText(action->text());
            actionForChangeCameraDevice(action->text());
        });
    mPopBtnSelectCamera->setMenu(menu);
}

// Runs at each opening, so a language chosen since the last one shows. The pause button's text is
// more than a label: actionForPauseOrResume compares it with the same keys.
void CameraRecordWindow::changeLanguageText()
{
    setWindowTitle(langText("Comm:WebCamera"));
    mLabelSelectCamera->setText(langText("Comm:Device") + QLatin1Char(':'));
    mBtnPause->setText(langText("Button:Pause"));
    mBtnStart->setText(langText("Button:Start"));
    mBtnStop->setText(langText("Button:Stop"));
}

// Covers only the camera choice and Start; Pause and Stop follow the recording state alone.
void CameraRecordWindow::setRecordSettingControlsEnable(bool enable)
{
    mPopBtnSelectCamera->setEnabled(enable);
    mBtnStart->setEnabled(enable);
}

// Reads the source from the settings and not from the notification, so the same call serves the
// opening and a later change in the menu.
void CameraRecordWindow::changeAudioInputDevice()
{
    if (cameraDelegate)
        cameraDelegate->cameraRecordWindowDidChangeAudioInputDeviceName(this, AppSettings::getSelectedAudioDevice());
}

// Even on the main thread the closing is queued, so the window is still open when this returns.
void CameraRecordWindow::closeCameraWindow()
{
    QPointer<CameraRecordWindow> self(this);
    platform::MainQueue::async([self] {
        if (self)
            self->actionForCloseCameraRecordWindow();
    });
}

// --- Actions -----------------------------------------------------------------------

void CameraRecordWindow::actionForChangeCameraDevice(const QString& title)
{
    // "None" is recognised by its text in the current language, so a menu entry for it has to come
    // from the same key.
    mBtnStart->setEnabled(title != langText("Comm:None"));
    if (cameraDelegate)
        cameraDelegate->cameraRecordWindowDidChangeCameraDeviceName(this, title);
}

// Asks the delegate first, counts down if the settings say so, then tells it to start. The buttons
// are left alone here; the Recording notification switches them.
void CameraRecordWindow::actionForStartRecord()
{
    if (!cameraDelegate || !cameraDelegate->cameraRecordWindowWillStartRecord(this))
        return;
    if (AppSettings::isShowCountdownBeforeRecording()) {
        // The stop hot key or a scheduled task may close this window during
        // the count-down's modal run, and the main window then ends it there:
        // the count-down goes with it, and nothing is started.
        const QPointer<CameraRecordWindow> self(this);
        ShowUI::showCountDown(this, this);
        // The pointer is tested before m_closed, since a deleted window has no member left to
        // read.
        if (!self || self->m_closed)
            return;
    }
    // Tested again because the delegate may have been taken away while the count-down ran its
    // event loop.
    if (cameraDelegate)
        cameraDelegate->cameraRecordwindowShouldStartRecord(this);
}

// Start is enabled at once, ahead of any notification; a Processing state arriving afterwards
// turns it off until Stopped or MergeDone.
void CameraRecordWindow::actionForStopRecord()
{
    mBtnStart->setEnabled(true);
    if (cameraDelegate)
        cameraDelegate->cameraRecordWindowDidStopRecord(this);
}

// The button's caption decides between the two calls: notificationRecordingState sets it to Pause
// while recording and to Resume while paused. Any other text does nothing.
void CameraRecordWindow::actionForPauseOrResume()
{
    if (!cameraDelegate)
        return;
    const QString title = mBtnPause->text();
    if (title == langText("Button:Pause"))
        cameraDelegate->cameraRecordWindowActionForPauseRecord(this);
    else if (title == langText("Button:Resume"))
        cameraDelegate->cameraRecordWindowActionForResumeRecord(this);
}

void CameraRecordWindow::actionForCloseCameraRecordWindow()
{
    if (m_closing)
        return;
    // close() delivers closeEvent before it returns; the flag stops that event from starting a
    // second closing.
    m_closing = true;
    m_closed = true;
    hide();
    close();
    // Told last, with the window hidden and m_closed set. The delegate must not delete the window
    // directly in this call, because m_closing is written afterwards; deleteLater is fine.
    if (cameraDelegate)
        cameraDelegate->cameraRecordWindowDidClose(this);
    m_closing = false;
}

// A closing that begins at the title bar arrives here first and is sent through the same action,
// so the delegate is told once either way.
void CameraRecordWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!m_closing)
        actionForCloseCameraRecordWindow();
}

// --- Notifications ---------------------------------------------------------------------

void CameraRecordWindow::notificationRecordingState(RecordingState state, double duration)
{
    const QString title = langText("Comm:WebCamera");
    switch (state) {
    case RecordingState::Recording:
        setWindowTitle(title + QStringLiteral(" - %1 %2").arg(langText("Comm:Recording"),
                                                               ToolString::stringFromDuration(duration)));
        mPopBtnSelectCamera->setEnabled(false);
        mBtnStart->setEnabled(false);
        mBtnPause->setText(langText("Button:Pause"));
        mBtnPause->setEnabled(true);
        mBtnStop->setEnabled(true);
        break;
    // The camera choice, Start and Stop keep what Recording set, so a paused recording can still
    // be stopped.
    case RecordingState::Paused:
        setWindowTitle(title + QStringLiteral(" - %1").arg(langText("Comm:Paused")));
        mBtnPause->setText(langText("Button:Resume"));
        break;
    // Both states return the window to idle, with the plain title and only the camera choice and
    // Start usable.
    case RecordingState::Stopped:
    case RecordingState::MergeDone:
        setWindowTitle(title);
        mPopBtnSelectCamera->setEnabled(true);
        mBtnStart->setEnabled(true);
        mBtnPause->setEnabled(false);
        mBtnStop->setEnabled(false);
        break;
    // All three buttons are off while the file is finished, until Stopped or MergeDone arrives.
    case RecordingState::Processing:
        mBtnStart->setEnabled(false);
        mBtnPause->setEnabled(false);
        mBtnStop->setEnabled(false);
        break;
    default:
        break;
    }
}

// With a maximum of 20, a level of 0.5 gives 9 and a level of 1 gives 18, leaving a tenth of the
// scale free. A level of 1.2 computes to 21.6, which is over the maximum, and becomes 18.
float CameraRecordWindow::levelMeterValue(float level, double maximum)
{
    const double value = maximum * level * 0.9;
    return static_cast<float>(value > maximum ? maximum * 0.9 : value);
}

void CameraRecordWindow::notificationUpdateAudioLevel(const platform::Notification& notification)
{
    // A notification without a level empties the meter instead of leaving the last value standing.
    const QVariant level = notification.userInfo.value(kAudioInputLevelKey);
    mLevelIndicator->setValue(level.isValid() ? levelMeterValue(level.toFloat(), mLevelIndicator->maxValue()) : 0.0f);
}
