#pragma once
// The ready-to-record sheet: shown on the main window before a region,
// full-screen or webcam recording, it says whether the microphone will be
// recorded (and with which device, and whether the system sound is recorded
// with it) and lists the hot keys that pause or
// resume, stop, and show or hide the recording toolbar. OK (result 1) goes on
// and stores the "don't show again" box; Back (result 0, also Escape) drops
// the request and stores nothing. The setting is reset at every launch.
//
// Main thread only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class ZTShowRecordSettingsAlert : public QDialog {
public:
    explicit ZTShowRecordSettingsAlert(QWidget* parent = nullptr);

    // The gate before a recording: true at once when the sheet is switched
    // off, otherwise runs the sheet window-modal on `window` and answers
    // whether the user pressed OK.
    static bool runBeforeRecording(QWidget* window);

    void windowDidLoad();
    void changeLanguageText();
    void BtnSure();
    void BtnCancel();

    // "label  [ KEYS ]": the hot key as every window shows it ("alt p"
    // gives "Alt+P"; ToolHotKey::displayTextOfShortcut).
    static QString hotKeyLine(const QString& label, const QString& hotKey);

    QLabel* titleLabel() const { return mLabelTitle; }
    QLabel* micLabel() const { return mLabelMic; }
    QLabel* micStatus() const { return mTextMicStatus; }
    QLabel* hotkeyLabel() const { return mLabelHotkey; }
    QLabel* pauseOrResumeHotKey() const { return mTextPauseOrResumeHotKey; }
    QLabel* stopHotKey() const { return mTextStopHotKey; }
    QLabel* recordPanelHotKey() const { return mTextRecordPanelHotKey; }
    QCheckBox* doNotShowBox() const { return mCheckBtnDoNotShow; }
    QPushButton* okButton() const { return mBtnSure; }
    QPushButton* backButton() const { return mBtnBack; }

private:
    QLabel* mLabelTitle = nullptr;
    QLabel* mLabelMic = nullptr;
    QLabel* mTextMicStatus = nullptr;
    QLabel* mLabelHotkey = nullptr;
    QLabel* mTextPauseOrResumeHotKey = nullptr;
    QLabel* mTextStopHotKey = nullptr;
    QLabel* mTextRecordPanelHotKey = nullptr;
    QCheckBox* mCheckBtnDoNotShow = nullptr;
    QPushButton* mBtnSure = nullptr;
    QPushButton* mBtnBack = nullptr;
};
