// The preferences sheet: its controls, filling, texts, layout and tabs.
#include "app/preferences/MainPrefrencesWindowController.h"

#include "app/preferences/PopUpButton.h"
#include "recording/ZTAVRecorderKit.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ToolHotKey.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// The window's frame around the tabs and the button row, in points.
constexpr int kMargin = 12;
// The row under the tabs. With the button height it fixes the buttons' place: 52 - 30 leaves 22,
// half of it above them, less 2 to lift them slightly.
constexpr int kButtonRowHeight = 52;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 30;
// The general tab's rows of check boxes.
constexpr int kCheckBoxTop = 14;
// Row i starts at 14 + i * 27, so the eighth box (i = 7) is at 203. The boxes are 22 high
// (kRowHeight - 4), which leaves 5 between them.
constexpr int kCheckBoxStep = 27;
constexpr int kRowHeight = 26;
// The hot-key tab's rows.
constexpr int kHotKeyTop = 66;
// Four rows, at 66, 108, 150 and 192, below the help text, which ends at 58.
constexpr int kHotKeyStep = 42;
constexpr int kRecorderWidth = 220;

// The record-format items: formats the finished recording is converted to;
// "MP4" leaves recordings as they are recorded.
const QStringList kRecordFormats = {QStringLiteral("MP4"), QStringLiteral("MOV"), QStringLiteral("AVI"),
                                    QStringLiteral("FLV"), QStringLiteral("WMV"), QStringLiteral("ASF")};

QString langText(const char* key) { return Lang::LangWithKeys(QString::fromLatin1(key)); }

// A label's text followed by ":"; nothing at all when the language has no text for it.
QString withColon(const char* key)
{
    const QString text = langText(key);
    return text.isEmpty() ? QString() : text + QLatin1Char(':');
}

// Returns the widget with its own type, so that making, naming and storing a control fit in one
// expression.
template <class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sizes a control to fit its text, keeping its height and position.
void sizeToFit(QWidget* widget) { widget->resize(widget->sizeHint().width(), widget->height()); }

void moveX(QWidget* widget, int x) { widget->move(x, widget->y()); }

// The first x beyond the widget: x 20 and width 80 give 100, where QRect::right() would say 99.
int right(const QWidget* widget) { return widget->x() + widget->width(); }

} // namespace

// Makes the controls without texts or settings; beginSheet has windowDidLoad fill them before the
// first showing.
MainPrefrencesWindowController::MainPrefrencesWindowController(QWidget* mainWindow,
                                                               QualityChangedHandler videoQualityIsChanged)
    : QDialog(mainWindow)
    , m_mainWindow(mainWindow)
    , m_videoQualityIsChanged(std::move(videoQualityIsChanged))
{
    setObjectName(QStringLiteral("MainPrefrencesWindowController"));
    setFixedWidth(kWidth);
    // Tab heights must not fall below this minimum, or a resize to them would stop here. A hidden
    // window gets its resize event only when shown, so resize() does not reach placeButtons while
    // the controls are still null.
    setMinimumHeight(kHeightHotKey - 40);
    resize(kWidth, kHeightGeneral);

    mPreferenceTabView = named(new QTabWidget(this), "mPreferenceTabView");
    mTabViewItemGeneral = named(new QWidget, "mTabViewItemGeneral");
    mTabViewItemRecording = named(new QWidget, "mTabViewItemRecording");
    mTabViewItemHotKey = named(new QWidget, "mTabViewItemHotKey");
    buildGeneralTab(mTabViewItemGeneral);
    buildRecordingTab(mTabViewItemRecording);
    buildHotKeyTab(mTabViewItemHotKey);
    // The order gives the indexes that m_openAndShowIndex refers to: 0 general, 1 recording, 2 hot
    // keys. The titles stay empty until changeLanguageText sets them.
    mPreferenceTabView->addTab(mTabViewItemGeneral, QString());
    mPreferenceTabView->addTab(mTabViewItemRecording, QString());
    mPreferenceTabView->addTab(mTabViewItemHotKey, QString());
    // Connected after the tabs are added: adding the first one makes it current and emits
    // currentChanged, which would run the height change during construction.
    connect(mPreferenceTabView, &QTabWidget::currentChanged, this,
            &MainPrefrencesWindowController::tabViewWillSelectTabViewItem);

    mBtnCancel = named(new QPushButton(this), "mBtnCancel");
    mBtnOK = named(new QPushButton(this), "mBtnOK");
    mBtnOK->setDefault(true);
    connect(mBtnOK, &QPushButton::clicked, this, &MainPrefrencesWindowController::actionForSaveSettings);
    connect(mBtnCancel, &QPushButton::clicked, this, &MainPrefrencesWindowController::actionForCancelSettings);
    placeButtons();
}

MainPrefrencesWindowController::~MainPrefrencesWindowController() = default;

// --------------------------------------------------------------- the controls

void MainPrefrencesWindowController::buildGeneralTab(QWidget* page)
{
    // The two arrays run in parallel, and the position is also the row. A new box needs an entry
    // in both and a higher loop count, and the language row must move down. The cursor box must
    // stay at index 7, since its button is placed by that number.
    QCheckBox** boxes[] = {&mBtnAutoStart,
                           &mBtnCheckAudioGenerateFileName,
                           &mBtnCheckMinimizeMainWindowBeforeRecording,
                           &mBtnCheckShowCountdownBeforeRecording,
                           &mBtnCheckBeepOnStartOrStopRecord,
                           &mBtnCheckShowRecordingBoundary,
                           &mBtnCheckShowRecordPanel,
                           &mBtnCheckCaptureMouseCursor};
    const char* names[] = {"mBtnAutoStart",
                           "mBtnCheckAudioGenerateFileName",
                           "mBtnCheckMinimizeMainWindowBeforeRecording",
                           "mBtnCheckShowCountdownBeforeRecording",
                           "mBtnCheckBeepOnStartOrStopRecord",
                           "mBtnCheckShowRecordingBoundary",
                           "mBtnCheckShowRecordPanel",
                           "mBtnCheckCaptureMouseCursor"};
    for (int i = 0; i < 8; ++i) {
        *boxes[i] = named(new QCheckBox(page), names[i]);
        (*boxes[i])->setGeometry(20, kCheckBoxTop + i * kCheckBoxStep, 260, kRowHeight - 4);
    }
    // setChecked does not emit clicked, so windowDidLoad has to set the settings button's enabled
    // state itself.
    connect(mBtnCheckCaptureMouseCursor, &QCheckBox::clicked, this,
            &MainPrefrencesWindowController::actionForChangeMouseCaptureState);

    // Beside the cursor check box it belongs to.
    mBtnShowMouseCursorSettings = named(new QPushButton(page), "mBtnShowMouseCursorSettings");
    // 14 + 7 * 27 - 4 = 199, four above the box's top at 203: the button, 28 high, is then centred
    // on the box, 22 high, to within a point.
    mBtnShowMouseCursorSettings->setGeometry(300, kCheckBoxTop + 7 * kCheckBoxStep - 4, 200, 28);
    connect(mBtnShowMouseCursorSettings, &QPushButton::clicked, this,
            &MainPrefrencesWindowController::actionForOpenMouseSettingWindow);

    const int languageTop = kCheckBoxTop + 8 * kCheckBoxStep + 16;
    mLabelLanguage = named(new QLabel(page), "mLabelLanguage");
    mLabelLanguage->setGeometry(20, languageTop + 3, 80, 20);
    mPopBtnLanguage = named(new PopUpButton(page), "mPopBtnLanguage");
    mPopBtnLanguage->setGeometry(110, languageTop, 200, kRowHeight);
    connect(mPopBtnLanguage, &PopUpButton::itemChosen, this, &MainPrefrencesWindowController::actionForChangeLanguage);
}

// The pop-ups' x positions are starting values that layoutRecordingTab replaces once the texts are
// known; y positions and heights stay as set here. Controls in a box are placed relative to that
// box.
void MainPrefrencesWindowController::buildRecordingTab(QWidget* page)
{
    mBoxVideo = named(new QGroupBox(page), "mBoxVideo");
    mBoxVideo->setGeometry(12, 8, 508, 98);
    mLabelFPS = named(new QLabel(mBoxVideo), "mLabelFPS");
    mLabelFPS->setGeometry(16, 33, 80, 20);
    mPopBtnFPS = named(new PopUpButton(mBoxVideo), "mPopBtnFPS");
    mPopBtnFPS->setGeometry(100, 30, 100, kRowHeight);
    mLabelQuality = named(new QLabel(mBoxVideo), "mLabelQuality");
    mLabelQuality->setGeometry(200, 33, 80, 20);
    mPopBtnQuality = named(new PopUpButton(mBoxVideo), "mPopBtnQuality");
    mPopBtnQuality->setGeometry(290, 30, 130, kRowHeight);
    connect(mPopBtnQuality, &PopUpButton::itemChosen, this, &MainPrefrencesWindowController::actionForQualityChanged);
    mLabelCodec = named(new QLabel(mBoxVideo), "mLabelCodec");
    mLabelCodec->setGeometry(16, 67, 80, 20);
    mPopBtnCodec = named(new PopUpButton(mBoxVideo), "mPopBtnCodec");
    mPopBtnCodec->setGeometry(100, 64, 100, kRowHeight);
    // The format names are not translated, so they are added once here; the frame-rate and quality
    // menus come later, in windowDidLoad.
    mPopBtnCodec->addItems(kRecordFormats);

    mBoxAudio = named(new QGroupBox(page), "mBoxAudio");
    mBoxAudio->setGeometry(12, 114, 508, 126);
    mLabelSystemSound = named(new QLabel(mBoxAudio), "mLabelSystemSound");
    mLabelSystemSound->setGeometry(16, 31, 100, 20);
    mPopSystemSound = named(new PopUpButton(mBoxAudio), "mPopSystemSound");
    mPopSystemSound->setGeometry(120, 28, 300, kRowHeight);
    mLabelMicrophone = named(new QLabel(mBoxAudio), "mLabelMicrophone");
    mLabelMicrophone->setGeometry(16, 63, 100, 20);
    mPopMicrophone = named(new PopUpButton(mBoxAudio), "mPopMicrophone");
    mPopMicrophone->setGeometry(120, 60, 300, kRowHeight);
    mBtnOpenSystemSoundSettings = named(new QPushButton(mBoxAudio), "mBtnOpenSystemSoundSettings");
    mBtnOpenSystemSoundSettings->setGeometry(116, 92, 140, 28);
    connect(mBtnOpenSystemSoundSettings, &QPushButton::clicked, this,
            &MainPrefrencesWindowController::actionForOpenSystemPreferencesSound);
}

void MainPrefrencesWindowController::buildHotKeyTab(QWidget* page)
{
    mLabelHotkeyHelp = named(new QLabel(page), "mLabelHotkeyHelp");
    mLabelHotkeyHelp->setGeometry(20, 12, 494, 46);
    mLabelHotkeyHelp->setWordWrap(true);
    mLabelHotkeyHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Four parallel arrays; the shared index is the slot in m_recorders: 0 start, 1 stop, 2 pause,
    // 3 record panel. showStoredHotKeys lists its settings keys in the same order, so a change of
    // order must be made in both.
    QLabel** labels[] = {&mLabelStartRecording, &mLabelStopRecording, &mLabelPauseOrResume, &mLabelShowRecordPanel};
    ZTShortcutRecorderControl** controls[] = {&mHotkeyCtrlStart, &mHotkeyCtrlStop, &mHotkeyCtrlPause,
                                              &mHotkeyCtrlShowRecordPanel};
    const char* labelNames[] = {"mLabelStartRecording", "mLabelStopRecording", "mLabelPauseOrResume",
                                "mLabelShowRecordPanel"};
    const char* controlNames[] = {"mHotkeyCtrlStart", "mHotkeyCtrlStop", "mHotkeyCtrlPause",
                                  "mHotkeyCtrlShowRecordPanel"};
    for (int i = 0; i < 4; ++i) {
        const int top = kHotKeyTop + i * kHotKeyStep;
        *labels[i] = named(new QLabel(page), labelNames[i]);
        (*labels[i])->setGeometry(20, top + 3, 200, 20);
        *controls[i] = named(new ZTShortcutRecorderControl(page), controlNames[i]);
        (*controls[i])->setGeometry(240, top, kRecorderWidth, kRowHeight);
        (*controls[i])->setDelegate(this);
        m_recorders[i] = *controls[i];
    }
}

void MainPrefrencesWindowController::placeButtons()
{
    // For a height of 400 the tabs run from 12 to 348 and the buttons from 357 to 387. The row is
    // laid out from the right edge, OK first and Cancel 8 to its left, so mBtnOK must be placed
    // before its x is read for mBtnCancel.
    const int top = height() - kButtonRowHeight + (kButtonRowHeight - kButtonHeight) / 2 - 2;
    mPreferenceTabView->setGeometry(kMargin, kMargin, width() - 2 * kMargin, height() - kMargin - kButtonRowHeight);
    mBtnOK->setGeometry(width() - kMargin - kButtonWidth, top, kButtonWidth, kButtonHeight);
    mBtnCancel->setGeometry(mBtnOK->x() - 8 - kButtonWidth, top, kButtonWidth, kButtonHeight);
}

// The animated height change passes through here step by step, which keeps the buttons at the
// bottom edge while the window grows or shrinks.
void MainPrefrencesWindowController::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

// ------------------------------------------------------------------ filling

void MainPrefrencesWindowController::windowDidLoad()
{
    // beginSheet reads this flag, so that the stored settings are filled in at the first opening
    // and a later one does not overwrite the controls.
    m_windowLoaded = true;
    mLastClientLang = AppSettings::ClientLanguage();
    mLastQualityName = AppSettings::qualityName();

    mPopBtnLanguage->setMenu(Lang::langMenu());

    const std::pair<QCheckBox*, bool> boxes[] = {
        {mBtnAutoStart, AppSettings::getAutoLaunch()},
        {mBtnCheckAudioGenerateFileName, AppSettings::isAutoGenerateFileName()},
        {mBtnCheckMinimizeMainWindowBeforeRecording, AppSettings::isMinimizeMainWindowBeforeRecording()},
        {mBtnCheckShowCountdownBeforeRecording, AppSettings::isShowCountdownBeforeRecording()},
        {mBtnCheckBeepOnStartOrStopRecord, AppSettings::isBeepOnStartOrStopRecord()},
        {mBtnCheckShowRecordingBoundary, AppSettings::isShowBoundaryWhenRecording()},
        {mBtnCheckShowRecordPanel, AppSettings::isShowRecordPanelWhenRecording()},
        {mBtnCheckCaptureMouseCursor, AppSettings::isCaptureMouseCaptuer()},
    };
    for (const auto& [box, on] : boxes)
        box->setChecked(on);
    mBtnShowMouseCursorSettings->setEnabled(mBtnCheckCaptureMouseCursor->isChecked());

    showStoredHotKeys();

    mPopBtnQuality->adoptMenu(AppSettings::qualityMenu());
    // The stored title may be of another language: the item it names, in this one.
    mPopBtnQuality->setTitle(
        AppSettings::qualityMenuTitles().value(AppSettings::qualityIndexOfTitle(AppSettings::qualityName())));
    mPopBtnFPS->adoptMenu(ZTAVRecorderKit::FPSMenu());
    mPopBtnFPS->setTitle(AppSettings::FPSName());
    mPopBtnCodec->setTitle(AppSettings::getRecordFileCodec());

    checkQualityName();

    showCurrentDevices();

    // Comes after the quality pop-up is filled: it carries the choice over by the selected
    // position, and a pop-up without a choice would turn into High.
    changeLanguageText();

    // By the time this fires open() has normally shown the sheet, so the change of tab is
    // animated. With this as context the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(500, this, &MainPrefrencesWindowController::delayChangeTabView);
}

void MainPrefrencesWindowController::showStoredHotKeys()
{
    const QString keys[] = {QStringLiteral("HotKeyStartRecord"), QStringLiteral("HotKeyStopRecord"),
                            QStringLiteral("HotKeyPauseOrResumeRecord"), QStringLiteral("HotKeyShowRecordPanel")};
    for (int i = 0; i < 4; ++i) {
        const QString hotKey = AppSettings::getHotKeyValueFromUserDefaultsKey(keys[i]);
        const QString key = hotKey.isEmpty() ? QString() : ToolHotKey::getKeyValueOfShortcut(hotKey);
        m_recorders[i]->setOldShortcutKeyValue(key, ToolHotKey::getModifiterFlagsValueOfShortcut(hotKey));
        // Read back from the recorder, not taken from the settings, so that m_shownHotKeys holds
        // the pair in the form the recorder itself reports.
        m_shownHotKeys[i] = {m_recorders[i]->keyValue(), m_recorders[i]->modifierFlagsValue()};
    }
}

// The first opening fills everything. Later ones refresh only the devices, which may have been
// plugged in or removed meanwhile, and leave the other controls as they were. open() returns at
// once; the sheet stays modal to its parent window while the event loop runs.
void MainPrefrencesWindowController::beginSheet()
{
    if (!m_windowLoaded)
        windowDidLoad();
    else {
        showCurrentDevices();
        QTimer::singleShot(500, this, &MainPrefrencesWindowController::delayChangeTabView);
    }
    open();
}

void MainPrefrencesWindowController::delayChangeTabView()
{
    if (mPreferenceTabView->currentIndex() != m_openAndShowIndex)
        mPreferenceTabView->setCurrentIndex(m_openAndShowIndex);
}

// Despite its name it runs when the tab has already changed, as it is connected to currentChanged.
// The general height is the fallback for any other page, also for index -1, where widget() is
// null.
void MainPrefrencesWindowController::tabViewWillSelectTabViewItem(int index)
{
    int newHeight = kHeightGeneral;
    if (mPreferenceTabView->widget(index) == mTabViewItemRecording)
        newHeight = kHeightRecording;
    else if (mPreferenceTabView->widget(index) == mTabViewItemHotKey)
        newHeight = kHeightHotKey;
    // The top edge stays where it is.
    const QRect from = geometry();
    const QRect to(from.x(), from.y(), from.width(), newHeight);
    if (!isVisible()) {
        resize(from.width(), newHeight);
        return;
    }
    // The sheet owns the group and the group its animation, so both go with the sheet if it is
    // destroyed midway; otherwise DeleteWhenStopped frees them at the end.
    auto* group = new QParallelAnimationGroup(this);
    auto* animation = new QPropertyAnimation(this, "geometry", group);
    animation->setDuration(150);
    animation->setStartValue(from);
    animation->setEndValue(to);
    group->addAnimation(animation);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// -------------------------------------------------------------------- texts

void MainPrefrencesWindowController::changeLanguageText()
{
    // Noted so that relabelIfLanguageChanged can tell whether the texts still fit the client
    // language.
    m_labelledLanguage = AppSettings::ClientLanguage();
    setWindowTitle(langText("Comm:Options"));

    mPreferenceTabView->setTabText(mPreferenceTabView->indexOf(mTabViewItemGeneral), langText("Options:GeneralTitle"));
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {mBtnAutoStart, "Options:GeneralAutoStart"},
        {mBtnCheckAudioGenerateFileName, "Options:RecordingAutoGenerateFileName"},
        {mBtnCheckMinimizeMainWindowBeforeRecording, "Options:GeneralMinimizeToTray"},
        {mBtnCheckShowCountdownBeforeRecording, "Options:RecordingShowCountdown"},
        {mBtnCheckBeepOnStartOrStopRecord, "Options:RecordingBeep"},
        {mBtnCheckShowRecordingBoundary, "Options:RecordingShowBoundary"},
        {mBtnCheckShowRecordPanel, "Options:RecordingShowToolbar"},
        {mBtnCheckCaptureMouseCursor, "Options:MouseEnabled"},
    };
    for (const auto& [box, key] : boxes)
        box->setText(langText(key));
    mBtnShowMouseCursorSettings->setText(langText("Options:MouseMoreSettings"));
    mLabelLanguage->setText(withColon("Comm:Language"));
    mPopBtnLanguage->setTitle(langText("Brindleway:LangName"));

    mPreferenceTabView->setTabText(mPreferenceTabView->indexOf(mTabViewItemRecording), langText("Options:RecordingTitle"));
    mBoxVideo->setTitle(langText("Comm:Video"));
    mLabelFPS->setText(withColon("Comm:FrameRate"));
    mLabelQuality->setText(withColon("Options:RecordingQuality"));
    mBoxAudio->setTitle(langText("Comm:Audio"));
    mLabelSystemSound->setText(withColon("Options:RecordingSystemSound"));
    mLabelMicrophone->setText(withColon("Options:RecordingMicrophone"));
    mBtnOpenSystemSoundSettings->setText(langText("Options:RecordingOpenSoundDialog"));
    mLabelCodec->setText(withColon("Options:RecordingVideoFormat"));

    mLabelHotkeyHelp->setText(langText("Options:HotkeyHelp"));
    mPreferenceTabView->setTabText(mPreferenceTabView->indexOf(mTabViewItemHotKey), langText("Comm:Hotkey"));
    mLabelStartRecording->setText(withColon("Options:GeneralHotkeyStart"));
    mLabelStopRecording->setText(withColon("Options:GeneralHotkeyStop"));
    mLabelPauseOrResume->setText(withColon("Options:GeneralHotkeyPause"));
    mLabelShowRecordPanel->setText(withColon("Options:HotkeyShowOrHiddenRecToolbar"));
    for (ZTShortcutRecorderControl* recorder : m_recorders) {
        recorder->setClickPlaceholder(langText("Options:HotkeyClickToSetShortcut"));
        recorder->setTypeShortcutPlaceholder(langText("Options:HotkeyTypeShortcut"));
    }
    mBtnCancel->setText(langText("Button:Cancel"));
    mBtnOK->setText(langText("Button:OK"));

    // The quality pop-up in the new language, by the position of its choice.
    const int quality = mPopBtnQuality->indexOfSelectedItem();
    // Position 1 is Medium and 2 is Low; every other value, no selection included, becomes High. A
    // choice of Medium thus stays Medium under its new name.
    const char* qualityKey = quality == 2   ? "Options:RecordingQualityLow"
                             : quality == 1 ? "Options:RecordingQualityMedium"
                                            : "Options:RecordingQualityHigh";
    mPopBtnQuality->adoptMenu(AppSettings::qualityMenu());
    mPopBtnQuality->setTitle(langText(qualityKey));

    // Last, because the layout measures the texts set above.
    layoutControls();
}

void MainPrefrencesWindowController::layoutControls()
{
    mBtnShowMouseCursorSettings->resize(std::max(200, mBtnShowMouseCursorSettings->sizeHint().width() + 20),
                                        mBtnShowMouseCursorSettings->height());
    // Asking the page for its check boxes takes in all eight without a list, and a box added later
    // too.
    for (QCheckBox* box : mTabViewItemGeneral->findChildren<QCheckBox*>())
        sizeToFit(box);

    sizeToFit(mLabelLanguage);
    moveX(mPopBtnLanguage, right(mLabelLanguage) + 10);

    layoutRecordingTab();

    // The recorders stand in one column after the widest hot-key label.
    int widest = 0;
    // The loop has to finish before any recorder moves, as the last label may be the widest. All
    // four labels start at x 20, so a widest of 150 puts the recorders at 20 + 150 + 12 = 182.
    for (QLabel* label : {mLabelStartRecording, mLabelStopRecording, mLabelPauseOrResume, mLabelShowRecordPanel}) {
        sizeToFit(label);
        widest = std::max(widest, label->width());
    }
    for (ZTShortcutRecorderControl* recorder : m_recorders)
        moveX(recorder, mLabelStartRecording->x() + widest + 12);
}

void MainPrefrencesWindowController::layoutRecordingTab()
{
    // One column of labels through both boxes, the pop-ups in one column
    // after it; the long pop-ups and the quality reach the boxes' right
    // margin, so that neither box keeps an empty band at its right.
    constexpr int kLabelGap = 8;
    constexpr int kBoxMargin = 16;
    int labelWidth = 0;
    // The first loop finds the widest label, the second gives that width to all four. The quality
    // label is left out because it stands in the frame-rate row, beyond the column.
    for (QLabel* label : {mLabelFPS, mLabelCodec, mLabelSystemSound, mLabelMicrophone}) {
        sizeToFit(label);
        labelWidth = std::max(labelWidth, label->width());
    }
    for (QLabel* label : {mLabelFPS, mLabelCodec, mLabelSystemSound, mLabelMicrophone})
        label->resize(labelWidth, label->height());
    // With a widest label of 90 the column is 16 + 90 + 8 = 114. One value serves both boxes
    // because they have the same x on the page and their labels the same x inside.
    const int column = mLabelFPS->x() + labelWidth + kLabelGap;
    for (QWidget* popUp : {static_cast<QWidget*>(mPopBtnFPS), static_cast<QWidget*>(mPopBtnCodec),
                           static_cast<QWidget*>(mPopSystemSound), static_cast<QWidget*>(mPopMicrophone),
                           static_cast<QWidget*>(mBtnOpenSystemSoundSettings)})
        moveX(popUp, column);
    mPopBtnCodec->resize(mPopBtnFPS->width(), mPopBtnCodec->height());
    // 508 - 16 = 492. The audio pop-ups use the video box's right edge too, so both boxes must
    // keep the same width. With the column at 114 these pop-ups become 378 wide.
    const int boxRight = mBoxVideo->width() - kBoxMargin;
    for (QWidget* popUp : {mPopSystemSound, mPopMicrophone})
        popUp->resize(boxRight - column, popUp->height());
    // Room at both ends of its text, as the click-effects button has: the
    // style's own size leaves the text against the border.
    mBtnOpenSystemSoundSettings->resize(mBtnOpenSystemSoundSettings->sizeHint().width() + 20,
                                        mBtnOpenSystemSoundSettings->height());

    // Each step reads the place the one before it set, so the frame-rate pop-up must already be in
    // its column. From column 114 its right edge is 214 and the label goes to 234; a label 60 wide
    // ends at 294, the quality pop-up starts at 302 and takes the 190 left up to 492.
    sizeToFit(mLabelQuality);
    moveX(mLabelQuality, right(mPopBtnFPS) + 20);
    moveX(mPopBtnQuality, right(mLabelQuality) + kLabelGap);
    mPopBtnQuality->resize(boxRight - mPopBtnQuality->x(), mPopBtnQuality->height());
}

// changeLanguageText stores the language it labels in, so when the sheet is already up to date the
// two compare equal and the relabelling, with its new quality menu and layout, is skipped.
void MainPrefrencesWindowController::relabelIfLanguageChanged()
{
    // The main window passes a language switch on to this sheet; without one
    // (or before it has done so) the sheet relabels itself.
    if (m_labelledLanguage != AppSettings::ClientLanguage())
        changeLanguageText();
}
