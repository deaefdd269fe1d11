#pragma once
// The output format sheet: three tabs (Video, Audio, Device) over a list of
// the catalogue's formats of that kind, the chosen format's presets, and an
// editor for the preset's codecs, frame size, bit rates, frame rate, channels
// and sample rate. OK stores the chosen format's name and the (edited)
// preset as the converter's last choice; Cancel stores nothing. Save writes
// the edit into the sheet's copy of the preset and shows a short notice.
//
// Main thread only.

#include "conversion/ConvertFormatRows.h"
#include "conversion/ConvertProfile.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class ConvertFormat : public QDialog, public ConvertFormatRowDelegate {
public:
    static constexpr int kVideoBoxHeight = 200;
    static constexpr int kCustomVideoBoxHeight = 220;

    explicit ConvertFormat(QWidget* parent = nullptr);

    void windowDidLoad();
    void changeLanguageText();
    void initProfile();

    // Tabs: 0 Video, 1 Audio, 2 Device.
    void didSelectedItemIndex(int index);
    int selectedTab() const { return m_selectedTab; }

    void selectedProfileCategoryChanged(const ConvertProfile& profile) override;
    void selectedProfilePresetChanged(profileItemPreset* row) override;

    void displayPresetAdvancedInfo();
    void displayPreserAdcancedInfo_VideoInfoWithCodec(const QString& codec);
    void displayPresetAdvancedInfo_VideoResolution(const QString& resolution);
    void displayPresetAdvancedInfo_AudioInfoWithCodec(const QString& codec);

    // Writes the controls into the current preset; with the flag, the saved
    // notice follows. False when a custom size is not two positive even
    // numbers: the field is marked, a message says so and nothing is taken.
    bool savePresetWithAnimation(bool animated);
    void onPresetSave() { savePresetWithAnimation(true); }
    // Saves, stores the preset and closes; stays open when the size was refused.
    void onOK();
    void onCancel() { reject(); }

    // For tests and the window gallery.
    const ConvertProfile* currentFormat() const { return m_hasFormat ? &m_currentFormat : nullptr; }
    const profilePreset* currentPreset() const { return m_currentRow ? &m_currentPreset : nullptr; }
    QListWidget* formatTable() const { return m_tableCategory; }
    QListWidget* presetTable() const { return m_tablePreset; }
    QGroupBox* videoBox() const { return m_boxVideo; }
    QGroupBox* audioBox() const { return m_boxAudio; }
    QComboBox* videoCodecs() const { return m_videoCodecs; }
    QComboBox* videoResolution() const { return m_videoResolution; }
    QLineEdit* videoWidthField() const { return m_videoWidth; }
    QLineEdit* videoHeightField() const { return m_videoHeight; }
    QComboBox* videoBitrate() const { return m_videoBitrate; }
    QComboBox* videoFps() const { return m_videoFps; }
    QComboBox* audioCodecs() const { return m_audioCodecs; }
    QComboBox* audioChannel() const { return m_audioChannel; }
    QComboBox* audioBitrate() const { return m_audioBitrate; }
    QComboBox* audioSamplerate() const { return m_audioSamplerate; }
    QCheckBox* keepAspectRatioBox() const { return mCbtnKeepAspectRatio; }
    QLabel* savedNotice() const { return m_saveAnimaionView; }
    QPushButton* okButton() const { return m_btnOK; }
    bool isCustomFrameSize() const { return m_customMode; }

private:
    void buildLayout();
    QList<profileVideo> videoOptions() const;
    QList<profileAduio> audioOptions() const;
    void selectPresetRow(int row);
    void showSavedSuccess();

    QList<ConvertProfile> m_tabFormats[3];
    int m_selectedTab = -1;
    ConvertProfile m_currentFormat;
    bool m_hasFormat = false;
    profilePreset m_currentPreset;
    profileItemPreset* m_currentRow = nullptr;
    bool m_customMode = false;
    bool m_filling = false; // controls are being filled, not changed by the user

    QToolButton* m_tabs[3] = {};
    QButtonGroup* m_tabGroup = nullptr;
    QListWidget* m_tableCategory = nullptr;
    QListWidget* m_tablePreset = nullptr;
    QGroupBox* m_boxAdvanced = nullptr;
    QGroupBox* m_boxVideo = nullptr;
    QGroupBox* m_boxAudio = nullptr;
    QLabel* m_lblVideoCodec = nullptr;
    QComboBox* m_videoCodecs = nullptr;
    QLabel* m_lblVideoResolution = nullptr;
    QComboBox* m_videoResolution = nullptr;
    QLineEdit* m_videoWidth = nullptr;
    QLabel* m_lblx = nullptr;
    QLineEdit* m_videoHeight = nullptr;
    QCheckBox* mCbtnKeepAspectRatio = nullptr;
    QLabel* m_lblVideoBitrate = nullptr;
    QComboBox* m_videoBitrate = nullptr;
    QLabel* m_lblVideoFps = nullptr;
    QComboBox* m_videoFps = nullptr;
    QLabel* m_lblAudioCodec = nullptr;
    QComboBox* m_audioCodecs = nullptr;
    QLabel* m_lblAudioChannel = nullptr;
    QComboBox* m_audioChannel = nullptr;
    QLabel* m_lblAudioBitrate = nullptr;
    QComboBox* m_audioBitrate = nullptr;
    QLabel* m_lblAudioSamplerate = nullptr;
    QComboBox* m_audioSamplerate = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QLabel* m_saveAnimaionView = nullptr;
};
