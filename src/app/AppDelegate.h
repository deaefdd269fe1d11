#pragma once
// The start and the end of the program: the launch in its order (settings,
// texts, audio kit, common framework, edition file, keep-awake, login item,
// main window, device listeners), one running instance, the check for the
// virtual audio device one second after launch with the offer to install it
// and relaunch, the aggregate device made again while running when it no
// longer fits the microphone (before a recording with both sound sources),
// the warnings when a default device became one of ours while
// nothing records, and the orderly quit (also on SIGTERM, SIGINT, SIGHUP):
// a running recording is stopped and finished, the default output given back.
//
// Main thread only; the driver check runs on a background queue and hands
// its alerts to the main queue, the device-change handlers likewise.

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "platform/NotificationCenter.h"
#include "shared/ZTCommonUtils.h"

#include <atomic>
#include <memory>
#include <vector>

class AppDelegate : public QObject, public MainWindowDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    // Runs the launch. False when another instance runs: it was asked to
    // show its main window and this one should end.
    bool launch();
    void applicationDidFinishLaunching();
    // The clean-up once the event loop has ended.
    void applicationShouldTerminate();

    MainWindow* window() const { return m_window.get(); }
    bool isNeedLaunch() const { return bIsNeedLaunch; }

    // MainWindowDelegate.
    bool MainWindowNeedCheckAggregateDevice(MainWindow* window) override;
    void closeWindowForTerminateApp() override;
    void applicationTerminateRequested() override;

    static CommAppInfo getCommAppInfo();
    // The driver check on the calling (background) thread: up to four tries,
    // one second apart.
    void checkAudioKext();
    // Makes the aggregate device again when it is missing or was made for
    // another microphone; true (the start is refused, and the user told why)
    // only when it cannot be made.
    bool checkAggregateDevice();
    void checkForAutoLaunchSetting();

    // The default-device handlers (any thread).
    void audioDeviceDefaultInputDidChange(const platform::Notification& notification);
    void audioDeviceDefaultOutputDidChange(const platform::Notification& notification);
    void needUpdateAppInfo();

    // How many checks found no virtual device.
    static qint64 checkAudioKextCount() { return s_checkAudioKextCount.load(); }

private:
    void showDriverMissingAlert();
    void installDriver();
    void showDriverInstalledAlert();
    void showInstallFailedAlert();
    void showRelaunchAlert(const QString& heading, const QString& informativeText);
    void relaunch();
    void showDefaultDeviceDidChangeAlert(const char* headingKey, const char* messageKey);
    void LogScreens();

    static std::atomic<qint64> s_checkAudioKextCount;

    bool bIsNeedLaunch = false;
    bool m_terminating = false;
    // The installation itself makes the virtual device the default output;
    // that is no change to warn about.
    std::atomic<bool> m_settingUpDriver{false};
    std::unique_ptr<MainWindow> m_window;
    SingleInstance m_instance;
    std::vector<platform::ScopedObserver> m_observers;
};

// The program's style (tool tips shown at once) for every window.
void installApplicationStyle();
