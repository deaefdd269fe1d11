// The preferences sheet: OK and Cancel, language and quality, the devices,
// the hot keys and the click-effect settings.
#include "app/preferences/MainPrefrencesWindowController.h"

#include "app/preferences/ClickEffectSheet.h"
#include "app/preferences/HotKeyAvailability.h"
#include "app/preferences/PopUpButton.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/OwnAudioDevices.h"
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

// Same order as m_recorders: switchChangeSettings stores recorder i under key i, so reordering one
// list without the other would save a hot key under another action's key.
const QString kHotKeyKeys[] = {QStringLiteral("HotKeyStartRecord"), QStringLiteral("HotKeyStopRecord"),
                               QStringLiteral("HotKeyPauseOrResumeRecord"), QStringLiteral("HotKeyShowRecordPanel")};

// Output and input devices that are ours or stand for system sound: the
// system-sound and microphone pop-ups show nothing chosen for them.
const QStringList kVirtualDeviceNames = {OwnAudioDevices::aggregateDeviceName(), OwnAudioDevices::virtualDeviceName(),
                                         QStringLiteral("Soundflower"), QStringLiteral("System Sound")};

// The login item is refreshed off the main thread; two quick saves must not
// leave the earlier wish in place, so the refresh runs under one lock and
// reads the latest wish there.
QMutex loginItemMutex;
// Atomic because the main thread writes it without taking loginItemMutex, while the background
// block reads it under that lock.
std::atomic<bool> loginItemWish{false};

} // namespace

// ---------------------------------------------------------------- OK, Cancel

void MainPrefrencesWindowController::actionForSaveSettings() { closeWindowForReturnCode(kReturnOK); }

void MainPrefrencesWindowController::actionForCancelSettings() { closeWindowForReturnCode(kReturnCancel); }

// QDialog's own reject() would also end with code 0, but it would skip the return to the first tab
// that closeWindowForReturnCode makes.
void MainPrefrencesWindowController::reject() { actionForCancelSettings(); }

void MainPrefrencesWindowController::closeWindowForReturnCode(int code)
{
    // done() emits finished(), and the handler PreferencesWindowOpener connected runs
    // switchChangeSettings inside that call. The controls are therefore read, or language and
    // quality put back, before the lines below reset the tab.
    done(code);
    m_openAndShowIndex = 0;
    mPreferenceTabView->setCurrentIndex(0);
}

void MainPrefrencesWindowController::switchChangeSettings(bool save)
{
    // Cancel has just two things to undo, and both come from the mLast fields. The quality goes
    // back in two places: the stored setting, and the handler that was told of each choice made
    // while the sheet was open.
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

    // Titles are stored, not positions. With Low quality chosen, checkQualityName has put the
    // title "15" in the frame-rate pop-up, so 15 is the rate saved here.
    AppSettings::setFPSName(mPopBtnFPS->titleOfSelectedItem());
    AppSettings::setQualityName(mPopBtnQuality->titleOfSelectedItem());
    AppSettings::setRecordFileCodec(mPopBtnCodec->titleOfSelectedItem());

    // Reads what each recorder holds now. Refused hot keys were already taken back in
    // shortcutRecordDidDone, so no second availability check is made here.
    for (int i = 0; i < 4; ++i)
        AppSettings::setHotKeyValue(hotKeyTextOf(m_recorders[i]), kHotKeyKeys[i]);
    // Posted once, after all four are stored, so a listener that reads the settings finds the
    // complete new set and not a mix of old and new.
    platform::NotificationCenter::defaultCenter().postNotification(QStringLiteral("HotKeyValueIsChanged"));

    applyChosenDevices();

    // What was just saved becomes the state that a Cancel at a later opening returns to. Without
    // these two lines that Cancel would bring back the language and quality from before this OK.
    mLastClientLang = AppSettings::ClientLanguage();
    mLastQualityName = AppSettings::qualityName();

    platform::NotificationCenter::defaultCenter().postNotification(QStringLiteral("notification.appInfo.update"));
    CommLog::I(QStringLiteral("preferences saved"));
}

// Input and output are handled independently, so a failed input change does not stop the output
// change. Each is changed only if the user picked a device and it differs from the current
// default: picking "A" while "A" is already the default makes no call.
void MainPrefrencesWindowController::applyChosenDevices()
{
    // The default is read again at OK, not taken from the opening, because it may have changed
    // while the sheet was open.
    const QString input = ZTAudioKextKit::getDefaultAudioInputName();
    if (m_audioInputChosen && !ToolString::isEqual(mLastSelectedAudioInputName, input)) {
        if (AudioKextManager::changeAudioInputDeviceWithName(mLastSelectedAudioInputName)) {
            const QString line = QStringLiteral("change audio input device :%1 succ").arg(mLastSelectedAudioInputName);
            CommLog::I(line);
            Log(line);
        } else {
            CommLog::W(QStringLiteral("change audio input device :%1 failed").arg(mLastSelectedAudioInputName));
        }
    }
    // This fresh name serves twice: to skip a change that is not needed, and to notice below that
    // one of the virtual devices is the default right now.
    const QString output = ZTAudioKextKit::getDefaultAudioOutputName();
    if (!m_audioOutputChosen || ToolString::isEqual(mLastSelectedAudioOutputName, output))
        return;
    // Our virtual device is the default output only while a recording (one
    // a task started while the sheet was open, say) takes the system sound
    // through it: moving the default would silence that recording.
    if (kVirtualDeviceNames.contains(output)) {
        CommLog::W(QStringLiteral("change audio output device :%1 left: a recording takes the system sound through %2")
                       .arg(mLastSelectedAudioOutputName, output));
        return;
    }
    if (AudioKextManager::changeAudioOutputDeviceWithName(mLastSelectedAudioOutputName))
        CommLog::I(QStringLiteral("change audio output device :%1 succ").arg(mLastSelectedAudioOutputName));
    else
        CommLog::W(QStringLiteral("change audio output device :%1 failed").arg(mLastSelectedAudioOutputName));
}

void MainPrefrencesWindowController::saveLoginItem(bool autoStart)
{
    // Set before the block is queued, so every block that runs from now on sees this wish or a
    // newer one. With two quick saves, on and then off, the last block to run reads false and
    // leaves the login item unregistered.
    loginItemWish = autoStart;
    platform::GlobalQueue::async([] {
        QMutexLocker lock(&loginItemMutex);
        // Unregistering comes first in both cases, so switching the option off simply means
        // leaving out the second step. The block captures nothing from the sheet and does not
        // depend on its lifetime.
        AppSettings::unregisterAppLaunchWhenComputerPowerOn();
        if (loginItemWish)
            AppSettings::registerAppLaunchWhenComputerPowerOn();
    });
}

// ---------------------------------------------------------- language, quality

void MainPrefrencesWindowController::actionForChangeLanguage()
{
    // Takes the displayed language name, whereas the Cancel path passes a stored language value to
    // changeLangWithLang. mLastClientLang is left alone here, which is what lets Cancel go back.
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
    // Compares displayed text, so it works only while the pop-up's titles are in the current
    // language. After a language switch the quality titles must be relabelled before this is
    // called.
    if (mPopBtnQuality->titleOfSelectedItem() == Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityLow"))) {
        // setTitle blocks the pop-up's signals and adds a "15" item if the menu has none, so the
        // rate is shown whatever the list holds.
        mPopBtnFPS->setTitle(QStringLiteral("15"));
        mPopBtnFPS->setEnabled(false);
    } else {
        // Leaving Low only unlocks the pop-up: it goes on showing 15 until another rate is chosen.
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
    // Created without a parent, so it leaks unless the caller takes it over; showCurrentDevices
    // hands it to adoptMenu.
    auto* menu = new QMenu;
    const auto addItem = [&](const QString& title, bool on) {
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        // setChecked does not emit triggered, so marking the default here does not count as a
        // choice by the user. Only PopUpButton's trigger() after a real pick reaches the handlers
        // below.
        item->setChecked(on);
        connect(item, &QAction::triggered, this, [this, item, output] {
            if (output)
                actionForChangeAudioOutputDevice(item);
            else
                actionForChangeAudioInputDevice(item);
        });
    };
    // Matching is by name. If no name equals the default, no item is checked and
    // PopUpButton::setMenu selects the first one.
    for (const QString& name : names)
        addItem(name, name == currentDefault);
    // A checked placeholder keeps the pop-up from being blank when there are no devices.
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
    // Only notes the pick. The system default stays as it is until OK runs applyChosenDevices, so
    // Cancel has no device to put back.
    mLastSelectedAudioOutputName = item->text();
    m_audioOutputChosen = true;
}

void MainPrefrencesWindowController::actionForChangeAudioInputDevice(QAction* item)
{
    mLastSelectedAudioInputName = item->text();
    m_audioInputChosen = true;
}

void MainPrefrencesWindowController::showCurrentDevices()
{
    // Devices and defaults change between openings (outside the program, or
    // by a recording's routing): each opening shows them as they are now.
    mLastSelectedAudioInputName = AudioKextManager::getDefaultAudioInputName();
    mLastSelectedAudioOutputName = AudioKextManager::getDefaultAudioOutputName();
    // Cleared at each filling, so a pick from an earlier opening that ended with Cancel cannot be
    // applied by a later OK.
    m_audioInputChosen = false;
    m_audioOutputChosen = false;
    // The menus must be filled before the titles are blanked below, because setMenu clears the
    // list, including any item setTitle added. The buttons own the new menus and dispose of the
    // previous ones.
    mPopSystemSound->adoptMenu(getSystemSoundDeviceMenu());
    mPopMicrophone->adoptMenu(getMicrophoneDeviceMenu());
    // Ours, or standing for system sound: nothing shows as chosen.
    if (kVirtualDeviceNames.contains(mLastSelectedAudioOutputName))
        mPopSystemSound->setTitle(QString());
    if (kVirtualDeviceNames.contains(mLastSelectedAudioInputName))
        mPopMicrophone->setTitle(QString());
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
    // The three recorder callbacks take -1 to mean a control that is not one of the four, and
    // ignore the report.
    return -1;
}

QString MainPrefrencesWindowController::hotKeyTextOf(const ZTShortcutRecorderControl* control) const
{
    // The same text form is used for saving and for the clash check, so hot keys can be compared
    // as plain strings.
    return ToolHotKey::stringFromHotModifiterFlagsValue(control->modifierFlagsValue(), control->keyValue());
}

void MainPrefrencesWindowController::shortcutRecordDidDone(ZTShortcutRecorderControl* control, const QString& keyValue,
                                                           quint64 modifierFlagsValue)
{
    const int index = recorderIndex(control);
    if (index < 0)
        return;
    // Taken from the controls, not from the stored settings, so a clash with another hot key
    // changed in this sheet but not yet saved is also found.
    QStringList others;
    for (int i = 0; i < 4; ++i)
        if (i != index)
            others << hotKeyTextOf(m_recorders[i]);
    int other = -1;
    const QString hotKey = ToolHotKey::stringFromHotModifiterFlagsValue(modifierFlagsValue, keyValue);
    const HotKeyAvailability::Answer answer = HotKeyAvailability::check(hotKey, others, &other);
    if (answer == HotKeyAvailability::Answer::Free) {
        // Only an accepted hot key is remembered, so a later refusal falls back to the last good
        // one.
        m_shownHotKeys[index] = {keyValue, modifierFlagsValue};
        return;
    }

    // Refused: the control shows what it showed before, and the user learns why.
    control->setOldShortcutKeyValue(m_shownHotKeys[index].keyValue, m_shownHotKeys[index].modifierFlags);
    QString message;
    if (answer == HotKeyAvailability::Answer::UsedByAnotherHotKey) {
        const char* actions[] = {"Options:GeneralHotkeyStart", "Options:GeneralHotkeyStop",
                                 "Options:GeneralHotkeyPause", "Options:HotkeyShowOrHiddenRecToolbar"};
        // Example for Stop (index 1): `others` holds Start, Pause and the panel hot key at 0, 1
        // and 2. A clash at 0 stays 0, Start; a clash at 1 becomes 2, Pause.
        const int owner = other < index ? other : other + 1; // `others` leaves this control out
        message = Lang::LangWithKeys(QStringLiteral("Options:HotkeyUsedByHotkey"))
                      .replace(QStringLiteral("[#Action#]"), Lang::LangWithKeys(QString::fromLatin1(actions[owner])));
    } else {
        message = Lang::LangWithKeys(QStringLiteral("Options:HotkeyUsedByAnotherProgram"));
    }
    CommLog::I(QStringLiteral("hot key \"%1\" refused in the preferences").arg(hotKey));
    ShowUI::showAlertMessage(message, Lang::LangWithKeys(QStringLiteral("Options:HotkeyNotSet")), this,
                             AlertSheet::Warning);
}

void MainPrefrencesWindowController::shortcutRecordDidCancel(ZTShortcutRecorderControl* control)
{
    const int index = recorderIndex(control);
    // After a cancelled recording, whatever the control now holds becomes the value that a later
    // refusal gives back.
    if (index >= 0)
        m_shownHotKeys[index] = {control->keyValue(), control->modifierFlagsValue()};
}

void MainPrefrencesWindowController::shortcutRecordClear(ZTShortcutRecorderControl* control)
{
    const int index = recorderIndex(control);
    // Remembers an empty key with no modifiers, so a refusal after clearing leaves the recorder
    // empty and does not revive the hot key the user removed.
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
    // The code makes no difference to what follows: didSelectMouseHotSpotFromMousePanel ignores it
    // and reopens the preferences either way.
    didSelectMouseHotSpotFromMousePanel(shown ? kReturnOK : kReturnNone);
}

void MainPrefrencesWindowController::didSelectMouseHotSpotFromMousePanel(int)
{
    // Plain open() and not beginSheet(), so no tab is selected again after a delay. As the interim
    // close also bypassed closeWindowForReturnCode, the user returns to the same tab with unsaved
    // edits in place.
    open();
}
