// The preferences sheet: OK and Cancel, language and quality, the devices,
// the hot keys and the click-effect settings.
#include "app/preferences/MainPrefrencesWindowController.h"

#include "app/preferences/ClickEffectSheet.h"
#include "app/preferences/HotKeyAvailability.h"
#include "app/preferences/PopUpButton.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/ZTAudioKextKit.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/Log.h"
#include "shared/ScriptSource.h"
#include "shared/ToolHotKey.h"
#include "shared/ToolScript.h"
#include "shared/ToolString.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ShowUI.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <atomic>

namespace {

const QString kHotKeyKeys[] = {QStringLiteral("HotKeyStartRecord"), QStringLiteral("HotKeyStopRecord"),
                               QStringLiteral("HotKeyPauseOrResumeRecord"), QStringLiteral("HotKeyShowRecordPanel")};

// The login item is refreshed off the main thread; two quick saves must not
// leave the earlier wish in place, so the refresh runs under one lock and
// reads the latest wish there.
QMutex loginItemMutex;
std::atomic<bool> loginItemWish{false};

} // namespace

// ---------------------------------------------------------------- OK, Cancel

void MainPrefrencesWindowController::actionForSaveSettings() { closeWindowForReturnCode(kReturnOK); }

void MainPrefrencesWindowController::actionForCancelSettings() { closeWindowForReturnCode(kReturnCancel); }

void MainPrefrencesWindowController::reject() { actionForCancelSettings(); }

void MainPrefrencesWindowController::closeWindowForReturnCode(int code)
{
    done(code);
    m_openAndShowIndex = 0;
    mPreferenceTabView->setCurrentIndex(0);
}

void MainPrefrencesWindowController::switchChangeSettings(bool save)
{
    if (!save) {
        Lang::changeLangWithLang(mLastClientLang);
        relabelIfLanguageChanged();
        AppSettings::setQualityName(mLastQualityName);
        if (m_videoQualityIsChanged)
            m_videoQualityIsChanged(mLastQualityName);
        return;
    }

    AppSettings::setBoolAudoGenerateFileName(mBtnCheckAudioGenerateFileName->isChecked());
    AppSettings::setBoolMinimizeMainWindowBeforeRecording(mBtnCheckMinimizeMainWindowBeforeRecording->isChecked());
    AppSettings::setBoolShowCountdonwBeforeRecording(mBtnCheckShowCountdownBeforeRecording->isChecked());
    AppSettings::setBoolBeepOnStartOrStopRecord(mBtnCheckBeepOnStartOrStopRecord->isChecked());
    AppSettings::setBoolShowBoundaryWhenRecording(mBtnCheckShowRecordingBoundary->isChecked());
    AppSettings::setBoolCaptureMouseCursor(mBtnCheckCaptureMouseCursor->isChecked());
    AppSettings::setBoolShowRecordPanelWhenRecording(mBtnCheckShowRecordPanel->isChecked());
    AppSettings::setAutoLaunch(mBtnAutoStart->isChecked());

    saveLoginItem(mBtnAutoStart->isChecked());

    AppSettings::setFPSName(mPopBtnFPS->titleOfSelectedItem());
    AppSettings::setQualityName(mPopBtnQuality->titleOfSelectedItem());
    AppSettings::setRecordFileCodec(mPopBtnCodec->titleOfSelectedItem());

    for (int i = 0; i < 4; ++i)
        AppSettings::setHotKeyValue(hotKeyTextOf(m_recorders[i]), kHotKeyKeys[i]);
    platform::NotificationCenter::defaultCenter().postNotification(QStringLiteral("HotKeyValueIsChanged"));

    if (!ToolString::isEqual(mLastSelectedAudioInputName, ZTAudioKextKit::getDefaultAudioInputName())) {
        if (AudioKextManager::changeAudioInputDeviceWithName(mLastSelectedAudioInputName)) {
            const QString line = QStringLiteral("change audio input device :%1 succ").arg(mLastSelectedAudioInputName);
            CommLog::I(line);
            Log(line);
        } else {
            CommLog::W(QStringLiteral("change audio input device :%1 failed").arg(mLastSelectedAudioInputName));
        }
    }
    if (!ToolString::isEqual(mLastSelectedAudioOutputName, ZTAudioKextKit::getDefaultAudioOutputName())) {
        if (AudioKextManager::changeAudioOutputDeviceWithName(mLastSelectedAudioOutputName))
            CommLog::I(QStringLiteral("change audio output device :%1 succ").arg(mLastSelectedAudioOutputName));
        else
            CommLog::W(QStringLiteral("change audio output device :%1 failed").arg(mLastSelectedAudioOutputName));
    }

    mLastClientLang = AppSettings::ClientLanguage();
    mLastQualityName = AppSettings::qualityName();

    platform::NotificationCenter::defaultCenter().postNotification(QStringLiteral("notification.appInfo.update"));
}

void MainPrefrencesWindowController::saveLoginItem(bool autoStart)
{
    loginItemWish = autoStart;
    platform::GlobalQueue::async([] {
        QMutexLocker lock(&loginItemMutex);
        AppSettings::unregisterAppLaunchWhenComputerPowerOn();
        if (loginItemWish)
            AppSettings::registerAppLaunchWhenComputerPowerOn();
    });
}

// ---------------------------------------------------------- language, quality

void MainPrefrencesWindowController::actionForChangeLanguage()
{
    Lang::changeLangWithLangName(mPopBtnLanguage->titleOfSelectedItem());
    relabelIfLanguageChanged();
}

void MainPrefrencesWindowController::actionForQualityChanged()
{
    if (m_videoQualityIsChanged)
        m_videoQualityIsChanged(mPopBtnQuality->titleOfSelectedItem());
    checkQualityName();
}

void MainPrefrencesWindowController::checkQualityName()
{
    if (mPopBtnQuality->titleOfSelectedItem() == Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityLow"))) {
        mPopBtnFPS->setTitle(QStringLiteral("15"));
        mPopBtnFPS->setEnabled(false);
    } else {
        mPopBtnFPS->setEnabled(true);
    }
}

void MainPrefrencesWindowController::actionForChangeMouseCaptureState()
{
    mBtnShowMouseCursorSettings->setEnabled(mBtnCheckCaptureMouseCursor->isChecked());
}

// ------------------------------------------------------------------ devices

QMenu* MainPrefrencesWindowController::deviceMenu(const QStringList& names, const QString& currentDefault, bool output)
{
    auto* menu = new QMenu;
    const auto addItem = [&](const QString& title, bool on) {
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        item->setChecked(on);
        connect(item, &QAction::triggered, this, [this, item, output] {
            if (output)
                actionForChangeAudioOutputDevice(item);
            else
                actionForChangeAudioInputDevice(item);
        });
    };
    for (const QString& name : names)
        addItem(name, name == currentDefault);
    if (names.isEmpty())
        addItem(Lang::LangWithKeys(QStringLiteral("Comm:None")), true);
    return menu;
}

QMenu* MainPrefrencesWindowController::getSystemSoundDeviceMenu()
{
    return deviceMenu(AudioKextManager::getAudioOutputDeviceNames(), AudioKextManager::getDefaultAudioOutputName(),
                      true);
}

QMenu* MainPrefrencesWindowController::getMicrophoneDeviceMenu()
{
    return deviceMenu(AudioKextManager::getAudioInputDeviceNames(), AudioKextManager::getDefaultAudioInputName(),
                      false);
}

void MainPrefrencesWindowController::actionForChangeAudioOutputDevice(QAction* item)
{
    mLastSelectedAudioOutputName = item->text();
}

void MainPrefrencesWindowController::actionForChangeAudioInputDevice(QAction* item)
{
    mLastSelectedAudioInputName = item->text();
}

void MainPrefrencesWindowController::refreshDeviceMenus()
{
    // Devices come and go between openings; what the pop-ups showed stays.
    for (auto [popUp, menu] : {std::pair{mPopSystemSound, getSystemSoundDeviceMenu()},
                               std::pair{mPopMicrophone, getMicrophoneDeviceMenu()}}) {
        const QString shown = popUp->titleOfSelectedItem();
        popUp->adoptMenu(menu);
        popUp->setTitle(shown);
    }
}

void MainPrefrencesWindowController::actionForOpenSystemPreferencesSound()
{
    // The script only starts the settings program, but it is a child
    // process: the window does not wait for it. Its result is not used.
    platform::GlobalQueue::async([] { ToolScript::loadScriptWithSource(ScriptSource::SystemPreferencesSoundScript()); });
}

// ----------------------------------------------------------------- hot keys

int MainPrefrencesWindowController::recorderIndex(const ZTShortcutRecorderControl* control) const
{
    for (int i = 0; i < 4; ++i)
        if (m_recorders[i] == control)
            return i;
    return -1;
}

QString MainPrefrencesWindowController::hotKeyTextOf(const ZTShortcutRecorderControl* control) const
{
    return ToolHotKey::stringFromHotModifiterFlagsValue(control->modifierFlagsValue(), control->keyValue());
}

void MainPrefrencesWindowController::shortcutRecordDidDone(ZTShortcutRecorderControl* control, const QString& keyValue,
                                                           quint64 modifierFlagsValue)
{
    const int index = recorderIndex(control);
    if (index < 0)
        return;
    QStringList others;
    for (int i = 0; i < 4; ++i)
        if (i != index)
            others << hotKeyTextOf(m_recorders[i]);
    int other = -1;
    const QString hotKey = ToolHotKey::stringFromHotModifiterFlagsValue(modifierFlagsValue, keyValue);
    const HotKeyAvailability::Answer answer = HotKeyAvailability::check(hotKey, others, &other);
    if (answer == HotKeyAvailability::Answer::Free) {
        m_shownHotKeys[index] = {keyValue, modifierFlagsValue};
        return;
    }

    // Refused: the control shows what it showed before, and the user learns why.
    control->setOldShortcutKeyValue(m_shownHotKeys[index].keyValue, m_shownHotKeys[index].modifierFlags);
    QString message;
    if (answer == HotKeyAvailability::Answer::UsedByAnotherHotKey) {
        const char* actions[] = {"Options:GeneralHotkeyStart", "Options:GeneralHotkeyStop",
                                 "Options:GeneralHotkeyPause", "Options:HotkeyShowOrHiddenRecToolbar"};
        const int owner = other < index ? other : other + 1; // `others` leaves this control out
        message = Lang::LangWithKeys(QStringLiteral("Options:HotkeyUsedByHotkey"))
                      .replace(QStringLiteral("[#Action#]"), Lang::LangWithKeys(QString::fromLatin1(actions[owner])));
    } else {
        message = Lang::LangWithKeys(QStringLiteral("Options:HotkeyUsedByAnotherProgram"));
    }
    CommLog::I(QStringLiteral("hot key \"%1\" refused in the preferences").arg(hotKey));
    ShowUI::showAlertMessage(message, AppSettings::AppName(), this, AlertSheet::Warning);
}

void MainPrefrencesWindowController::shortcutRecordDidCancel(ZTShortcutRecorderControl* control)
{
    const int index = recorderIndex(control);
    if (index >= 0)
        m_shownHotKeys[index] = {control->keyValue(), control->modifierFlagsValue()};
}

void MainPrefrencesWindowController::shortcutRecordClear(ZTShortcutRecorderControl* control)
{
    const int index = recorderIndex(control);
    if (index >= 0)
        m_shownHotKeys[index] = {};
}

// ------------------------------------------------------------ click effects

void MainPrefrencesWindowController::actionForOpenMouseSettingWindow()
{
    // The preferences step aside while the click-effect sheet is shown; the
    // main window's end handler ignores this close.
    done(kReturnNone);
    const bool shown = ClickEffectSheet::runOnWindow(m_mainWindow);
    didSelectMouseHotSpotFromMousePanel(shown ? kReturnOK : kReturnNone);
}

void MainPrefrencesWindowController::didSelectMouseHotSpotFromMousePanel(int)
{
    open();
}
