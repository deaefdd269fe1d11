#pragma once
// The preferences sheet: start at login, the recording options, the
// interface language, frame rate, quality and record format, the default
// system-sound output and microphone, and the four hot keys, in three tabs
// (general, recording, hot keys). It also opens the click-effect settings
// and the desktop's sound settings.
//
// Language and quality take effect while the sheet is open; everything else
// is stored when the user presses OK, and Cancel puts language and quality
// back. The sheet is made once and kept: at a later opening its controls
// show what they showed when it last closed, but for the two device pop-ups,
// which show the devices of that moment. OK applies a device only when the
// user chose it at this opening, so that changes made outside meanwhile and
// a recording's routing through our virtual device are never undone.
//
//   MainPrefrencesWindowController.cpp          the controls, filling, texts and layout, tabs
//   MainPrefrencesWindowControllerSettings.cpp  OK and Cancel, devices, hot keys, the click effects
//
// Main thread only, but for the login-item refresh after OK, which runs on a
// background queue.

#include "shared/LanguageChangeListener.h"
#include "shared/controls/ZTShortcutRecorderControl.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>

class PopUpButton;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

class MainPrefrencesWindowController : public QDialog,
                                       public LanguageChangeListener,
                                       public ZTRecordShortcutDelegate {
    Q_OBJECT
public:
    // The main window's quality handler: it passes a quality title to the
    // recording coordinator.
    using QualityChangedHandler = std::function<void(const QString& qualityTitle)>;

    // The sheet's return codes: OK, Cancel, and the interim close while the
    // click-effect sheet is shown (which the main window ignores).
    static constexpr int kReturnCancel = 0;
    static constexpr int kReturnOK = 1;
    static constexpr int kReturnNone = -1000;

    // Window heights per tab.
    static constexpr int kHeightGeneral = 378;
    static constexpr int kHeightRecording = 338;
    static constexpr int kHeightHotKey = 337;
    static constexpr int kWidth = 560;

    // initWithWindowNibName: the sheet's window, on the main window, not yet filled.
    MainPrefrencesWindowController(QWidget* mainWindow, QualityChangedHandler videoQualityIsChanged);
    ~MainPrefrencesWindowController() override;

    int openAndShowIndex() const { return m_openAndShowIndex; }
    void setOpenAndShowIndex(int index) { m_openAndShowIndex = index; }

    // Begins the sheet on the main window: the first time it also fills it
    // (windowDidLoad); each time, 0.5 s later, the tab asked for is selected.
    // The sheet's end reaches the finished() signal with its code.
    void beginSheet();
    bool isWindowLoaded() const { return m_windowLoaded; }

    // Fills the sheet from the settings (run at the first opening).
    void windowDidLoad();
    // Sets every text in the current language and lays the controls out.
    void changeLanguageText() override;

    // OK and Cancel.
    void actionForSaveSettings();
    void actionForCancelSettings();
    void closeWindowForReturnCode(int code);
    // The main window's end handler sends this: YES saves, NO restores.
    void switchChangeSettings(bool save);

    void actionForChangeLanguage();
    void actionForQualityChanged();
    // The Low rule: Low quality records at 15 frames per second.
    void checkQualityName();
    void actionForChangeMouseCaptureState();
    void actionForOpenSystemPreferencesSound();
    void actionForOpenMouseSettingWindow();
    // The click-effect sheet's end handler: shows the preferences again.
    void didSelectMouseHotSpotFromMousePanel(int returnCode);

    // The device menus (new menus, owned by the caller).
    QMenu* getSystemSoundDeviceMenu();
    QMenu* getMicrophoneDeviceMenu();
    void actionForChangeAudioOutputDevice(QAction* item);
    void actionForChangeAudioInputDevice(QAction* item);

    void delayChangeTabView();
    // Resizes the window for the tab about to show.
    void tabViewWillSelectTabViewItem(int index);

    // The devices shown as chosen; applied on OK when picked at this opening.
    QString lastSelectedAudioInputName() const { return mLastSelectedAudioInputName; }
    QString lastSelectedAudioOutputName() const { return mLastSelectedAudioOutputName; }

    // Shortcut recorder reports.
    void shortcutRecordDidDone(ZTShortcutRecorderControl* control, const QString& keyValue,
                               quint64 modifierFlagsValue) override;
    void shortcutRecordDidCancel(ZTShortcutRecorderControl* control) override;
    void shortcutRecordClear(ZTShortcutRecorderControl* control) override;

    // Escape and the window's close button are Cancel.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildGeneralTab(QWidget* page);
    void buildRecordingTab(QWidget* page);
    void buildHotKeyTab(QWidget* page);
    void layoutControls();
    void layoutRecordingTab();
    void placeButtons();
    // Reads the device lists and the default devices of this moment into the
    // pop-ups; nothing counts as chosen until the user picks an item.
    void showCurrentDevices();
    // OK: the devices the user picked at this opening become the defaults.
    void applyChosenDevices();
    QMenu* deviceMenu(const QStringList& names, const QString& currentDefault, bool output);
    void showStoredHotKeys();
    int recorderIndex(const ZTShortcutRecorderControl* control) const;
    QString hotKeyTextOf(const ZTShortcutRecorderControl* control) const;
    // After a language switch: relabels unless the main window already did.
    void relabelIfLanguageChanged();
    void saveLoginItem(bool autoStart);

    QWidget* m_mainWindow;
    QualityChangedHandler m_videoQualityIsChanged;
    bool m_windowLoaded = false;
    int m_openAndShowIndex = 0;
    QString m_labelledLanguage; // the language the texts were last set in

    // The controls, named as their fields; each has its field's name as its
    // object name, which is how tests and the window gallery find them.
    QTabWidget* mPreferenceTabView = nullptr;
    QWidget* mTabViewItemGeneral = nullptr;
    QWidget* mTabViewItemRecording = nullptr;
    QWidget* mTabViewItemHotKey = nullptr;

    QCheckBox* mBtnAutoStart = nullptr;
    QCheckBox* mBtnCheckAudioGenerateFileName = nullptr;
    QCheckBox* mBtnCheckMinimizeMainWindowBeforeRecording = nullptr;
    QCheckBox* mBtnCheckShowCountdownBeforeRecording = nullptr;
    QCheckBox* mBtnCheckBeepOnStartOrStopRecord = nullptr;
    QCheckBox* mBtnCheckShowRecordingBoundary = nullptr;
    QCheckBox* mBtnCheckShowRecordPanel = nullptr;
    QCheckBox* mBtnCheckCaptureMouseCursor = nullptr;
    QPushButton* mBtnShowMouseCursorSettings = nullptr;
    QLabel* mLabelLanguage = nullptr;
    PopUpButton* mPopBtnLanguage = nullptr;

    QGroupBox* mBoxVideo = nullptr;
    QLabel* mLabelFPS = nullptr;
    PopUpButton* mPopBtnFPS = nullptr;
    QLabel* mLabelQuality = nullptr;
    PopUpButton* mPopBtnQuality = nullptr;
    QLabel* mLabelCodec = nullptr;
    PopUpButton* mPopBtnCodec = nullptr;
    QGroupBox* mBoxAudio = nullptr;
    QLabel* mLabelSystemSound = nullptr;
    PopUpButton* mPopSystemSound = nullptr;
    QLabel* mLabelMicrophone = nullptr;
    PopUpButton* mPopMicrophone = nullptr;
    QPushButton* mBtnOpenSystemSoundSettings = nullptr;

    QLabel* mLabelHotkeyHelp = nullptr;
    QLabel* mLabelStartRecording = nullptr;
    ZTShortcutRecorderControl* mHotkeyCtrlStart = nullptr;
    QLabel* mLabelStopRecording = nullptr;
    ZTShortcutRecorderControl* mHotkeyCtrlStop = nullptr;
    QLabel* mLabelPauseOrResume = nullptr;
    ZTShortcutRecorderControl* mHotkeyCtrlPause = nullptr;
    QLabel* mLabelShowRecordPanel = nullptr;
    ZTShortcutRecorderControl* mHotkeyCtrlShowRecordPanel = nullptr;

    QPushButton* mBtnOK = nullptr;
    QPushButton* mBtnCancel = nullptr;

    QString mLastClientLang;
    QString mLastQualityName;
    QString mLastSelectedAudioInputName;
    QString mLastSelectedAudioOutputName;
    // The user picked the device at this opening of the sheet.
    bool m_audioInputChosen = false;
    bool m_audioOutputChosen = false;

    // The four recorders in saving order, their settings keys and what each
    // showed last before the user recorded into it (given back when a
    // recorded hot key is refused).
    struct ShownHotKey {
        QString keyValue;
        quint64 modifierFlags = 0;
    };
    std::array<ZTShortcutRecorderControl*, 4> m_recorders{};
    std::array<ShownHotKey, 4> m_shownHotKeys{};
};
