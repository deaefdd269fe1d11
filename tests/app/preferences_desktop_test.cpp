// The preferences sheet and the update check on the test desktop, used as a
// user uses them: clicks and keys through XTEST, results in the settings
// file, the sound server and the X server's key grabs.
#include "app/about/UpdatesWindowController.h"
#include "app/preferences/MainPrefrencesWindowController.h"
#include "app/preferences/PopUpButton.h"
#include "app/preferences/PreferencesWindowOpener.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/CommUpdate.h"
#include "shared/Lang.h"
#include "shared/ToolHotKey.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ZTShortcutRecorderControl.h"
#include "shared/support/LoopbackHttpServer.h"
#include "support/OtherXClient.h"
#include "shared/support/TlsFeedServer.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QWindow>

#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// This string is both the settings key of the combination and the name it is registered under, so
// reading, registering and unregistering all have to use the same one.
const QString kStart = QStringLiteral("HotKeyStartRecord");

// The search goes down through all descendants, so controls on tabs that are not showing are found
// too. A missing name is reported but does not stop the test: null comes back, and callers use the
// result at once.
template <class T>
T* find(QWidget* sheet, const char* name)
{
    T* child = sheet->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Blocks for up to 20 seconds without running the windows' events. Only standard output is looked
// at, so a program that fails to start gives an empty string, and the trimming lets callers
// compare names and ids directly.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The settings as the file on disk holds them: what the next launch reads.
QJsonObject settingsFile()
{
    QFile file(platform::UserDefaults::standard()->filePath());
    // A file that cannot be opened reads as no settings at all, so a test that looks for a stored
    // key fails on the key.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One stored value as the file writes it (its kind and value), e.g. {"bool":false}.
QByteArray storedJson(const QJsonObject& settings, const QString& key)
{
    // A key that is absent gives an undefined value, not an object, and so an empty array, in
    // which no contains() check can succeed.
    const QJsonValue value = settings.value(key);
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact) : QByteArray();
}

// The main window as the sheet sees it, on the desktop.
struct Host {
    // Declared before the opener, which is given its address, so it is also destroyed after the
    // opener.
    QWidget window;
    PreferencesWindowOpener opener{&window, [](const QString&) {}};

    Host()
    {
        // The window has to be on the screen before the sheet opens on it, because these tests
        // send real clicks and keys.
        window.resize(800, 560);
        window.setWindowTitle(QStringLiteral("Preferences host"));
        uidriver::showAndWait(&window);
    }
    // Opens the sheet at a tab and returns only when real input can reach it.
    MainPrefrencesWindowController* open(int tab)
    {
        opener._openPreferencesWindowWithTabIndex(tab);
        MainPrefrencesWindowController* sheet = opener.mPreferencesWindow();
        auto* tabs = sheet->findChild<QTabWidget*>(QStringLiteral("mPreferenceTabView"));
        // The tab asked for becomes current some time after the opening, so both it and the
        // exposure are polled. windowHandle() is null until the native window exists and is tested
        // first.
        EXPECT_TRUE(uidriver::waitUntil([&] {
            return sheet->windowHandle() && sheet->windowHandle()->isExposed() && tabs->currentIndex() == tab;
        }));
        uidriver::spin(300); // the tab's height settles
        // Keys sent through the X server go to the focused window, so the sheet is made the active
        // one before a test types.
        sheet->activateWindow();
        uidriver::spin(100);
        return sheet;
    }
};

// Picks a pop-up's item as a user does: open it, type the start of the
// item's title, press Return.
void chooseWithKeys(PopUpButton* popUp, const QString& typed)
{
    // An ASSERT leaves only the function it stands in: after a failure here the calling test goes
    // on with its next line.
    ASSERT_TRUE(uidriver::chooseByTyping(popUp, typed));
    uidriver::spin(300);
}

// The menu-bar item's part for these tests: it binds the start hot key at
// launch and again whenever the preferences announce a change.
class StartHotKeyOwner {
public:
    // The observer hears only later announcements, so the first binding is made by hand.
    StartHotKeyOwner()
        : m_observer(QStringLiteral("HotKeyValueIsChanged"), [this](const platform::Notification&) { bind(); })
    {
        bind();
    }
    // The registered handler holds this object's address, so the registration must end with the
    // object. It also frees the combination for the next test.
    ~StartHotKeyOwner() { ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStart); }
    // A running total that is never reset: tests expect 1 after the first press and 2 after the
    // next one that counts.
    int presses = 0;

private:
    void bind()
    {
        // The combination is read from the settings on each call, so an announcement must come
        // after the new value is stored. Registering again under the same name is expected to drop
        // the old combination, which the first test checks with a last alt+s.
        ToolHotKey::registerHotKeyMonoitorWithName(AppSettings::getHotKeyValueFromUserDefaultsKey(kStart), kStart,
                                                   [this](const QString&) { ++presses; }, nullptr);
    }
    platform::ScopedObserver m_observer;
};

} // namespace

TEST(PreferencesDesktop, ANewStartHotKeyRecordedInTheSheetWorksAfterOkAndTheOldOneNoLonger)
{
    // Keyboard, pointer and focus belong to the whole desktop, so the lock is held until the test
    // ends.
    testenv::DesktopLock input(QStringLiteral("input"));
    // A combination of this test's own: the tray test's program holds Ctrl+Shift+F5.
    StartHotKeyOwner owner;
    // Shows that the default combination works before it is changed. Without this, its silence at
    // the end would prove nothing.
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+s")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return owner.presses == 1; }, 3000));

    Host host;
    MainPrefrencesWindowController* sheet = host.open(2);
    auto* start = find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart");
    ASSERT_TRUE(uidriver::click(start));
    // Keys sent before the recorder has the focus would go elsewhere, so the test waits for
    // recording to begin.
    ASSERT_TRUE(uidriver::waitUntil([&] { return start->isRecordingWithFocus(); }));
    ASSERT_TRUE(uidriver::key(QStringLiteral("ctrl+shift+F9")));
    // keyValue() holds the key without its modifiers; that Ctrl and Shift were recorded as well
    // shows in the stored string further down.
    ASSERT_TRUE(uidriver::waitUntil([&] { return start->keyValue() == QLatin1String("F9"); }));
    EXPECT_EQ(owner.presses, 1); // recording fired nothing
    EXPECT_EQ(sheet->findChildren<AlertSheet*>().size(), 0);
    // And a check box on the general tab, by its own click.
    find<QTabWidget>(sheet, "mPreferenceTabView")->setCurrentIndex(0);
    // A real click needs the check box at its final place on the screen, so the tab gets time to
    // lay itself out.
    uidriver::spin(300);
    auto* beep = find<QCheckBox>(sheet, "mBtnCheckBeepOnStartOrStopRecord");
    ASSERT_TRUE(uidriver::click(beep));
    // Beeping is on by default, so the click is seen to arrive when the box becomes unchecked.
    ASSERT_TRUE(uidriver::waitUntil([&] { return !beep->isChecked(); }));

    ASSERT_TRUE(uidriver::click(find<QPushButton>(sheet, "mBtnOK")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !sheet->isVisible(); }));
    // Read as soon as the sheet is hidden, so OK must have written the settings to disk by then
    // and not just changed them in memory.
    const QJsonObject stored = settingsFile();
    // The quotes are part of the search, so the whole value has to be this combination and not a
    // longer string that contains it.
    EXPECT_TRUE(storedJson(stored, kStart).contains("\"ctrl shift F9\"")) << storedJson(stored, kStart).toStdString();
    EXPECT_TRUE(storedJson(stored, QStringLiteral("BeepOnStartOrStopRecord")).contains("false"));
    EXPECT_FALSE(AppSettings::isBeepOnStartOrStopRecord());

    // Gives the announcement time to rebind the key before it is pressed.
    uidriver::spin(200);
    ASSERT_TRUE(uidriver::key(QStringLiteral("ctrl+shift+F9")));
    EXPECT_TRUE(uidriver::waitUntil([&] { return owner.presses == 2; }, 3000));
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+s")));
    // There is no event to wait for when a key should do nothing, so half a second passes and the
    // count must still be 2.
    uidriver::spin(500);
    EXPECT_EQ(owner.presses, 2);
}

// Compares the whole settings file before and after, so a write by any control that was touched
// would show up, not only one to the settings named here.
TEST(PreferencesDesktop, CancelLeavesEverySettingAsItWas)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    AppSettings::setBoolShowCountdonwBeforeRecording(true); // the file exists with something in it
    const QJsonObject before = settingsFile();

    Host host;
    MainPrefrencesWindowController* sheet = host.open(0);
    for (const char* name : {"mBtnCheckShowCountdownBeforeRecording", "mBtnAutoStart"})
        ASSERT_TRUE(uidriver::click(find<QCheckBox>(sheet, name)));
    // The start of Deutsch, enough to pick that item by typing.
    chooseWithKeys(find<PopUpButton>(sheet, "mPopBtnLanguage"), QStringLiteral("Deu"));
    // Asserted, because Cancel can prove that it undoes the language only if the language really
    // changed first.
    ASSERT_EQ(find<QPushButton>(sheet, "mBtnCancel")->text(), QStringLiteral("Abbrechen")); // at once
    find<QTabWidget>(sheet, "mPreferenceTabView")->setCurrentIndex(1);
    uidriver::spin(300);
    chooseWithKeys(find<PopUpButton>(sheet, "mPopBtnCodec"), QStringLiteral("AVI"));
    // Shows that the control did change, so that an unchanged file means Cancel dropped the
    // choice.
    EXPECT_EQ(find<PopUpButton>(sheet, "mPopBtnCodec")->titleOfSelectedItem(), QStringLiteral("AVI"));
    ASSERT_TRUE(uidriver::click(find<QPushButton>(sheet, "mBtnCancel")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !sheet->isVisible(); }));

    // The sheet is only hidden, not destroyed, so its button can still be read and must be back in
    // English.
    EXPECT_EQ(find<QPushButton>(sheet, "mBtnCancel")->text(), QStringLiteral("Cancel"));
    QJsonObject after = settingsFile();
    // Cancel stores the language and quality it puts back; both as they were.
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("English"));
    EXPECT_EQ(AppSettings::qualityName(), Lang::LangWithKeys(QStringLiteral("Options:RecordingQualityHigh")));
    // A key is taken out only if it was missing before. If the file held just the countdown
    // setting, the ClientLanguage that Cancel adds is dropped; had it been there already, it would
    // stay and have to match.
    for (const char* key : {"ClientLanguage", "OutputQuality"})
        if (!before.contains(QLatin1String(key)))
            after.remove(QLatin1String(key));
    EXPECT_EQ(after, before) << QJsonDocument(after).toJson().toStdString();
}

TEST(PreferencesDesktop, AHotKeyAnotherProgramHoldsIsRefusedAndOursIsNot)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    StartHotKeyOwner owner; // holds alt s
    testsupport::OtherXClient other;
    // The X server lets only one client grab a given key with given modifiers, so from here on
    // this program cannot have Ctrl+Alt+F7.
    ASSERT_TRUE(other.grab(XK_F7, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));

    Host host;
    MainPrefrencesWindowController* sheet = host.open(2);
    auto* stop = find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStop");
    // The other program's grab takes these keys before any window sees them,
    // so the recorder's report is made here as it would arrive.
    stop->setOldShortcutKeyValue(QStringLiteral("F7"), ToolHotKey::kControlMask | ToolHotKey::kOptionMask);
    // The control already shows the new combination when the report comes, as after a real
    // recording. The sheet has to put the default stop key T back before the alert is answered.
    sheet->shortcutRecordDidDone(stop, QStringLiteral("F7"), ToolHotKey::kControlMask | ToolHotKey::kOptionMask);
    EXPECT_EQ(stop->keyValue(), QStringLiteral("T"));
    AlertSheet* alert = nullptr;
    // The alert may exist before it is visible, so it is looked up afresh on each poll and both
    // are required.
    ASSERT_TRUE(uidriver::waitUntil([&] {
        alert = sheet->findChild<AlertSheet*>();
        return alert && alert->isVisible();
    }));
    // The text tells this refusal from the one for a combination that another of our own hot keys
    // has.
    EXPECT_EQ(alert->informativeText(), Lang::LangWithKeys(QStringLiteral("Options:HotkeyUsedByAnotherProgram")));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // The alert deletes itself once answered; wait until it is really gone,
    // so that the count below sees only alerts raised after this one.
    QPointer<AlertSheet> answered(alert);
    ASSERT_TRUE(uidriver::click(alert->buttons().first()));
    // The QPointer turns null when the alert is destroyed; after this line the raw pointer must
    // not be used.
    ASSERT_TRUE(uidriver::waitUntil([&] { return answered.isNull(); }));

    // A combination no one holds is kept; moving our own start key to the
    // stop control is no other program's business either (the sheet itself
    // refuses it while the start control still has it).
    sheet->shortcutRecordDidDone(stop, QStringLiteral("F8"), ToolHotKey::kControlMask | ToolHotKey::kOptionMask);
    EXPECT_EQ(sheet->findChildren<AlertSheet*>().size(), 0);
    find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStart")->clear();
    stop->setOldShortcutKeyValue(QStringLiteral("S"), ToolHotKey::kOptionMask);
    // The owner above has alt s grabbed for this same program, so the check must tell our own grab
    // from a stranger's.
    sheet->shortcutRecordDidDone(stop, QStringLiteral("S"), ToolHotKey::kOptionMask);
    // An alert needs a moment to appear, so the count is taken only after a pause.
    uidriver::spin(300);
    EXPECT_EQ(sheet->findChildren<AlertSheet*>().size(), 0);
    EXPECT_EQ(stop->keyValue(), QStringLiteral("S"));
    // Our grab of alt s was not disturbed by the check.
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+s")));
    // The start control was cleared in the sheet but never saved, so the owner still has alt s
    // bound and this is its first press.
    EXPECT_TRUE(uidriver::waitUntil([&] { return owner.presses == 1; }, 3000));
}

// Asked for again while one of its alerts is open (the tray's Preferences),
// the sheet comes to the front with the alert keeping the keyboard: Return
// answers it.
TEST(PreferencesDesktop, AskedForAgainWhileItsAlertIsOpenTheAlertKeepsTheKeyboard)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    Host host;
    MainPrefrencesWindowController* sheet = host.open(2);
    // The stop control given the start control's combination is refused with an alert.
    auto* stop = find<ZTShortcutRecorderControl>(sheet, "mHotkeyCtrlStop");
    ASSERT_TRUE(uidriver::click(stop));
    ASSERT_TRUE(uidriver::waitUntil([&] { return stop->isRecordingWithFocus(); }));
    // No StartHotKeyOwner exists in this test, so nothing grabs alt+s and it reaches the recorder
    // as ordinary keys.
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+s")));
    // The alert deletes itself once answered, and the last wait has to notice that, so a raw
    // pointer will not do.
    QPointer<AlertSheet> alert;
    ASSERT_TRUE(uidriver::waitUntil([&] {
        alert = sheet->findChild<AlertSheet*>();
        return alert && alert->isVisible();
    }));
    // The X window id in decimal, the form in which xdotool prints it, so the two can be compared
    // as strings.
    const QString alertWindow = QString::number(alert->winId());
    // With --sync the call returns only once the window is active.
    ASSERT_TRUE(uidriver::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), alertWindow}));
    const auto focused = [] { return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}); };
    // The keyboard is the alert's for the X server and for the program alike.
    ASSERT_TRUE(uidriver::waitUntil([&] { return focused() == alertWindow && QApplication::activeWindow() == alert; }));

    // Asks for another tab than the one showing, as the tray would, while the alert is still
    // unanswered.
    host.opener._openPreferencesWindowWithTabIndex(0);
    EXPECT_TRUE(uidriver::waitUntil([&] { return focused() == alertWindow && QApplication::activeWindow() == alert; }))
        << "the keyboard is with " << focused().toStdString() << ", not with the alert " << alertWindow.toStdString()
        << " (the sheet is " << sheet->winId() << ")";
    ASSERT_TRUE(uidriver::key(QStringLiteral("Return")));
    // The null test comes first, since the alert may be deleted between two polls.
    EXPECT_TRUE(uidriver::waitUntil([&] { return !alert || !alert->isVisible(); })) << "Return left the alert open";
    EXPECT_EQ(stop->keyValue(), QStringLiteral("T")) << "the refused combination stays refused";
    find<QPushButton>(sheet, "mBtnCancel")->click();
}

TEST(PreferencesDesktop, TheOutputChosenInThePopUpBecomesTheDefaultOnOk)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    // Both tests that need two locks take input first and sound second. Keep that order, or two
    // programs could each wait for the lock the other holds.
    testenv::DesktopLock sound(QStringLiteral("sound"));
    // Remembered so that the desktop's own default can be put back at the end.
    const QString defaultSink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
    // pactl prints the index of the module it loaded, which unloading needs. Name and description
    // are the same text, so the pop-up and the server can be checked against one string.
    const QString module = run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                         QStringLiteral("sink_name=PrefsTestSink"),
                                                         QStringLiteral("sink_properties=device.description=PrefsTestSink")});
    // Empty output means that no sink was made; the test stops before it has changed anything.
    ASSERT_FALSE(module.isEmpty());

    // The sheet is opened after the sink exists, so that its device list can include it.
    Host host;
    MainPrefrencesWindowController* sheet = host.open(1);
    auto* output = find<PopUpButton>(sheet, "mPopSystemSound");
    EXPECT_TRUE(output->itemTitles().contains(QStringLiteral("PrefsTestSink")));
    chooseWithKeys(output, QStringLiteral("PrefsT"));
    EXPECT_EQ(sheet->lastSelectedAudioOutputName(), QStringLiteral("PrefsTestSink"));
    EXPECT_EQ(run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")}), defaultSink); // not before OK
    ASSERT_TRUE(uidriver::click(find<QPushButton>(sheet, "mBtnOK")));
    // The result is kept instead of asserted, so that the default sink is restored and the module
    // unloaded even when the change never came.
    const bool changed = uidriver::waitUntil(
        [&] { return run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")}) == QLatin1String("PrefsTestSink"); },
        5000);

    // The old default goes back first, so the sink is no longer the default when its module is
    // unloaded.
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), defaultSink});
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    EXPECT_TRUE(changed);
    QFile log(CommLog::LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("change audio output device :PrefsTestSink succ"));
}

TEST(PreferencesDesktop, WithOurVirtualDeviceAsTheOutputNothingShowsAndOkChangesNothing)
{
    // No keys or clicks are sent here, since saving is called directly, so a shared lock is
    // enough.
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the sheet shows
    testenv::DesktopLock sound(QStringLiteral("sound"));
    const QString defaultSink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
    const QString module =
        run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                      QStringLiteral("sink_name=Brindleway_AudioDevice"),
                                      QStringLiteral("sink_properties=device.description=Brindleway_AudioDevice")});
    ASSERT_FALSE(module.isEmpty());
    // Made the default before the sheet opens, so that the pop-up's selection is worked out with
    // this device as the current output.
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("Brindleway_AudioDevice")});

    Host host;
    MainPrefrencesWindowController* sheet = host.open(1);
    const QString shown = find<PopUpButton>(sheet, "mPopSystemSound")->titleOfSelectedItem();
    sheet->actionForSaveSettings();
    // Both results are gathered before the cleanup, because the cleanup changes the very default
    // being checked.
    const QString after = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});

    run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), defaultSink});
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    // With nothing selected, saving must leave the default alone and not replace it with an empty
    // or a first choice.
    EXPECT_EQ(after, QStringLiteral("Brindleway_AudioDevice"));
}

namespace {

// Builds an update description in which only the AppID varies. The version text is 1.3.0 for both
// callers, so the id alone decides: 2911 brings up the window, 2910 does not.
QByteArray feed(const char* appID)
{
    return QStringLiteral("<Update><AppID>%1</AppID><AppVersion>1.3.0</AppVersion>"
                          "<AppUpdateAddress>https://downloads.example/</AppUpdateAddress>"
                          "<AppUpdateFiles>reelwright-1.3.0.tar.xz</AppUpdateFiles>"
                          "<AppChangeLogs>Sharper text[CRLF]Smaller files</AppChangeLogs></Update>")
        .arg(QLatin1String(appID))
        .toUtf8();
}

UpdatesWindowController* newVersionWindow()
{
    // Qt lists hidden top-level widgets too, so visibility is checked; null means that no such
    // window is showing.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<UpdatesWindowController*>(top); window && window->isVisible())
            return window;
    return nullptr;
}

// Takes over https links while it lives, so that a click records the address and no browser
// starts. Qt calls the slot by its name, which is why the class needs Q_OBJECT and the moc include
// at the end.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST(PreferencesDesktop, TheHelpMenusUpdateCheckOverHttpsShowsANewerVersion)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    testsupport::TlsFeedServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // Trust, the feed file and the address in the settings all have to be in place before
    // startCheck() runs.
    server.trust();
    ASSERT_TRUE(server.setFile(CommUpdate::feedPath(), feed("2911")));
    platform::UserDefaults::standard()->setObject(CommUpdate::kServiceUrlKey, server.address());

    QWidget mainWindow;
    mainWindow.resize(700, 480);
    uidriver::showAndWait(&mainWindow);
    UpdatesWindowController::startCheck(&mainWindow);
    UpdatesWindowController* window = nullptr;
    // startCheck() hands back no result; the window appears when the answer has come, so it is
    // polled for up to ten seconds.
    ASSERT_TRUE(uidriver::waitUntil([&] { return (window = newVersionWindow()) != nullptr; }, 10000));
    EXPECT_EQ(window->parentWidget(), &mainWindow);
    // The [CRLF] mark in the feed's change log has to come out as a line break.
    EXPECT_EQ(window->changeLogView()->toPlainText(), QStringLiteral("Sharper text\nSmaller files"));
    ASSERT_TRUE(uidriver::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    uidriver::spin(200);

    OpenedUrls opened;
    ASSERT_TRUE(uidriver::click(window->yesButton()));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls.first(), QUrl(QStringLiteral("https://downloads.example/reelwright-1.3.0.tar.xz")));
    EXPECT_TRUE(uidriver::waitUntil([] { return newVersionWindow() == nullptr; }));
}

TEST(PreferencesDesktop, TheSameVersionShowsNothingAndASilentFeedLeavesTheWindowResponsive)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    testsupport::LoopbackHttpServer server;
    server.setResponse(CommUpdate::feedPath(), 200, feed("2910"));
    platform::UserDefaults::standard()->setObject(CommUpdate::kServiceUrlKey, server.url(QString()));

    QWidget mainWindow;
    mainWindow.resize(700, 480);
    auto* button = new QPushButton(QStringLiteral("Press me"), &mainWindow);
    button->setGeometry(40, 40, 160, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    uidriver::showAndWait(&mainWindow);

    UpdatesWindowController::startCheck(&mainWindow);
    // Proves that the check did reach the feed, so that the missing window is a decision about the
    // version and not a failed connection.
    ASSERT_TRUE(uidriver::waitUntil([&] { return server.requestCount() == 1; }));
    uidriver::spin(500);
    EXPECT_EQ(newVersionWindow(), nullptr);

    // A feed that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one at bind(); getsockname() then reads it
    // back for the address stored in the settings.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections for a listening socket by itself. As accept() is never
    // called, the check gets its connection and then waits for an answer that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    platform::UserDefaults::standard()->setObject(CommUpdate::kServiceUrlKey,
                                                  QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));
    UpdatesWindowController::startCheck(&mainWindow);
    uidriver::spin(300);
    // Each click has to be counted within a second while the check is still waiting, which fails
    // if the check holds up the event loop.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(uidriver::click(button));
        EXPECT_TRUE(uidriver::waitUntil([&] { return clicks == i; }, 1000)) << i;
    }
    ::close(listener);
    // Closing the listener breaks off the waiting connection, so the check now ends in an error,
    // and that must not bring up the window either.
    uidriver::spin(300);
    EXPECT_EQ(newVersionWindow(), nullptr);
}

#include "preferences_desktop_test.moc"
