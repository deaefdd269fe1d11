/*
 * Runs the program from the single-instance check to the release of the audio devices at exit.
 * launch() creates the window and then calls applicationDidFinishLaunching(), which loads the
 * settings before the steps that read them and registers the device observers. The search for the
 * audio driver waits on the global queue and returns to the main queue for its alert. Two flags
 * tie the parts together: m_terminating holds back queued driver and default-device alerts once
 * the exit has begun, and m_settingUpDriver keeps device changes during an installation from being
 * reported.
 */
#include "app/AppDelegate.h"

#include "app/CountDownWindowController.h"
#include "app/ShellAlerts.h"
#include "app/ShellText.h"
#include "app/about/UpdatesWindowController.h"
#include "platform/BundleInfo.h"
#include "platform/DispatchQueue.h"
#include "platform/Displays.h"
#include "platform/SystemLog.h"
#include "platform/TerminationSignals.h"
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/OwnAudioDevices.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Relaunch.h"
#include "shared/ToolScreen.h"
#include "shared/ToolSystem.h"
#include "shared/UserDefaultHelpers.h"
#include "shared/ZTCustomVersionManager.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

// Counts the failed attempts of checkAudioKext(); launch sets it back to 0 before the check is
// scheduled.
std::atomic<qint64> AppDelegate::s_checkAudioKextCount{0};

namespace {

// The stored key itself, spelling included: with any other spelling, values saved by earlier runs
// would not be found.
const QString kOldAggregateSubDeviceUIDsKey = QStringLiteral("OldAggregateSubDeivceUIDs");
constexpr int kToolTipDelayMs = 10;

// The device names that mean "one of ours" as a default device.
bool isOwnDeviceName(const QString& name)
{
    return name == OwnAudioDevices::virtualDeviceName() || name == QLatin1String("System Sound")
           || name == OwnAudioDevices::aggregateDeviceName();
}

// Answers the tooltip delay itself and leaves every other hint to the style it wraps.
class ReelwrightStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kToolTipDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void installApplicationStyle()
{
    // Ownership passes on twice: the proxy owns the Fusion style, and the application owns the
    // proxy.
    QApplication::setStyle(new ReelwrightStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The callbacks capture this, so they go first, while the window and the other members still
    // exist.
    m_observers.clear();
}

bool AppDelegate::launch()
{
    // Asked before anything is created: on false there is no window and no listener, and the
    // caller has nothing to run.
    if (m_instance.notifyRunningInstance()) {
        platform::systemLog(QStringLiteral("Reelwright is already running; its window was brought to the front."));
        return false;
    }
    // Otherwise closing the last window would quit by itself, without waiting for
    // finishRecordingThen().
    QApplication::setQuitOnLastWindowClosed(false);
    CountDownWindowController::registerWithShowUI();
    m_window = std::make_unique<MainWindow>();
    // Starts once the window exists. During an exit the request is ignored, so that a window on
    // its way out does not come back.
    m_instance.listen([this] {
        if (m_window && !m_terminating) {
            m_window->showAndActivate();
            CommLog::I(QStringLiteral("a later launch brought the window to the front"));
        }
    });
    // With a window, a signal takes the same way out as closeWindowForTerminateApp(); without one
    // there is nothing to wind down and the event loop simply ends.
    platform::TerminationSignals::install([this](int signalNumber) {
        CommLog::I(QStringLiteral("signal %1: quitting in order").arg(signalNumber));
        if (m_window)
            m_window->actionForExitAPP();
        else
            QApplication::quit();
    });
    applicationDidFinishLaunching();
    return true;
}

// --- Launch ---------------------------------------------------------------------------------

CommAppInfo AppDelegate::getCommAppInfo()
{
    // The product texts depend on the language and the channel, so both must be set before this
    // call, and the result has to be fetched again when they change.
    const CommProductInfo product = CommProductInfo::getInfoWithProductID(
        AppSettings::appID(), AppSettings::ClientLanguage(), AppSettings::getChannelProviderID());
    CommAppInfo info;
    info.appID = AppSettings::appID();
    info.appName = product.identify;
    info.appLocalizedName = product.localizedName;
    info.appVersion = AppSettings::AppVersion();
    info.appType = AppSettings::getChannelProviderID();
    info.appLang = AppSettings::ClientLanguage();
    info.urlHome = product.urlHome;
    info.urlSupport = product.urlSupport;
    info.urlFAQ = product.urlFAQ;
    info.urlForum = product.urlForum;
    info.urlProduct = product.urlProduct;
    info.appImage = AppSettings::AppLogo();
    return info;
}

void AppDelegate::applicationDidFinishLaunching()
{
    ToolSystem::setSystemDefaultTooltipsShowTimeInterval(kToolTipDelayMs);
    // applicationShouldTerminate() reads this flag: while it is false, the exit also disposes of
    // the shared utilities.
    bIsNeedLaunch = false;
    AppSettings::initialize();
    Lang::initialize();
    ZTAudioKextKit::init();
    // Must come before getCommAppInfo() below, which reads the channel for the product lookup and
    // for appType.
    AppSettings::setChannelProviderID(AppSettings::appVersionTypeString());
    ZTCommonUtils::initWithCommAppInfo(getCommAppInfo(), m_window.get());
    CommLog::I(QStringLiteral("App type :%1").arg(AppSettings::getChannelProviderID()));
    platform::systemLog(QStringLiteral("App type :%1").arg(AppSettings::getChannelProviderID()));
    const QString customVersion = platform::BundleInfo::pathForResource(QStringLiteral("CustomVersion"),
                                                                        QStringLiteral("xml"));
    // The custom version file is optional; without it the step is skipped.
    if (!customVersion.isEmpty())
        ZTCustomVersionManager::loadWithCustomVersionConfigureFile(customVersion);
    m_window->setMainMenuAppName(AppSettings::AppName());
    // The ready-to-record sheet shows again on the first recording of every launch.
    AppSettings::setBoolDoNotShowRecordSettings(false);
    UpdatesWindowController::startSilentCheck(m_window.get());
    ToolSystem::setAllowKeepSystemWakeEnable(true);
    AppSettings::setMainWindow(m_window.get());
    // Set before the window's own applicationDidFinishLaunching(), so the window already has its
    // delegate when that runs.
    m_window->setMainDelegate(this);
    // Becomes null when the delegate is destroyed, so blocks and timers that run late do nothing.
    QPointer<AppDelegate> self(this);
    platform::GlobalQueue::async([self] {
        if (self)
            self->checkForAutoLaunchSetting();
    });
    m_window->applicationDidFinishLaunching();
    AudioKextManager::addSystemAudioDeviceChangeListener();
    m_observers.emplace_back(QString::fromLatin1(SystemAudioDefaultInputDeviceDidChanged),
                             [this](const platform::Notification& n) { audioDeviceDefaultInputDidChange(n); });
    m_observers.emplace_back(QString::fromLatin1(SystemAudioDefaultOutputDeviceDidChanged),
                             [this](const platform::Notification& n) { audioDeviceDefaultOutputDidChange(n); });
    // needUpdateAppInfo() changes the window's texts, so it is queued for the main thread wherever
    // the notification was posted.
    m_observers.emplace_back(QStringLiteral("notification.appInfo.update"), [self](const platform::Notification&) {
        platform::MainQueue::async([self] {
            if (self)
                self->needUpdateAppInfo();
        });
    });
    LogScreens();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    s_checkAudioKextCount.store(0);
    // The timer only starts the check. The check itself can sleep for seconds and therefore runs
    // on the global queue, where it does not freeze the window.
    QTimer::singleShot(1000, this, [self] {
        platform::GlobalQueue::async([self] {
            if (self)
                self->checkAudioKext();
        });
    });
}

void AppDelegate::checkForAutoLaunchSetting()
{
    // With the setting off, nothing is touched, not even an existing registration. With it on, the
    // old entry is removed first, so the registration is written anew at each launch.
    if (!AppSettings::getAutoLaunch())
        return;
    AppSettings::unregisterAppLaunchWhenComputerPowerOn();
    AppSettings::registerAppLaunchWhenComputerPowerOn();
}

void AppDelegate::LogScreens()
{
    platform::GlobalQueue::async([] {
        auto line = [](const QString& text) {
            CommLog::I(text);
            platform::systemLog(text);
        };
        line(QStringLiteral("============Screen Info============"));
        // Displays for which no information is found are left out of the log.
        for (const platform::DisplayDescription& display : platform::Displays::activeDisplays())
            if (const auto info = ToolScreen::getScreenInfoWithScreen(&display))
                line(info->description());
        line(QStringLiteral("==================================="));
    });
}

// --- The virtual audio device -------------------------------------------------------------------

void AppDelegate::checkAudioKext()
{
    // Must not run on the main thread, because it sleeps between attempts. It ends either with the
    // device activated or with the alert queued.
    for (;;) {
        if (AudioKextManager::activateSVAD()) {
            CommLog::I(QStringLiteral("Check sound kext counts :%1").arg(s_checkAudioKextCount.load()));
            // A default device of ours left over from an earlier run (a crash) goes back to a real one.
            AudioKextManager::resetDefaultAudioDevice();
            return;
        }
        // fetch_add() returns the count before this failure. The values 0, 1 and 2 each lead to a
        // one-second sleep and another try; 3 gives up. That makes four attempts within about
        // three seconds, and a success at the third attempt logs a count of 2.
        const qint64 taken = s_checkAudioKextCount.fetch_add(1);
        if (taken < 3) {
            QThread::sleep(1);
            continue;
        }
        CommLog::I(QStringLiteral("Virtual sound card was not found in the system"));
        QPointer<AppDelegate> self(this);
        platform::MainQueue::async([self] {
            // Tested when the block runs, not when it is queued, since the exit may have begun in
            // between.
            if (self && !self->m_terminating)
                self->showDriverMissingAlert();
        });
        return;
    }
}

void AppDelegate::showDriverMissingAlert()
{
    ShellAlerts::ask(m_window.get(), langText("Record:VirtualSoundNotInstalledHeading"),
                     langText("Record:VirtualSoundNotInstalled"),
                     {langText("Button:Yes"), langText("Button:No")}, ShellAlerts::Style::Warning, [this](int code) {
                         // Only Yes installs; any other answer leaves the system as it is until
                         // the check at the next launch.
                         if (code == ShellAlerts::kFirstButtonReturn)
                             installDriver();
                     });
}

void AppDelegate::installDriver()
{
    // Raised before the installation, because the steps below can change the default devices and
    // the observers would report that to the user. Each path out must lower it again: the failures
    // do so here, the success in the answer to the relaunch alert.
    m_settingUpDriver.store(true);
    AudioKextManager::installAudioKext();
    QPointer<AppDelegate> self(this);
    // Runs a member function half a second later, from the event loop. The timer is not bound to
    // the delegate, hence the test of self.
    auto later = [self](void (AppDelegate::*step)()) {
        QTimer::singleShot(500, [self, step] {
            if (self)
                (self.data()->*step)();
        });
    };
    if (!AudioKextManager::activateSVAD()) {
        CommLog::I(QStringLiteral("Install audio kext error."));
        m_settingUpDriver.store(false);
        later(&AppDelegate::showInstallFailedAlert);
        return;
    }
    CommLog::I(QStringLiteral("Install audio kext success."));
    AudioKextManager::setSVAD();
    const auto created = AudioKextManager::createAggregateDevice();
    if (!created) {
        m_settingUpDriver.store(false);
        return;
    }
    // Kept as the record that checkAggregateDevice() compares with the devices present later.
    ZTUserDefaultSetValue_Object(QVariant(*created), kOldAggregateSubDeviceUIDsKey);
    // The flag stays up on this path until the user has answered.
    later(&AppDelegate::showDriverInstalledAlert);
}

void AppDelegate::showInstallFailedAlert()
{
    ShellAlerts::ask(m_window.get(), langText("Record:VirtualSoundInstalledFailed"),
                     langText("Record:VirtualSoundInstalledFailedDetail"), {langText("Button:OK")},
                     ShellAlerts::Style::Warning);
}

void AppDelegate::showDriverInstalledAlert()
{
    showRelaunchAlert(langText("Record:VirtualSoundInstalledSuccess"), langText("Comm:NeedRelaunch"));
}

void AppDelegate::showRelaunchAlert(const QString& heading, const QString& informativeText)
{
    // News that is no problem (the device is there): the information icon.
    ShellAlerts::ask(m_window.get(), heading, informativeText,
                     {langText("Button:Yes"), langText("Button:No")}, ShellAlerts::Style::Informational, [this](int code) {
                         // Lowered for either answer: after No the program runs on and has to
                         // report device changes again.
                         m_settingUpDriver.store(false);
                         if (code == ShellAlerts::kFirstButtonReturn)
                             relaunch();
                     });
}

void AppDelegate::relaunch()
{
    // Makes applicationShouldTerminate() skip the disposal of the shared utilities.
    bIsNeedLaunch = true;
    // From here applicationTerminateRequested() returns at once, and queued driver and
    // default-device alerts are dropped.
    m_terminating = true;
    m_window->hide();
    // The new instance must not find this one still listening.
    m_instance.close();
    Relaunch::relaunchAfterDelay(1.0f);
}

bool AppDelegate::MainWindowNeedCheckAggregateDevice(MainWindow*)
{
    return checkAggregateDevice();
}

// Returns true only when the aggregate device had to be made again and that failed, after queuing
// or showing the alert. An unchanged device and one made again both give false.
bool AppDelegate::checkAggregateDevice()
{
    std::optional<QVariantMap> stored;
    const QVariant value = ZTUserDefaultGetObjectValue(kOldAggregateSubDeviceUIDsKey);
    // A missing value or one of another type leaves stored empty, which differs from a stored map
    // without entries.
    if (value.typeId() == QMetaType::QVariantMap)
        stored = value.toMap();
    if (!AudioKextManager::isAggregateDeviceChanged(stored))
        return false;
    // The sound server unloads and loads devices while it runs: the device is
    // made again for the microphone of now, with no restart.
    AudioKextManager::destroyAggregateDevice();
    if (const auto created = AudioKextManager::createAggregateDevice()) {
        // The new record replaces the old one; otherwise the next check would compare against the
        // previous microphone and make the device again.
        ZTUserDefaultSetValue_Object(QVariant(*created), kOldAggregateSubDeviceUIDsKey);
        CommLog::I(QStringLiteral("The aggregate device was made again for the microphone %1.")
                       .arg(AudioKextManager::getDefaultAudioInputName()));
        return false;
    }
    CommLog::E(QStringLiteral("The aggregate device could not be made for the microphone %1.")
                   .arg(AudioKextManager::getDefaultAudioInputName()));
    ShellAlerts::ask(m_window.get(), langText("Record:AudioDevicesNotSetUpHeading"), langText("Record:AudioDevicesNotSetUp"),
                     {langText("Button:OK")}, ShellAlerts::Style::Warning);
    return true;
}

// --- Default devices ----------------------------------------------------------------------------------

void AppDelegate::audioDeviceDefaultInputDidChange(const platform::Notification& notification)
{
    const QString name = notification.object.toMap().value(QStringLiteral("AudioDevice_name")).toString();
    // Stays quiet for devices that are not ours, while the driver is being set up, and during a
    // recording. A notification without a name gives an empty string.
    if (!isOwnDeviceName(name) || m_settingUpDriver.load() || !m_window || m_window->isRecording())
        return;
    showDefaultDeviceDidChangeAlert("Comm:DefaultAudioInputDeviceUnavailableHeading",
                                    "Comm:DefaultAudioInputDeviceUnavailable");
}

void AppDelegate::audioDeviceDefaultOutputDidChange(const platform::Notification& notification)
{
    const QString name = notification.object.toMap().value(QStringLiteral("AudioDevice_name")).toString();
    // Unlike for the input, the preparation before a recording also counts as a reason to stay
    // quiet.
    if (!isOwnDeviceName(name) || m_settingUpDriver.load() || !m_window || m_window->isRecording()
        || m_window->isPrepareStartRecording())
        return;
    showDefaultDeviceDidChangeAlert("Comm:DefaultAudioOutputDeviceUnavailableHeading",
                                    "Comm:DefaultAudioOutputDeviceUnavailable");
}

void AppDelegate::showDefaultDeviceDidChangeAlert(const char* headingKey, const char* messageKey)
{
    // The texts are looked up now and captured by value, so the block does not depend on the key
    // pointers.
    const QString heading = langText(headingKey);
    const QString message = langText(messageKey);
    QPointer<AppDelegate> self(this);
    platform::MainQueue::async([self, heading, message] {
        // The exit may have begun since the block was queued.
        if (!self || self->m_terminating)
            return;
        ShellAlerts::ask(self->m_window.get(), heading, message,
                         {langText("Button:OK"), langText("Button:Cancel")}, ShellAlerts::Style::Informational,
                         [self](int code) {
                             if (code != ShellAlerts::kFirstButtonReturn)
                                 return;
                             // The delegate and the window are tested once more, since either may
                             // be gone after the quarter second.
                             QTimer::singleShot(250, [self] {
                                 if (self && self->m_window)
                                     self->m_window->openPreferencesWindowAndShowRecordInterface();
                             });
                         });
    });
}

void AppDelegate::needUpdateAppInfo()
{
    // The new information is stored before the window renews its texts, so that anything reading
    // it then gets the current language.
    ZTCommonUtils::setAppInfo(getCommAppInfo());
    if (m_window)
        m_window->changeLanguageText();
}

// --- The end ---------------------------------------------------------------------------------------------

void AppDelegate::closeWindowForTerminateApp()
{
    if (m_window)
        m_window->actionForExitAPP();
}

void AppDelegate::applicationTerminateRequested()
{
    // A second request while the first still waits for the recording is ignored, so the recording
    // is finished only once.
    if (m_terminating)
        return;
    m_terminating = true;
    // Quitting is left to the callback, so that the event loop keeps running until the recording
    // is finished. The window must exist here, which holds once launch() has returned true.
    m_window->finishRecordingThen([] { QApplication::quit(); });
}

void AppDelegate::applicationShouldTerminate()
{
    // Closed first, so that a new launch during the remaining steps does not reach an instance
    // that is ending.
    m_instance.close();
    // An update feed that does not answer must not keep the program waiting.
    CommUpdate::cancelChecks();
    AudioKextManager::removeSystemAudioDeviceChangeListener();
    // The change listener is removed before this, so device changes caused here no longer come
    // back as notifications.
    AudioKextManager::unsetSVAD();
    // Skipped when relaunch() has set the flag.
    if (!bIsNeedLaunch)
        ZTCommonUtils::dispose();
}
