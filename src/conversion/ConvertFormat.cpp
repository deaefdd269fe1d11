/*
 * Runs the window-modal sheet in which a format and one of its presets are picked and the preset
 * is edited. Construction builds the widgets, sets their texts and sorts the loaded profiles into
 * three tab lists; from there a tab fills the format list, a format the preset list, and a preset
 * the fields beside them. The fields work on m_currentPreset, a copy, and saving writes it back to
 * the selected row's preset. OK saves first, then stores the format name and the preset in the
 * settings, where the next load finds its starting choice.
 */
#include "conversion/ConvertFormat.h"

#include "conversion/ConversionImages.h"
#include "conversion/ConversionSheets.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/TamselString.h"
#include "shared/ToolString.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(const char* key) { return Lang::LangWithKeys(QLatin1String(key)); }

bool sameIgnoringCase(const QString& a, const QString& b) { return Tamsel::isEqualToStringIgnorCase(a, b); }

// The result indexes both m_tabs and m_tabFormats. Any type other than video or audio goes to the
// third tab, so no profile is dropped for its type.
int tabOf(const ConvertProfile& profile)
{
    if (sameIgnoringCase(profile.type, QStringLiteral("video")))
        return 0;
    if (sameIgnoringCase(profile.type, QStringLiteral("audio")))
        return 1;
    return 2;
}

// A list that is missing, empty or only "Default" stands for the built-in one.
QStringList orDefault(const std::optional<QStringList>& list, const QStringList& builtIn, bool defaultWord)
{
    if (!list || list->isEmpty())
        return builtIn;
    // Callers that pass false for defaultWord get a lone "Default" back as an ordinary choice. A
    // list such as "Default", "128" has two entries and is returned unchanged in either case.
    if (defaultWord && list->size() == 1 && list->first() == QLatin1String("Default"))
        return builtIn;
    return *list;
}

// Pulls the numbers out of a size title: "1280 x 720" gives "1280" and "720", "480 x *" gives only
// "480", and "Original" gives an empty list. Callers accept a size only when there are exactly two
// runs.
QStringList digitRuns(const QString& value)
{
    return Tamsel::regexGetArrayWithExpression(value, QStringLiteral("[\\d]+")).value_or(QStringList());
}

// Digits only, greater than 0 and even ("1280"; not "853", "0" or "1e3").
bool isPositiveEvenNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt alone would accept a sign or leading blanks, so the first character must be a digit:
    // "+640" is refused. A number too large for int clears ok, and so does an empty text, which
    // keeps at(0) from being reached.
    return ok && !text.isEmpty() && text.at(0).isDigit() && value > 0 && value % 2 == 0;
}

void fieldColour(QLineEdit* field, const char* colour)
{
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(QLatin1String(colour)));
}

QComboBox* editableCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Text typed by the user stays in the edit field and is not added to the choices; saving reads
    // it through currentText.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

ConvertFormat::ConvertFormat(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConvertFormat"));
    setWindowModality(Qt::WindowModal);
    // Comes before windowDidLoad, which writes texts into these widgets and fills the lists.
    buildLayout();
    windowDidLoad();
}

void ConvertFormat::buildLayout()
{
    resize(900, 560);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 14);
    root->setSpacing(12);

    // Tabs.
    auto* tabs = new QHBoxLayout;
    tabs->addStretch(1);
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    const char* icons[] = {"file-video", "file-audio", "file-device"};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new QToolButton(this);
        tab->setCheckable(true);
        tab->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tab->setIcon(ConversionImages::icon(QLatin1String(icons[i])));
        tab->setIconSize(QSize(20, 20));
        tab->setMinimumSize(120, 34);
        tab->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid #c9ccd1; background: #f7f8fa; padding: 4px 14px; }"
            "QToolButton:checked { background: #2f6fed; color: white; border-color: #2f6fed; }"));
        // The button id is the tab index used by m_tabs and m_tabFormats, and idClicked hands it
        // to didSelectedItemIndex.
        m_tabGroup->addButton(tab, i);
        m_tabs[i] = tab;
        tabs->addWidget(tab);
    }
    tabs->setSpacing(0);
    tabs->addStretch(1);
    // idClicked follows a click only, so the setChecked call inside didSelectedItemIndex does not
    // come back here.
    connect(m_tabGroup, &QButtonGroup::idClicked, this, [this](int id) { didSelectedItemIndex(id); });
    root->addLayout(tabs);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    m_tableCategory = new QListWidget(this);
    m_tableCategory->setFixedWidth(190);
    m_tablePreset = new QListWidget(this);
    m_tablePreset->setMinimumWidth(310);
    for (QListWidget* table : {m_tableCategory, m_tablePreset}) {
        // The lists' own selection is switched off because the row widgets carry the selected
        // state; the itemPressed handlers below set and clear it.
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setFocusPolicy(Qt::NoFocus);
        table->setStyleSheet(QStringLiteral("QListWidget { background: #d9d9d9; border: 1px solid #c9ccd1; }"));
    }
    connect(m_tableCategory, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        const int row = m_tableCategory->row(item);
        // The other rows are cleared before the pressed one is set, so two rows are not left
        // selected. The cast holds because didSelectedItemIndex gives its items row widgets as it
        // adds them.
        for (int i = 0; i < m_tableCategory->count(); ++i)
            if (i != row)
                static_cast<ConvertFormatRow*>(m_tableCategory->itemWidget(m_tableCategory->item(i)))->setSelected(false);
        static_cast<ConvertFormatRow*>(m_tableCategory->itemWidget(item))->setSelected(true);
    });
    connect(m_tablePreset, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* item) { selectPresetRow(m_tablePreset->row(item)); });
    body->addWidget(m_tableCategory);
    body->addWidget(m_tablePreset, 1);

    m_boxAdvanced = new QGroupBox(this);
    m_boxAdvanced->setFlat(true);
    m_boxAdvanced->setFixedWidth(330);
    auto* advanced = new QVBoxLayout(m_boxAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);

    m_boxVideo = new QGroupBox(m_boxAdvanced);
    // The fixed height leaves out the custom size fields;
    // displayPresetAdvancedInfo_VideoResolution switches to the taller kCustomVideoBoxHeight while
    // they are shown.
    m_boxVideo->setFixedHeight(kVideoBoxHeight);
    auto* video = new QFormLayout(m_boxVideo);
    m_lblVideoCodec = new QLabel(m_boxVideo);
    m_videoCodecs = new QComboBox(m_boxVideo);
    m_lblVideoResolution = new QLabel(m_boxVideo);
    m_videoResolution = new QComboBox(m_boxVideo);
    auto* custom = new QHBoxLayout;
    m_videoWidth = new QLineEdit(m_boxVideo);
    m_lblx = new QLabel(QStringLiteral("x"), m_boxVideo);
    m_videoHeight = new QLineEdit(m_boxVideo);
    for (QLineEdit* field : {m_videoWidth, m_videoHeight}) {
        field->setMaximumWidth(80);
        fieldColour(field, "white");
    }
    custom->addWidget(m_videoWidth);
    custom->addWidget(m_lblx);
    custom->addWidget(m_videoHeight);
    custom->addStretch(1);
    mCbtnKeepAspectRatio = new QCheckBox(m_boxVideo);
    m_lblVideoBitrate = new QLabel(m_boxVideo);
    m_videoBitrate = editableCombo(m_boxVideo);
    m_lblVideoFps = new QLabel(m_boxVideo);
    m_videoFps = editableCombo(m_boxVideo);
    video->addRow(m_lblVideoCodec, m_videoCodecs);
    video->addRow(m_lblVideoResolution, m_videoResolution);
    video->addRow(QString(), custom);
    video->addRow(QString(), mCbtnKeepAspectRatio);
    video->addRow(m_lblVideoBitrate, m_videoBitrate);
    video->addRow(m_lblVideoFps, m_videoFps);

    m_boxAudio = new QGroupBox(m_boxAdvanced);
    auto* audio = new QFormLayout(m_boxAudio);
    m_lblAudioCodec = new QLabel(m_boxAudio);
    m_audioCodecs = new QComboBox(m_boxAudio);
    m_lblAudioChannel = new QLabel(m_boxAudio);
    m_audioChannel = new QComboBox(m_boxAudio);
    m_lblAudioBitrate = new QLabel(m_boxAudio);
    m_audioBitrate = editableCombo(m_boxAudio);
    m_lblAudioSamplerate = new QLabel(m_boxAudio);
    m_audioSamplerate = new QComboBox(m_boxAudio);
    audio->addRow(m_lblAudioCodec, m_audioCodecs);
    audio->addRow(m_lblAudioChannel, m_audioChannel);
    audio->addRow(m_lblAudioBitrate, m_audioBitrate);
    audio->addRow(m_lblAudioSamplerate, m_audioSamplerate);

    advanced->addWidget(m_boxVideo);
    advanced->addWidget(m_boxAudio);
    advanced->addStretch(1);
    body->addWidget(m_boxAdvanced);
    root->addLayout(body, 1);

    // The activated signal is sent for a choice by the user, not for setCurrentIndex. Filling the
    // boxes from code therefore does not start these handlers, and the display methods call the
    // dependent steps themselves.
    connect(m_videoCodecs, &QComboBox::activated, this,
            [this] { displayPreserAdcancedInfo_VideoInfoWithCodec(m_videoCodecs->currentText()); });
    connect(m_videoResolution, &QComboBox::activated, this,
            [this] { displayPresetAdvancedInfo_VideoResolution(m_videoResolution->currentText()); });
    connect(m_audioCodecs, &QComboBox::activated, this,
            [this] { displayPresetAdvancedInfo_AudioInfoWithCodec(m_audioCodecs->currentText()); });

    auto* buttons = new QHBoxLayout;
    m_btnSave = new QPushButton(this);
    m_saveAnimaionView = new QLabel(this);
    m_saveAnimaionView->setStyleSheet(QStringLiteral("color: #2f9e62; font-weight: bold;"));
    // showSavedSuccess fetches this effect back from the label and casts it to this type, so the
    // two places must change together.
    m_saveAnimaionView->setGraphicsEffect(new QGraphicsOpacityEffect(m_saveAnimaionView));
    m_saveAnimaionView->hide();
    m_btnCancel = new QPushButton(this);
    m_btnOK = new QPushButton(this);
    m_btnOK->setDefault(true);
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_saveAnimaionView);
    buttons->addStretch(1);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnOK);
    root->addLayout(buttons);
    connect(m_btnSave, &QPushButton::clicked, this, [this] { onPresetSave(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { onOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { onCancel(); });
}

void ConvertFormat::windowDidLoad()
{
    changeLanguageText();
    initProfile();
}

void ConvertFormat::changeLanguageText()
{
    m_btnOK->setText(text("Button:OK"));
    m_btnCancel->setText(text("Button:Cancel"));
    m_btnSave->setText(text("Button:Save"));
    m_boxVideo->setTitle(text("Comm:Video"));
    m_boxAudio->setTitle(text("Comm:Audio"));
    m_lblVideoCodec->setText(text("Comm:Codec") + QLatin1Char(':'));
    m_lblAudioCodec->setText(text("Comm:Codec") + QLatin1Char(':'));
    m_lblVideoResolution->setText(text("PresetEdit:FrameSize") + QLatin1Char(':'));
    m_lblVideoBitrate->setText(text("Comm:Bitrate") + QLatin1Char(':'));
    m_lblAudioBitrate->setText(text("Comm:Bitrate") + QLatin1Char(':'));
    m_lblVideoFps->setText(text("Comm:FrameRate") + QLatin1Char(':'));
    mCbtnKeepAspectRatio->setText(text("PresetEdit:KeepAspectRatio"));
    m_lblAudioChannel->setText(text("PresetEdit:Channels") + QLatin1Char(':'));
    m_lblAudioSamplerate->setText(text("PresetEdit:SampleRate") + QLatin1Char(':'));
    // One label column for both boxes, as wide as the widest label, so that
    // the video and the audio fields line up.
    QLabel* const labels[] = {m_lblVideoCodec, m_lblVideoResolution, m_lblVideoBitrate, m_lblVideoFps,
                              m_lblAudioCodec, m_lblAudioChannel,    m_lblAudioBitrate, m_lblAudioSamplerate};
    // The width is taken from the texts set above, so this must stay after the setText calls for
    // these labels. A new labelled field belongs in the array too, or its column may not line up.
    int widest = 0;
    for (QLabel* label : labels)
        widest = std::max(widest, label->sizeHint().width());
    for (QLabel* label : labels)
        label->setMinimumWidth(widest);
    m_saveAnimaionView->setText(text("PresetEdit:Saved"));
    m_tabs[0]->setText(text("Comm:Video"));
    m_tabs[1]->setText(text("Comm:Audio"));
    m_tabs[2]->setText(text("Comm:Device"));
    setWindowTitle(text("PresetEdit:Title"));
}

void ConvertFormat::initProfile()
{
    // Emptied first because the loop below appends; a second load would otherwise list the same
    // formats twice.
    for (auto& list : m_tabFormats)
        list.clear();
    // A profile file that cannot be read is said, not shown as empty lists.
    if (!ConvertProfile::init())
        ConversionSheets::showErrorMessage(this, text("Convert:FormatsUnavailable"),
                                           ToolString::replaceString(text("Convert:ProfilesUnreadable"),
                                                                     QStringLiteral("[#FileName#]"),
                                                                     ConvertProfile::profileFilePath()));
    QString last = AppSettings::convertLastProfileName();
    if (last.isEmpty())
        last = QStringLiteral("MP4");
    // Stays -1 when no profile carries the stored name. didSelectedItemIndex then keeps the tab it
    // already has, or shows no list if there is none.
    int tab = -1;
    for (const ConvertProfile& profile : ConvertProfile::Profiles().value_or(QList<ConvertProfile>())) {
        m_tabFormats[tabOf(profile)].append(profile);
        // The loop does not stop at a match, so if the name occurs under more than one type, the
        // last profile decides the tab.
        if (sameIgnoringCase(profile.formatName, last))
            tab = tabOf(profile);
    }
    didSelectedItemIndex(tab);
}

void ConvertFormat::didSelectedItemIndex(int index)
{
    // An index outside 0 to 2 leaves the current tab as it is and only rebuilds its list.
    if (index >= 0 && index < 3)
        m_selectedTab = index;
    if (m_selectedTab < 0)
        return; // no list is shown until the user picks a tab
    m_tabs[m_selectedTab]->setChecked(true);
    m_tableCategory->clear();
    const QList<ConvertProfile>& formats = m_tabFormats[m_selectedTab];
    for (int i = 0; i < formats.size(); ++i) {
        auto* item = new QListWidgetItem(m_tableCategory);
        auto* row = new ProfileItemCategray(formats[i], i, this);
        // The row widget is not measured by the list, so its height has to be given to the item;
        // the width of 0 leaves the row to follow the list's width.
        item->setSizeHint(QSize(0, row->height()));
        m_tableCategory->setItemWidget(item, row);
    }
    if (formats.isEmpty())
        return;
    const QString stored = AppSettings::convertLastProfileName();
    // The first format is the fallback when the stored one is not in this tab. With MOV, MP4 and
    // AVI listed and "mp4" stored, the loop stops at index 1.
    int selected = 0;
    for (int i = 0; i < formats.size(); ++i)
        if (sameIgnoringCase(formats[i].formatName, stored)) {
            selected = i;
            break;
        }
    static_cast<ConvertFormatRow*>(m_tableCategory->itemWidget(m_tableCategory->item(selected)))->setSelected(true);
}

void ConvertFormat::selectedProfileCategoryChanged(const ConvertProfile& profile)
{
    // The pointer refers to a row widget of the list that is cleared next, so it is reset first.
    // For a format without presets it stays null, which makes savePresetWithAnimation return false
    // and onOK store nothing.
    m_currentRow = nullptr;
    m_tablePreset->clear();
    for (int i = 0; i < profile.presets.size(); ++i) {
        auto* item = new QListWidgetItem(m_tablePreset);
        auto* row = new profileItemPreset(profile.presets[i], i, this);
        item->setSizeHint(QSize(0, row->height()));
        m_tablePreset->setItemWidget(item, row);
    }
    // Must be set before a preset row is selected below, since videoOptions, audioOptions and
    // displayPresetAdvancedInfo read the current format to fill the fields.
    m_currentFormat = profile;
    m_hasFormat = true;
    if (profile.presets.isEmpty())
        return;
    bool matched = false;
    // The stored preset belongs to the stored format, so its name is looked for only there; under
    // another format the same name would be a different preset, and the first row is taken
    // instead.
    if (sameIgnoringCase(profile.formatName, AppSettings::convertLastProfileName())) {
        const auto stored = storedConvertLastPreset();
        for (int i = 0; stored && i < profile.presets.size(); ++i)
            if (sameIgnoringCase(profile.presets[i].name, stored->name)) {
                selectPresetRow(i);
                matched = true;
            }
    }
    // Reached with no match when nothing is stored, when the format differs or when the stored
    // preset is no longer in the list. The early return above guarantees that row 0 exists.
    if (!matched)
        selectPresetRow(0);
}

void ConvertFormat::selectPresetRow(int index)
{
    for (int i = 0; i < m_tablePreset->count(); ++i)
        if (i != index)
            static_cast<ConvertFormatRow*>(m_tablePreset->itemWidget(m_tablePreset->item(i)))->setSelected(false);
    // item gives null for an index outside the list; the other rows have been cleared by then and
    // no row is selected.
    if (QListWidgetItem* item = m_tablePreset->item(index))
        static_cast<ConvertFormatRow*>(m_tablePreset->itemWidget(item))->setSelected(true);
}

void ConvertFormat::selectedProfilePresetChanged(profileItemPreset* row)
{
    m_currentRow = row;
    // This is a copy, so edits in the fields do not reach the row's preset until
    // savePresetWithAnimation writes them back.
    m_currentPreset = row->getPreset();
    // The stored preset carries the user's earlier edits.
    const auto stored = storedConvertLastPreset();
    // Both names must agree, because two formats can each have a preset of the same name and one
    // must not take over the other's edits.
    if (stored && stored->profileName == m_currentPreset.profileName && stored->name == m_currentPreset.name)
        m_currentPreset = *stored;
    displayPresetAdvancedInfo();
}

// For a device format the preset's own options win if it has any, since devices of one format can
// differ in what they take. A missing or empty list, or another type, falls back to the format's
// options, and an empty list results if those are missing too.
QList<profileVideo> ConvertFormat::videoOptions() const
{
    if (m_currentFormat.type == QLatin1String("Device") && m_currentPreset.videoOptions
        && !m_currentPreset.videoOptions->isEmpty())
        return *m_currentPreset.videoOptions;
    return m_currentFormat.videoOptions.value_or(QList<profileVideo>());
}

QList<profileAduio> ConvertFormat::audioOptions() const
{
    if (m_currentFormat.type == QLatin1String("Device") && m_currentPreset.audioOptions
        && !m_currentPreset.audioOptions->isEmpty())
        return *m_currentPreset.audioOptions;
    return m_currentFormat.audioOptions;
}

void ConvertFormat::displayPresetAdvancedInfo()
{
    m_filling = true;
    if (m_currentPreset.isAudio) {
        m_boxVideo->hide(); // the audio box moves up into its place
    } else {
        m_videoCodecs->clear();
        mCbtnKeepAspectRatio->setChecked(m_currentPreset.keepAspectRatio);
        for (const profileVideo& option : videoOptions())
            m_videoCodecs->addItem(option.codec);
        // findText gives -1 for a codec that is not among the options, which leaves the box
        // without a choice instead of showing a wrong codec.
        m_videoCodecs->setCurrentIndex(m_videoCodecs->findText(m_currentPreset.videoCodec));
        displayPreserAdcancedInfo_VideoInfoWithCodec(m_currentPreset.videoCodec);
    }
    m_audioCodecs->clear();
    m_boxAudio->setVisible(!m_currentFormat.audioOptions.isEmpty());
    for (const profileAduio& option : m_currentFormat.audioOptions)
        m_audioCodecs->addItem(option.codec);
    if (!m_currentPreset.audioCodec.isEmpty())
        m_audioCodecs->setCurrentIndex(m_audioCodecs->findText(m_currentPreset.audioCodec));
    else
        m_audioCodecs->setCurrentIndex(-1);
    // Called directly because setting the index above does not send activated. The bit rate,
    // channel and sample rate choices depend on the codec and have to be filled after it.
    displayPresetAdvancedInfo_AudioInfoWithCodec(m_currentPreset.audioCodec);
    // Lossless audio has no bit rate to choose, so the field is filled but cannot be edited.
    m_audioBitrate->setEnabled(!m_currentPreset.isLosslessAudio);
    m_filling = false;
}

void ConvertFormat::displayPreserAdcancedInfo_VideoInfoWithCodec(const QString& codec)
{
    // Kept in a local because videoOptions returns by value: option points into this list and is
    // used until the end of the method.
    const QList<profileVideo> options = videoOptions();
    const profileVideo* option = nullptr;
    for (const profileVideo& candidate : options)
        if (candidate.codec == codec) {
            option = &candidate;
            break;
        }
    if (!option)
        return;

    m_videoResolution->clear();
    QString shown;
    // A GIF preset offers a single entry, "Original" or its width as in "480 x *". That title
    // holds one number only, so saving finds no pair in it and leaves the preset's width and
    // height as they were.
    if (m_currentPreset.videoCodec.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0) {
        if (m_currentPreset.videoWidth.isEmpty() && m_currentPreset.videoHeight.isEmpty()) {
            m_videoResolution->addItem(QStringLiteral("Original"));
        } else {
            shown = QStringLiteral("%1 x *").arg(m_currentPreset.videoWidth);
            m_videoResolution->addItem(shown);
        }
    } else {
        m_videoResolution->addItems(orDefault(option->frameSize, ConvertProfile::allVideoFrameSize(), true));
        // Both sides are needed to name a size. If one is empty, shown stays empty and the call
        // below selects "Original".
        if (!m_currentPreset.videoWidth.isEmpty() && !m_currentPreset.videoHeight.isEmpty())
            shown = QStringLiteral("%1 x %2").arg(m_currentPreset.videoWidth, m_currentPreset.videoHeight);
    }
    displayPresetAdvancedInfo_VideoResolution(shown);

    const QStringList bitrates = orDefault(option->bitrate, ConvertProfile::allvideoBitrate(), false);
    m_videoBitrate->clear();
    m_videoBitrate->addItems(bitrates);
    // A preset's bit rate is shown even when the list does not have it, as the user may have typed
    // it. Without one the first choice is used, or an empty text if the list is empty.
    m_videoBitrate->setEditText(m_currentPreset.videoBitrate.isEmpty() ? bitrates.value(0) : m_currentPreset.videoBitrate);

    const QStringList rates = orDefault(option->frameRate, ConvertProfile::allVideoFps(), false);
    m_videoFps->clear();
    m_videoFps->addItems(rates);
    // Unlike the bit rate, a frame rate is kept only if the codec's list has it: a preset with 24
    // and a list of 25 and 30 shows 25.
    const bool known = !m_currentPreset.videoFrameRate.isEmpty() && rates.contains(m_currentPreset.videoFrameRate);
    m_videoFps->setEditText(known ? m_currentPreset.videoFrameRate : rates.value(0));
    m_boxVideo->show();
}

void ConvertFormat::displayPresetAdvancedInfo_VideoResolution(const QString& resolution)
{
    const QString title = resolution.isEmpty() ? QStringLiteral("Original") : resolution;
    const int index = m_videoResolution->findText(title);
    m_videoResolution->setCurrentIndex(index >= 0 ? index : 0);
    // Custom mode needs the entry to be in the list, not just the word to be passed in.
    // savePresetWithAnimation uses this flag to decide whether the size comes from the two fields
    // or from the title.
    m_customMode = index >= 0 && title == QLatin1String("Custom");
    m_boxVideo->setFixedHeight(m_customMode ? kCustomVideoBoxHeight : kVideoBoxHeight);
    // Leaving custom mode removes the mark that a refused size may have left on a field.
    if (!m_customMode) {
        fieldColour(m_videoWidth, "white");
        fieldColour(m_videoHeight, "white");
    }
    const QStringList runs = digitRuns(resolution);
    // A named size is copied into the fields even while they are hidden. Choosing "1280 x 720" and
    // then "Custom" therefore starts the edit at 1280 and 720, because "Custom" has no digits and
    // leaves the fields alone.
    if (runs.size() == 2) {
        m_videoWidth->setText(runs[0]);
        m_videoHeight->setText(runs[1]);
    }
    for (QWidget* widget : {static_cast<QWidget*>(m_lblx), static_cast<QWidget*>(m_videoWidth),
                            static_cast<QWidget*>(m_videoHeight)})
        widget->setVisible(m_customMode);
}

void ConvertFormat::displayPresetAdvancedInfo_AudioInfoWithCodec(const QString& codec)
{
    for (const profileAduio& option : audioOptions()) {
        if (option.codec != codec)
            continue;
        // The three boxes are cleared before they are filled, so that choices of the codec shown
        // before do not stay among the new ones.
        m_audioBitrate->clear();
        m_audioChannel->clear();
        m_audioSamplerate->clear();
        m_audioBitrate->addItems(orDefault(option.bitRate, ConvertProfile::allAudioBitrate(), true));
        if (m_currentPreset.audioBitrate.isEmpty())
            m_audioBitrate->setCurrentIndex(0);
        else
            m_audioBitrate->setEditText(m_currentPreset.audioBitrate);
        m_audioChannel->addItems(option.channel.value_or(QStringList()));
        const int channel = m_audioChannel->findText(m_currentPreset.audioChannel);
        // An empty or unlisted channel falls back to the first entry; the sample rate below
        // follows the same rule. The bit rate differs, because its box is editable and can show a
        // value outside its list.
        m_audioChannel->setCurrentIndex(m_currentPreset.audioChannel.isEmpty() || channel < 0 ? 0 : channel);
        m_audioSamplerate->addItems(orDefault(option.sampleRate, ConvertProfile::allAudioSample(), true));
        const int rate = m_audioSamplerate->findText(m_currentPreset.audioSampleRate);
        m_audioSamplerate->setCurrentIndex(!m_currentPreset.audioSampleRate.isEmpty() && rate >= 0 ? rate : 0);
    }
}

// Returns false when no preset row is selected or a custom size is refused; in both cases the
// row's own preset is not written. An audio preset skips the video part, so its video values stay
// as they were.
bool ConvertFormat::savePresetWithAnimation(bool animated)
{
    if (!m_currentRow)
        return false;
    m_btnSave->setFocus(); // ends an edit in progress
    profilePreset& preset = m_currentPreset;
    if (!preset.isAudio) {
        preset.videoCodec = m_videoCodecs->currentText();
        preset.keepAspectRatio = mCbtnKeepAspectRatio->isChecked();
        if (m_customMode) {
            const QString width = m_videoWidth->text().trimmed();
            const QString height = m_videoHeight->text().trimmed();
            // ffmpeg's encoders take even sizes only; anything else would be
            // dropped silently or reach ffmpeg as it was typed.
            const bool widthTaken = isPositiveEvenNumber(width);
            if (!widthTaken || !isPositiveEvenNumber(height)) {
                // Marks one field for the message, the width if it is refused and else the height:
                // 853 x 0 marks the width, 1280 x 0 the height.
                fieldColour(widthTaken ? m_videoHeight : m_videoWidth, "#fff3b0");
                ConversionSheets::showErrorMessage(this, Lang::LangWithKeys(QStringLiteral("Convert:CustomSizeRefused")),
                                                   Lang::LangWithKeys(QStringLiteral("Convert:CustomSizeInvalid")));
                return false;
            }
            fieldColour(m_videoWidth, "white");
            fieldColour(m_videoHeight, "white");
            preset.videoWidth = width;
            preset.videoHeight = height;
        } else {
            const QString title = m_videoResolution->currentText();
            const QStringList runs = digitRuns(title);
            // Both words are stored as an empty width and height, the form that the display
            // methods read back as "Original".
            if (title == QLatin1String("Auto") || title == QLatin1String("Original")) {
                preset.videoWidth = QStringLiteral("");
                preset.videoHeight = QStringLiteral("");
            } else if (runs.size() == 2) {
                preset.videoWidth = runs[0];
                preset.videoHeight = runs[1];
            }
        }
        // These boxes are editable, so this may be text the user typed and not one of the listed
        // values; it is stored as it stands.
        preset.videoBitrate = m_videoBitrate->currentText();
        preset.videoFrameRate = m_videoFps->currentText();
    }
    preset.audioCodec = m_audioCodecs->currentText();
    preset.audioChannel = m_audioChannel->currentText();
    preset.audioSampleRate = m_audioSamplerate->currentText();
    preset.audioBitrate = m_audioBitrate->currentText();
    // The edit lasts in this sheet's catalogue until it is loaded again.
    m_currentRow->getPreset() = preset;
    // onOK passes false, since the sheet closes right after and a notice or a refreshed row would
    // not be seen.
    if (animated) {
        showSavedSuccess();
        m_currentRow->updateDisplayInformation();
    }
    return true;
}

void ConvertFormat::showSavedSuccess()
{
    m_saveAnimaionView->show();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_saveAnimaionView->graphicsEffect());
    auto* fade = new QPropertyAnimation(effect, "opacity", m_saveAnimaionView);
    fade->setDuration(1250);
    // Full opacity holds for the first 0.6 of 1250 ms, that is 750 ms, and the text then fades out
    // over the remaining 500 ms.
    fade->setKeyValueAt(0, 1.0);
    fade->setKeyValueAt(0.6, 1.0);
    fade->setKeyValueAt(1, 0.0);
    connect(fade, &QPropertyAnimation::finished, m_saveAnimaionView, &QWidget::hide);
    // A new animation is made for each notice and deletes itself at its end; the label is its
    // parent and frees it if the sheet closes earlier.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ConvertFormat::onOK()
{
    // A custom size that cannot be taken keeps the sheet open; its message says why.
    if (m_currentRow && !savePresetWithAnimation(false))
        return;
    // Runs after the save, so m_currentPreset already holds the edited fields.
    // selectedProfilePresetChanged reads this stored preset back the next time the same one is
    // picked. With no row selected the settings stay unchanged and the sheet still closes as
    // accepted.
    if (m_hasFormat && m_currentRow) {
        AppSettings::setConvertLastProfileName(m_currentFormat.formatName);
        storeConvertLastPreset(m_currentPreset);
    }
    accept();
}
