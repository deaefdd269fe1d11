#pragma once
// The menu-bar item: a tray icon with the recording commands (start, pause,
// resume, stop, show toolbar, options, open the main window, quit), shown
// and enabled by the recording state the coordinator posts, and the four
// system-wide hot keys. The icon blinks while recording or paused; the
// elapsed time (or the paused text) is the icon's tool tip. Every command
// goes to the delegate, the main window, which decides what to do.
//
// Main thread only; "UpdateRecordingState" may arrive on any thread and is
// handed to the main queue.

#include "platform/NotificationCenter.h"
#include "shared/RecordingState.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class RecorderStatusBar;

class RecorderStatusBarDelegate {
public:
    virtual ~RecorderStatusBarDelegate() = default;
    virtual void statusBarActionForStartRecord(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForPauseRecord(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForResumeRecord(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForStopRecord(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForOpenPreferences(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForOpenMainWindow(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForExitApp(RecorderStatusBar* bar) = 0;
    virtual void statusBarActionForShowToolbar(RecorderStatusBar* bar) = 0;
    virtual bool statusBarIsCurrentRecordingTypeIsCamera(RecorderStatusBar* bar) = 0;
    virtual RecordingState statusbarGetCurrentRecorderState(RecorderStatusBar* bar) = 0;
    virtual bool statusBarCurrentRecordPanelIsShow(RecorderStatusBar* bar) = 0;
};

inline constexpr const char* kAppShouldQuitNotification = "AppShouldQuit";
inline constexpr const char* kHotKeyValueIsChangedNotification = "HotKeyValueIsChanged";

class RecorderStatusBar : public QObject {
public:
    RecorderStatusBar();
    ~RecorderStatusBar() override;

    void setDelegate(RecorderStatusBarDelegate* delegate) { m_delegate = delegate; }
    RecorderStatusBarDelegate* delegate() const { return m_delegate; }

    void changeLanguageText();

    // The commands of the menu and the hot keys.
    void actionForStartRecord();
    void actionForPauseRecord();
    void actionForResumeRecord();
    void actionForStopRecord();
    void actionForShowRecodPanel();
    void actionForOpenPreferences();
    void actionForOpenMainWindow();
    void actionForQuit();

    // The state table, on the main thread.
    void applyRecordingState(RecordingState state, double duration);
    // (Re-)binds the hot keys from the settings.
    void notificationHotKeyValueIsChanged();
    // Removes the icon from the tray.
    void notificationAppShouldQuit();

    // What the item shows now.
    QString imageName() const { return m_imageName; }
    QString title() const { return m_title; }
    // The width the item's view would have (30 idle, 90 recording, paused text + 35).
    int viewWidth() const { return m_viewWidth; }
    bool isBlinking() const { return m_blinkTimer.isActive(); }
    QMenu* menu() const { return mStatusBarMenu; }
    QAction* startItem() const { return mMenuItemStart; }
    QAction* pauseItem() const { return mMenuItemPause; }
    QAction* resumeItem() const { return mMenuItemResume; }
    QAction* stopItem() const { return mMenuItemStop; }
    QAction* recordPanelItem() const { return mMenuItemRecordPanel; }
    QAction* preferencesItem() const { return mMenuItemPreferences; }
    QSystemTrayIcon* trayIcon() const { return mStatusBarItem; }

private:
    QAction* addItem(const QString& image, void (RecorderStatusBar::*action)());
    void setView(int width, const QString& image);
    void startBlinking(const QString& image);
    void refreshIcon();
    void rebindPauseOrResumeHotKey();
    static void setMenuItem(QAction* item, bool enable);

    RecorderStatusBarDelegate* m_delegate = nullptr;
    QSystemTrayIcon* mStatusBarItem = nullptr;
    QMenu* mStatusBarMenu = nullptr;
    QAction* mMenuItemStart = nullptr;
    QAction* mMenuItemPause = nullptr;
    QAction* mMenuItemResume = nullptr;
    QAction* mMenuItemStop = nullptr;
    QAction* mMenuItemRecordPanel = nullptr;
    QAction* mMenuItemPreferences = nullptr;
    QAction* mMenuItemOpenMainWind = nullptr;
    QAction* mMenuItemQuit = nullptr;
    RecordingState mLastRecorderState = RecordingState::Idle;

    QString m_imageName = QStringLiteral("macLogo");
    QString m_blinkImage;
    QString m_title;
    int m_viewWidth = 30;
    QTimer m_blinkTimer;
    std::vector<platform::ScopedObserver> m_observers;
};
