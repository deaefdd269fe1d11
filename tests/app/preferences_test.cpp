/*
 * Tests the preferences sheet within one process: controls are worked through Qt calls instead of
 * real keys and clicks, and results are read back from AppSettings, the quality handler and the
 * posted notifications. A Host supplies the window and the opener, and the tests find the sheet's
 * controls by object name. Quality and language act the moment they are chosen and Cancel has to
 * put them back, while the other choices wait for OK. Where a test sets nothing it expects the
 * defaults, such as 30 frames per second or alt T for stop, so each one needs to start from fresh
 * settings.
 */
#include "app/preferences/HotKeyAvailability.h"
#include "app/preferences/MainPrefrencesWindowController.h"
#include "app/preferences/PopUpButton.h"
#include "app/preferences/PreferencesWindowOpener.h"
#include "platform/Autostart.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "region/MouseHotSpotPanel.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ToolHotKey.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ZTShortcutRecorderControl.h"
#include "shared/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// The main window as the sheet sees it: a window to sit on and a quality
// handler that records what it was given.
struct Host {
    // The window and the list come before the opener, which holds the window's address and a
    // handler that writes to the list. Members are destroyed in reverse, so the opener goes first.
    QWidget window;
    QStringList qualities;
    PreferencesWindowOpener opener{&window, [this](const QString& quality) { qualities << quality; }};

    // Returns without waiting for the tab asked for, which is shown a little later. The opener is
    // expected to keep one sheet, since tests call open() again and go on using the pointer from
    // the first call.
    MainPrefrencesWindowController* open(int tab = 0)
    {
        opener._openPreferencesWindowWithTabIndex(tab);
        return opener.mPreferencesWindow();
    }
};

// A missing control is reported by its name, yet null is still returned and the test runs on.
template <class T>
T* find(QWidget* sheet, const char* name)
{
    T* child = sheet->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A user's choice of a pop-up item by its title.
void choose(PopUpButton* popUp, const QString& title)
{
    const int index = popUp->findText(title);
    // Stops this helper only; the calling test continues with the old selection.
    ASSERT_GE(index, 0) << title.toStdString();
    // Setting the index in code does not send activated(), which Qt keeps for a user's choice, so
    // the signal is emitted by hand to reach the sheet's handlers.
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
}

// Puts a combination such as "ctrl shift F5" into a control as key F5 with the Control and Shift
// flags; an empty string empties it. Tests that want the sheet to judge the combination call
// shortcutRecordDidDone() themselves afterwards.
void setHotKey(ZTShortcutRecorderControl* control, const QString& hotKey)
{
    control->setOldShortcutKeyValue(hotKey.isEmpty() ? QString() : ToolHotKey::getKeyValueOfShortcut(hotKey),
                                    ToolHotKey::getModifiterFlagsValueOfShortcut(hotKey));
}

// Records the notifications the sheet posts, in order.
struct Announcements {
    QStringList names;
    // Each observer's handler holds this object's address, so an Announcements must stay where it
    // was made and not be copied or moved.
    std::vector<platform::ScopedObserver> observers;
    Announcements()
    {
        for (const char* name : {"HotKeyValueIsChanged", "notification.appInfo.update"})
            observers.emplace_back(QString::fromLatin1(name),
                                   [this](const platform::Notification& n) { names << n.name; });
    }
};

// The order has to match storedFlags() below: the tests pair a check box with its setting by index
// alone.
const char* const kCheckBoxes[] = {"mBtnAutoStart",
                                   "mBtnCheckAudioGenerateFileName",
                                   "mBtnCheckMinimizeMainWindowBeforeRecording",
                                   "mBtnCheckShowCountdownBeforeRecording",
                                   "mBtnCheckBeepOnStartOrStopRecord",
                                   "mBtnCheckShowRecordingBoundary",
                                   "mBtnCheckShowRecordPanel",
                                   "mBtnCheckCaptureMouseCursor"};

// The eight settings in the check boxes' order.
QList<bool> storedFlags()
{
    return {AppSettings::getAutoLaunch(),
            AppSettings::isAutoGenerateFileName(),
            AppSettings::isMinimizeMainWindowBeforeRecording(),
            AppSettings::isShowCountdownBeforeRecording(),
            AppSettings::isBeepOnStartOrStopRecord(),
            AppSettings::isShowBoundaryWhenRecording(),
            AppSettings::isShowRecordPanelWhenRecording(),
            AppSettings::isCaptureMouseCaptuer()};
}

QStringList storedHotKeys()
{
    // Start, stop, pause, panel: the expected lists in the tests rely on this order. A cleared hot
    // key gives an empty string and keeps its place.
    QStringList keys;
    for (const char* key : {"HotKeyStartRecord", "HotKeyStopRecord", "HotKeyPauseOrResumeRecord", "HotKeyShowRecordPanel"})
        keys << AppSettings::getHotKeyValueFromUserDefaultsKey(QString::fromLatin1(key));
    return keys;
}

// A quality is stored as its word in the current language, so these three look the word up on each
// call. After a switch to German, low() gives the German word.
QString low() { return Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityLow")); }
QString medium() { return Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityMedium")); }
QString high() { return Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityHigh")); }

} // namespace

TEST(PreferencesSheet, ItShowsTheStoredSettings)
{
    // The settings are written before the sheet opens, because it takes them over on opening.
    AppSettings::setAutoLaunch(false);
    AppSettings::setBoolMinimizeMainWindowBeforeRecording(false);
    AppSettings::setBoolShowRecordPanelWhenRecording(false);
    AppSettings::setBoolCaptureMouseCursor(false);
    AppSettings::setFPSName(QStringLiteral("25"));
    AppSettings::setQualityName(medium());
    AppSettings::setRecordFileCodec(QStringLiteral("AVI"));
    AppSettings::setHotKeyValue(QStringLiteral("ctrl shift F5"), QStringLiteral("HotKeyStartRecord"));
    // An empty string stands for a hot key the user has removed; its control has to come up empty
    // and not with the default.
    AppSettings::setHotKeyValue(QString(), QStringLiteral("HotKeyShowRecordPanel"));

    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    const QList<bool> flags = storedFlags();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(find<QCheckBox>(sheet, kCheckBoxes[i])->isChecked(), flags.at(i)) << kCheckBoxes[i];
    // Mouse capture was stored as off, so the button for its details starts disabled. The click
    // below enables it at once, with no OK needed.
    EXPECT_FALSE(find<QPushButton>(sheet, "mBtnShowMouseCursorSettings")->isEnabled());
    find<QCheckBox>(sheet, "mBtnCheckCaptureMouseCursor")->click();
    EXPECT_TRUE(find<QPushButton>(sheet, "mBtnShowMouseCursorSettings")->isEnabled());

    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnFPS")->titleOfSelectedItem(), QStringLiteral("25"));
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnFPS")->itemTitles(),
              (QStringList{"15", "20", "23", "25", "30", "50", "60"}));
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnQuality")->titleOfSelectedItem(), medium());
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnCodec")->titleOfSelectedItem(), QStringLiteral("AVI"));
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnLanguage")->titleOfSelectedItem(), QStringLiteral("English"));

    auto* start = find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart");
    EXPECT_EQ(start->keyValue(), QStringLiteral("F5"));
    EXPECT_EQ(start->modifierFlagsValue(), ToolHotKey::kControlMask | ToolHotKey::kShiftMask);
    // Not set above, so this is the default stop key.
    EXPECT_EQ(find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStop")->keyValue(), QStringLiteral("T"));
    EXPECT_TRUE(find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlShowRecordPanel")->keyValue().isEmpty());
}

TEST(PreferencesSheet, OkStoresEveryChoiceInOrderAndAnnouncesIt)
{
    Announcements announced;
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    // Taken before the clicks, so the test only asks that each flag ends up reversed, whatever its
    // default was.
    const QList<bool> before = storedFlags();
    for (const char* name : kCheckBoxes)
        find<QCheckBox>(sheet, name)->click();
    choose(find<PopUpButton>(sheet, "mPopBtnFPS"), QStringLiteral("50"));
    choose(find<PopUpButton>(sheet, "mPopBtnQuality"), medium());
    choose(find<PopUpButton>(sheet, "mPopBtnCodec"), QStringLiteral("MP4"));
    setHotKey(find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart"), QStringLiteral("ctrl shift F5"));
    find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlPause")->clear();
    // Nothing may be announced while the user is still choosing; other parts would otherwise read
    // settings that are not stored yet.
    EXPECT_TRUE(announced.names.isEmpty());
    EXPECT_EQ(host.qualities, QStringList{medium()}); // quality takes effect at once

    find<QPushButton>(sheet, "mBtnOK")->click();
    EXPECT_FALSE(sheet->isVisible());
    const QList<bool> after = storedFlags();
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(after.at(i), before.at(i)) << kCheckBoxes[i];
    EXPECT_EQ(AppSettings::FPSName(), QStringLiteral("50"));
    EXPECT_EQ(AppSettings::qualityName(), medium());
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("MP4"));
    // Start has the new combination and the cleared pause key is stored as empty, while stop and
    // panel keep their defaults.
    EXPECT_EQ(storedHotKeys(), (QStringList{"ctrl shift F5", "alt T", "", "alt E"}));
    // Two hot keys changed, yet each notification comes just once, the hot keys' before the
    // general one.
    EXPECT_EQ(announced.names, (QStringList{"HotKeyValueIsChanged", "notification.appInfo.update"}));

    // Start at login was on by default and is now off: our entry is gone.
    ASSERT_TRUE(platform::GlobalQueue::waitUntilIdle(10000));
    // The login entry is handled on the background queue, so the file can be judged only after the
    // queue has run dry.
    EXPECT_FALSE(QFileInfo::exists(platform::Autostart::entryPath()));
    // The same sheet again, with the box now unchecked: one more click turns start at login back
    // on, and the entry has to return.
    host.open();
    find<QCheckBox>(sheet, "mBtnAutoStart")->click();
    find<QPushButton>(sheet, "mBtnOK")->click();
    ASSERT_TRUE(platform::GlobalQueue::waitUntilIdle(10000));
    EXPECT_TRUE(QFileInfo::exists(platform::Autostart::entryPath()));
}

TEST(PreferencesSheet, CancelPutsBackLanguageAndQualityAndStoresNothingElse)
{
    // Gives Cancel a known quality to go back to, one that differs from the Low chosen below.
    AppSettings::setQualityName(high());
    const QList<bool> flags = storedFlags();
    const QStringList hotKeys = storedHotKeys();
    Announcements announced;
    Host host;
    MainPrefrencesWindowController* sheet = host.open();

    for (const char* name : kCheckBoxes)
        find<QCheckBox>(sheet, name)->click();
    choose(find<PopUpButton>(sheet, "mPopBtnFPS"), QStringLiteral("60"));
    choose(find<PopUpButton>(sheet, "mPopBtnCodec"), QStringLiteral("FLV"));
    setHotKey(find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart"), QStringLiteral("ctrl F9"));
    // Low is chosen while the sheet is still English, so the language switch that follows has to
    // carry the selection over to the translated item.
    choose(find<PopUpButton>(sheet, "mPopBtnQuality"), low());
    // The language switches at once, and the sheet speaks it at once.
    choose(find<PopUpButton>(sheet, "mPopBtnLanguage"), QStringLiteral("Deutsch"));
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("German"));
    EXPECT_EQ(find<QPushButton>(sheet, "mBtnCancel")->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(find<QTabWidget>(sheet, "mPreferenceTabView")->tabText(0), QStringLiteral("Allgemein"));
    // low() is looked up again here, so both sides are the German word.
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnQuality")->titleOfSelectedItem(), low()); // now in German

    sheet->reject(); // Escape
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("English"));
    EXPECT_EQ(find<QPushButton>(sheet, "mBtnCancel")->text(), QStringLiteral("Cancel"));
    // The language went back first, so high() is the English word again and the stored quality has
    // to be in that language too.
    EXPECT_EQ(AppSettings::qualityName(), high());
    // The handler was given Low the moment it was chosen, so Cancel has to hand it the old quality
    // again.
    EXPECT_EQ(host.qualities.last(), high());
    EXPECT_EQ(storedFlags(), flags);
    EXPECT_EQ(storedHotKeys(), hotKeys);
    // Neither was stored by this test, so both read as their defaults although 60 and FLV were
    // chosen in the sheet.
    EXPECT_EQ(AppSettings::FPSName(), QStringLiteral("30"));
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("MOV"));
    EXPECT_TRUE(announced.names.isEmpty());
    // The controls keep what the user left in them.
    host.open();
    // 60 was chosen, then Low forced it to 15. Putting High back does not bring the 60 back, so
    // the control still shows 15 while the settings hold 30.
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnFPS")->titleOfSelectedItem(), QStringLiteral("15"));
    EXPECT_EQ(find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart")->keyValue(), QStringLiteral("F9"));
}

// The value Cancel returns to must be the one in force at the latest opening, not the one from
// when the sheet was first made.
TEST(PreferencesSheet, CancelAfterAnEarlierOkRestoresTheSavedQuality)
{
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    choose(find<PopUpButton>(sheet, "mPopBtnQuality"), medium());
    find<QPushButton>(sheet, "mBtnOK")->click();
    host.open();
    choose(find<PopUpButton>(sheet, "mPopBtnQuality"), low());
    find<QPushButton>(sheet, "mBtnCancel")->click();
    EXPECT_EQ(AppSettings::qualityName(), medium());
    // Medium when chosen, Low when chosen, Medium again from Cancel. OK adds no call of its own,
    // as the quality was already in effect.
    EXPECT_EQ(host.qualities, (QStringList{medium(), low(), medium()}));
}

TEST(PreferencesSheet, AQualityStoredInAnotherLanguageShowsAsItsItemInThisOne)
{
    // German words, stored while the program runs in English, as after a change of language.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Mittel"), medium()},
        {QStringLiteral("Niedrig"), low()},
        {QStringLiteral("Hoch"), high()},
    };
    for (const auto& [stored, shown] : cases) {
        AppSettings::setQualityName(stored);
        // A new Host for each case, so that the selection comes from the stored word and not from
        // an earlier sheet.
        Host host;
        MainPrefrencesWindowController* sheet = host.open();
        auto* quality = find<PopUpButton>(sheet, "mPopBtnQuality");
        EXPECT_EQ(quality->titleOfSelectedItem(), shown) << stored.toStdString();
        // The stored word must be matched to one of the three items and not added as a fourth.
        EXPECT_EQ(quality->itemTitles(), (QStringList{high(), medium(), low()})) << "no item of another language";
        // The rule has to follow the meaning of the stored word: "Niedrig" disables the frame rate
        // just as the English word does.
        EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnFPS")->isEnabled(), shown != low()) << "the Low rule";
        sheet->close();
    }
}

// Low forces the frame rate to 15 and locks it. Leaving Low unlocks the control but keeps the 15,
// as the earlier rate is not remembered.
TEST(PreferencesSheet, LowQualityRecordsAtFifteenFramesPerSecond)
{
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    auto* fps = find<PopUpButton>(sheet, "mPopBtnFPS");
    auto* quality = find<PopUpButton>(sheet, "mPopBtnQuality");
    EXPECT_TRUE(fps->isEnabled());
    EXPECT_EQ(fps->titleOfSelectedItem(), QStringLiteral("30"));

    struct Step {
        QString quality;
        bool enabled;
        const char* fps;
    };
    // The rate was 30 before the first step. It drops to 15 with Low and is still 15 after High
    // and Medium; only the enabled state goes back and forth.
    const Step steps[] = {{low(), false, "15"}, {high(), true, "15"}, {low(), false, "15"}, {medium(), true, "15"}};
    for (const Step& step : steps) {
        choose(quality, step.quality);
        EXPECT_EQ(fps->isEnabled(), step.enabled) << step.quality.toStdString();
        EXPECT_EQ(fps->titleOfSelectedItem(), QString::fromLatin1(step.fps)) << step.quality.toStdString();
    }
    // The last step left Medium, so the rate can be set to 60 here. Low then overrides it before
    // OK, and 15 is what gets stored.
    choose(fps, QStringLiteral("60"));
    choose(quality, low());
    find<QPushButton>(sheet, "mBtnOK")->click();
    EXPECT_EQ(AppSettings::FPSName(), QStringLiteral("15"));
    EXPECT_EQ(AppSettings::qualityName(), low());
}

TEST(PreferencesSheet, OpeningWithLowStoredShowsFifteenDisabled)
{
    // A pair the sheet itself would not store. Opening has to apply the Low rule to it and not
    // show the stored 60.
    AppSettings::setQualityName(low());
    AppSettings::setFPSName(QStringLiteral("60"));
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    EXPECT_FALSE(find<PopUpButton>(sheet, "mPopBtnFPS")->isEnabled());
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnFPS")->titleOfSelectedItem(), QStringLiteral("15"));
}

TEST(PreferencesSheet, EachTabHasItsWindowHeightAndTheOpenerChoosesTheTab)
{
    Host host;
    MainPrefrencesWindowController* sheet = host.open(1);
    auto* tabs = find<QTabWidget>(sheet, "mPreferenceTabView");
    // Right after opening the general tab is still current; the tab asked for follows shortly,
    // hence the wait.
    EXPECT_EQ(tabs->currentIndex(), 0);
    ASSERT_TRUE(uidriver::waitUntil([&] { return tabs->currentIndex() == 1; }, 2000));
    EXPECT_EQ(sheet->openAndShowIndex(), 1);

    // Indexed by tab number, so the order has to be that of the tabs.
    const int heights[] = {MainPrefrencesWindowController::kHeightGeneral,
                           MainPrefrencesWindowController::kHeightRecording,
                           MainPrefrencesWindowController::kHeightHotKey};
    // The sheet is on tab 1 here, so each of the four steps is a real change of tab.
    for (int tab : {2, 0, 1, 2}) {
        // Read before each change: the window has to grow and shrink at its lower edge while its
        // top stays in place.
        const int top = sheet->geometry().top();
        tabs->setCurrentIndex(tab);
        // The new height is not there at once after the tab changes, so it is polled.
        EXPECT_TRUE(uidriver::waitUntil([&] { return sheet->height() == heights[tab]; }, 2000)) << tab;
        EXPECT_EQ(sheet->geometry().top(), top) << tab;
        EXPECT_EQ(sheet->width(), MainPrefrencesWindowController::kWidth);
    }

    // Every close goes back to the general tab; the next opening shows the
    // tab asked for then.
    find<QPushButton>(sheet, "mBtnCancel")->click();
    EXPECT_EQ(sheet->openAndShowIndex(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    host.open(0);
    // Long enough for a delayed tab switch to show itself; the sheet has to stay on the general
    // tab.
    uidriver::spin(700);
    EXPECT_EQ(tabs->currentIndex(), 0);
    find<QPushButton>(sheet, "mBtnOK")->click();
    host.open(1);
    EXPECT_TRUE(uidriver::waitUntil([&] { return tabs->currentIndex() == 1; }, 2000));
}

TEST(PreferencesSheet, OnlyOkAndCancelCodesReachTheSettings)
{
    Announcements announced;
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    // Leaves an unsaved change in the sheet, so that a code which wrongly saved would be seen in
    // the settings.
    find<QCheckBox>(sheet, "mBtnCheckBeepOnStartOrStopRecord")->click();
    for (int code : {MainPrefrencesWindowController::kReturnNone, 2, -1})
        host.opener.didEndEditingPrefrene(code);
    EXPECT_TRUE(AppSettings::isBeepOnStartOrStopRecord());
    EXPECT_TRUE(announced.names.isEmpty());
    // The same change is stored now, which shows that it was pending all along and the other codes
    // really passed it over.
    host.opener.didEndEditingPrefrene(MainPrefrencesWindowController::kReturnOK);
    EXPECT_FALSE(AppSettings::isBeepOnStartOrStopRecord());
}

TEST(PreferencesSheet, TheClickEffectButtonStepsAsideAndComesBackUnchanged)
{
    Host host;
    MainPrefrencesWindowController* sheet = host.open(0);
    // An unsaved change, which has to outlast the time the sheet is hidden.
    find<QCheckBox>(sheet, "mBtnCheckShowRecordingBoundary")->click();
    const bool boundary = find<QCheckBox>(sheet, "mBtnCheckShowRecordingBoundary")->isChecked();
    // The click-effect sheet runs on the main window meanwhile; it is cancelled.
    bool clickEffectsShown = false;
    // The click further down does not return until the click-effect panel is closed, because the
    // panel runs its own event loop. The timer is set beforehand and fires inside that loop, the
    // only place where the test can look at the panel.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* effects = dynamic_cast<MouseHotSpotPanel*>(widget); effects && effects->isVisible()) {
                // True only if the panel sits on the main window and the preferences are hidden at
                // that moment.
                clickEffectsShown = effects->parentWidget() == &host.window && !sheet->isVisible();
                // Ends the panel's loop. Without this the click below would never return.
                effects->buttonClickCancel();
            }
    });
    find<QPushButton>(sheet, "mBtnShowMouseCursorSettings")->click();
    EXPECT_TRUE(clickEffectsShown) << "on the main window, the preferences stepped aside";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(find<QCheckBox>(sheet, "mBtnCheckShowRecordingBoundary")->isChecked(), boundary);
    EXPECT_EQ(AppSettings::isShowBoundaryWhenRecording(), true); // nothing saved by the interim close
}

TEST(PreferencesSheet, WithoutDevicesEachMenuHoldsOneNoneItem)
{
    // No sound server for this process.
    qputenv("PULSE_SERVER", "unix:/nonexistent/reelwright-test");
    // The variable must be set before the sheet lists its devices. Sound clients take the server's
    // address from it, and nothing in this test clears it again.
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    for (const char* name : {"mPopSystemSound", "mPopMicrophone"}) {
        auto* popUp = find<PopUpButton>(sheet, name);
        // Asserted, because the check of the menu's first action below needs an item to be there.
        ASSERT_EQ(popUp->itemTitles(), QStringList{Lang::LangWithKeys(QStringLiteral("Comm:None"))}) << name;
        ASSERT_NE(popUp->menu(), nullptr);
        EXPECT_TRUE(popUp->menu()->actions().first()->isChecked()) << name;
        choose(popUp, Lang::LangWithKeys(QStringLiteral("Comm:None")));
    }
    // The remembered name is the plain word None, compared here without going through the
    // translated title.
    EXPECT_EQ(sheet->lastSelectedAudioOutputName(), QStringLiteral("None"));
    EXPECT_EQ(sheet->lastSelectedAudioInputName(), QStringLiteral("None"));
}

TEST(PreferencesSheet, ControlsAreLaidOutToFitTheirTextsInEitherLanguage)
{
    Host host;
    MainPrefrencesWindowController* sheet = host.open();
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("German")}) {
        // This changes the language without the sheet's own pop-up, so the sheet has to be told to
        // redo its texts and layout.
        Lang::changeLangWithLang(language);
        sheet->changeLanguageText();
        // Positions are relative to a control's parent. Comparing controls from two group boxes
        // therefore compares their distance from each box's own edge.
        const auto x = [&](const char* name) { return find<QWidget>(sheet, name)->x(); };
        const auto right = [&](const char* name) {
            auto* w = find<QWidget>(sheet, name);
            return w->x() + w->width();
        };
        auto* effects = find<QPushButton>(sheet, "mBtnShowMouseCursorSettings");
        // At least 200 wide, more for longer text: a hint of 150 gives 200, a hint of 210 gives
        // 230.
        EXPECT_EQ(effects->width(), std::max(200, effects->sizeHint().width() + 20));
        auto* sound = find<QPushButton>(sheet, "mBtnOpenSystemSoundSettings");
        // This button has no minimum and follows its text in either language.
        EXPECT_EQ(sound->width(), sound->sizeHint().width() + 20) << language.toStdString();
        EXPECT_EQ(x("mPopBtnLanguage"), right("mLabelLanguage") + 10);
        // The recording tab: one column of labels through both boxes, the
        // pop-ups in one column after it, the long ones to the boxes' margin.
        for (const char* label : {"mLabelFPS", "mLabelCodec", "mLabelSystemSound", "mLabelMicrophone"}) {
            // Equal widths, none below its own text's need, mean that the column is as wide as its
            // longest label requires.
            EXPECT_EQ(find<QWidget>(sheet, label)->width(), find<QWidget>(sheet, "mLabelFPS")->width()) << label;
            EXPECT_GE(find<QWidget>(sheet, label)->width(), find<QWidget>(sheet, label)->sizeHint().width()) << label;
        }
        for (const char* control : {"mPopBtnFPS", "mPopBtnCodec", "mPopSystemSound", "mPopMicrophone",
                                    "mBtnOpenSystemSoundSettings"})
            EXPECT_EQ(x(control), right("mLabelFPS") + 8) << control;
        // The right edge inside the box, less a margin of 16: in a box 500 wide the long pop-ups
        // end at 484.
        const int boxRight = find<QWidget>(sheet, "mBoxVideo")->width() - 16;
        for (const char* control : {"mPopBtnQuality", "mPopSystemSound", "mPopMicrophone"})
            EXPECT_EQ(right(control), boxRight) << control;
        // The quality pair shares the row with the frame rate: the label starts 20 after that
        // pop-up, and its own pop-up follows 8 after the label and runs to the margin.
        EXPECT_EQ(x("mLabelQuality"), right("mPopBtnFPS") + 20);
        EXPECT_EQ(x("mPopBtnQuality"), right("mLabelQuality") + 8);
        // Everything fits in the window, and nothing is left without text.
        for (QWidget* widget : sheet->findChildren<QWidget*>()) {
            // The name prefixes pick out the labels, push buttons and check boxes. Their positions
            // are mapped through the nested parents to the sheet's own coordinates before they are
            // compared with its width.
            if (widget->objectName().startsWith(QLatin1String("mLabel")) || widget->objectName().startsWith(QLatin1String("mBtn"))) {
                const QRect inSheet(widget->mapTo(sheet, QPoint(0, 0)), widget->size());
                EXPECT_LE(inSheet.right(), sheet->width()) << widget->objectName().toStdString();
                const QString text = widget->property("text").toString();
                // Labels are built as text plus a colon, so a lone colon means that the text
                // itself was missing.
                EXPECT_FALSE(text.isEmpty() || text == QLatin1String(":")) << widget->objectName().toStdString();
            }
        }
        EXPECT_TRUE(find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart")->clickPlaceholder().size() > 0);
        EXPECT_EQ(find<QLabel>(sheet, "mLabelLanguage")->text(), Lang::LangWithKeys(QStringLiteral("Comm:Language")) + ":");
        EXPECT_EQ(find<QGroupBox>(sheet, "mBoxVideo")->title(), Lang::LangWithKeys(QStringLiteral("Comm:Video")));
    }
}

TEST(PreferencesSheet, AHotKeyAnotherHotKeyHasIsRefusedWithAMessage)
{
    Host host;
    MainPrefrencesWindowController* sheet = host.open(2);
    auto* start = find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart");

    // The user records alt T, which stops recordings.
    setHotKey(start, QStringLiteral("alt T"));
    // The control already shows alt T, and this call reports it as the recorder would. The stop
    // hot key has it, so the sheet must refuse it and restore alt S.
    sheet->shortcutRecordDidDone(start, QStringLiteral("T"), ToolHotKey::kOptionMask);
    EXPECT_EQ(start->keyValue(), QStringLiteral("S")); // given back
    EXPECT_EQ(start->modifierFlagsValue(), ToolHotKey::kOptionMask);
    AlertSheet* alert = nullptr;
    ASSERT_TRUE(uidriver::waitUntil([&] {
        alert = sheet->findChild<AlertSheet*>();
        return alert && alert->isVisible();
    }));
    // The message has to name the hot key that has the combination, here the stop one.
    EXPECT_TRUE(alert->informativeText().contains(Lang::LangWithKeys(QStringLiteral("Options:GeneralHotkeyStop"))))
        << alert->informativeText().toStdString();
    alert->reject();

    // A free one is kept, and a refusal later gives that one back.
    setHotKey(start, QStringLiteral("ctrl shift F5"));
    sheet->shortcutRecordDidDone(start, QStringLiteral("F5"), ToolHotKey::kControlMask | ToolHotKey::kShiftMask);
    // Accepted, so this and no longer alt S is what a later refusal on this control would restore.
    EXPECT_EQ(start->keyValue(), QStringLiteral("F5"));
    auto* pause = find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlPause");
    // The start combination with its words in another order and the key in lower case. Start has
    // it only in the sheet so far, not in the settings, so the check must look at the controls as
    // they stand.
    setHotKey(pause, QStringLiteral("shift ctrl f5"));
    sheet->shortcutRecordDidDone(pause, QStringLiteral("F5"), ToolHotKey::kControlMask | ToolHotKey::kShiftMask);
    EXPECT_EQ(pause->keyValue(), QStringLiteral("P"));
    find<QPushButton>(sheet, "mBtnOK")->click();
    // The refused choice leaves no trace: only the accepted start key differs from the defaults.
    EXPECT_EQ(storedHotKeys(), (QStringList{"ctrl shift F5", "alt T", "alt P", "alt E"}));
}

TEST(PreferencesSheet, HotKeysAreTheSameWhenTheyNameTheSameKeys)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Order of modifiers and letter case do not matter, but the set of modifiers must be equal.
    // Two empty strings do not count as the same, so several hot keys can be switched off
    // together.
    const Case cases[] = {
        {"alt s", "alt S", true},          {"ctrl shift F5", "shift ctrl f5", true}, {"alt s", "ctrl s", false},
        {"alt s", "alt shift s", false},    {"cmd 1", "cmd 1", true},                 {"", "", false},
        {"alt s", "", false},               {"ctrl [", "ctrl ]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyAvailability::isSameCombination(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same)
            << c.a << " / " << c.b;
    // Starts at a value that is no index, so the 2 expected below must have been written by the
    // check.
    int other = -1;
    EXPECT_EQ(HotKeyAvailability::check(QStringLiteral("alt P"), {"alt s", "", "alt p"}, &other),
              HotKeyAvailability::Answer::UsedByAnotherHotKey);
    // The empty entry at index 1 is passed over but still counted, so "alt p" is reported at 2,
    // its place in the list.
    EXPECT_EQ(other, 2);
    // Having no combination never conflicts, not even with other empty ones. The index argument
    // may be left out.
    EXPECT_EQ(HotKeyAvailability::check(QString(), {"", ""}), HotKeyAvailability::Answer::Free);
}
