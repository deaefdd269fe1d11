#pragma once
// The volume sheet: one slider (0 to 100) for the system-sound device, for
// the microphone, or for both, shown window-modal on the main window before a
// recording. Slider moves apply at once; Cancel gives back every volume the
// sheet changed (the virtual device's too), OK keeps them. The number beside
// a slider is the rounded percentage.
//
// Main thread only.

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

class ZTVolumeWIndowController : public QDialog {
public:
    // type: the audio source code (1 system sound, 2 microphone, 3 both, 0 none).
    ZTVolumeWIndowController(qint64 type, const QString& systemAudioDeviceName, const QString& micAudioDeviceName,
                             QWidget* parent = nullptr);

    // Sets the texts and lays the sheet out for its type.
    void windowDidLoad();
    void initUI();
    void layoutWithSystemSound();
    void layoutWithMicrophone();
    void layoutWithBoth();

    void actionFoVolumeChange(QSlider* sender);
    void actionForCancel() { closeWithReturnCode(0); }
    void actionForSure() { closeWithReturnCode(1); }
    // 0 gives the volumes back; any code closes the sheet with that result.
    void closeWithReturnCode(int code);

    qint64 type() const { return mType; }
    QSlider* systemSlider() const { return mSystemSlider; }
    QSlider* micSlider() const { return mMicSlider; }
    QLabel* systemVolumeLabel() const { return mLabelSysVolume; }
    QLabel* micVolumeLabel() const { return mLabelMicVolume; }
    QGroupBox* systemBox() const { return mSystemBox; }
    QGroupBox* micBox() const { return mMicBox; }
    QPushButton* cancelButton() const { return mBtnCancel; }
    QPushButton* okButton() const { return mBtnSure; }

    // Escape and the window's close button count as Cancel.
    void reject() override;

private:
    static QString percentText(int sliderValue);
    void fillSystemGroup();
    void fillMicGroup();

    QLabel* mLabelSysVolume = nullptr;
    QLabel* mLabelMicVolume = nullptr;
    QGroupBox* mSystemBox = nullptr;
    QSlider* mSystemSlider = nullptr;
    QGroupBox* mMicBox = nullptr;
    QSlider* mMicSlider = nullptr;
    QPushButton* mBtnCancel = nullptr;
    QPushButton* mBtnSure = nullptr;

    QString mSystemDeviceName;
    QString mMicDeviceName;
    float mSysVolumeValue = 0.0f;
    float mMicVolumeValue = 0.0f;
    qint64 mType = 0;

    // What the sheet changed, so that Cancel gives back exactly that.
    bool m_systemChanged = false;
    bool m_micChanged = false;
    bool m_virtualChanged = false;
    float m_virtualVolumeValue = 0.0f;
    bool m_closing = false;
};
