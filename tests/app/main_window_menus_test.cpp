// The main window's menus and texts without a desktop: the three drop-down
// menus as they are built for each setting, the audio-input choice, the
// application menu and the channel rule, the toolbar laid out to fit its
// texts, a language switch reaching the window, its menus and the menu-bar
// item at once, and the log, exit and preferences commands.

#include "app/CameraRecordWindow.h"
#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/RecorderStatusBar.h"
#include "conversion/LogWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/camera/CameraDevice.h"
#include "recording/RecordManager.h"
#include "recording/ZTVolumeWIndowController.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ZTCommonUtils.h"
#include "shared/controls/ZTViewMenu.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// Builds the main window and the menu-bar item inside the test process and compares their menus,
// texts and geometry with what the settings call for. Language, hot keys, app info and audio
// source are process-wide state, so a test sets them first and then builds or refreshes what it
// reads. Tests where a language switch must reach the window use launchedWindow(), which registers
// it with AppSettings; others make a local MainWindow or a bare RecorderStatusBar. Where layout or
// relabelling needs the event loop, pump() runs it before anything is measured.
QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// Processes events at least once, even for a zero duration, and sleeps 5 ms between rounds so that
// timers and posted events get their turn without a busy loop.
void pump(int milliseconds = 50)
{
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents();
        QThread::msleep(5);
    } while (waited.elapsed() < milliseconds);
}

// A separator becomes "-", so a position in the result is also the row's index in menuItems().
QStringList titles(ZTViewMenu* menu)
{
    QStringList result;
    for (ZTViewMenuItem* item : menu->menuItems())
        result << (item->isSeparate() ? QStringLiteral("-") : item->title());
    return result;
}

// m_window stays empty until launchedWindow() is called. Tests that make a local MainWindow
// therefore cannot use child() or toolbar(), which search m_window.
class MainWindowMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lang::changeLangWithLang(QStringLiteral("English"));
        // Empty app info means no help page addresses, so those set by an earlier test cannot add
        // rows to this one's menus.
        ZTCommonUtils::setAppInfo(CommAppInfo{});
    }
    void TearDown() override
    {
        Lang::changeLangWithLang(QStringLiteral("English"));
        // m_window is destroyed only after TearDown, with the fixture; dropping the registration
        // first keeps AppSettings from holding a pointer to a dead window.
        AppSettings::setMainWindow(nullptr);
    }

    // A shown main window with its menu-bar item, as the launch leaves it:
    // the one a language switch reaches.
    MainWindow& launchedWindow()
    {
        m_window = std::make_unique<MainWindow>();
        // AppSettings gets a plain pointer while the fixture keeps ownership. The registration
        // comes before the launch step and before show().
        AppSettings::setMainWindow(m_window.get());
        m_window->applicationDidFinishLaunching();
        m_window->show();
        pump(100);
        return *m_window;
    }

    // Finds a widget by object name and type. EXPECT does not stop the test, so a wrong name is
    // reported with the name itself and a null pointer is returned.
    template <class T>
    T* child(const char* name)
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The names are in left-to-right order. The gap check compares each button with the one before
    // it in this list, so the order here has to follow the toolbar.
    QList<QToolButton*> toolbar()
    {
        QList<QToolButton*> buttons;
        for (const char* name : {"mToolbarButtonRecord", "mToolbarButtonAudioInput", "mToolbarButtonUpload",
                                 "mToolbarButtonPreferences", "mToolbarButtonConvert", "mToolbarButtonHelp"})
            buttons << child<QToolButton>(name);
        return buttons;
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowMenusTest, TheAudioInputMenuMarksTheSourceAndOffersTheVolumeOnlyWithSound)
{
    MainWindow window;
    struct Case {
        qint64 source;
        int markedRow;
        bool volumeEnabled;
    };
    // The stored source equals the row that is marked: 0 for none, 1 for system sound, 2 for
    // microphone, 3 for both. Only source 0 leaves nothing to set a volume for.
    for (const Case& c : {Case{3, 3, true}, Case{0, 0, false}, Case{1, 1, true}, Case{2, 2, true}}) {
        AppSettings::setSelectedAudioDevice(c.source);
        // The window builds a new menu at each call and the caller owns it, hence the unique_ptr.
        std::unique_ptr<ZTViewMenu> menu(window.audioInputToolbarButtonMenu());
        EXPECT_EQ(menu->behavior(), 1);
        EXPECT_EQ(titles(menu.get()),
                  QStringList({text("Comm:None"), text("Options:RecordingSystemSound"),
                               text("Options:RecordingMicrophone"),
                               text("Options:RecordingBothSystemSoundAndMicrophone"), QStringLiteral("-"),
                               text("Comm:Volume") + QStringLiteral("...")}));
        // Rows 0 to 3 are the sources, row 4 is the separator and row 5 is Volume. Checking all
        // four also proves that the mark is on one row only.
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(menu->menuItems().at(row)->isSelected(), row == c.markedRow) << c.source << " " << row;
        EXPECT_EQ(menu->menuItems().at(5)->isEnabled(), c.volumeEnabled) << c.source;
    }
}

TEST_F(MainWindowMenusTest, ChoosingAnAudioRowStoresItsSourceAndTellsTheWebcamWindow)
{
    MainWindow window;
    int announced = 0;
    platform::ScopedObserver observer(QString::fromLatin1(kAudioInputChangedNotification),
                                      [&](const platform::Notification&) { ++announced; });
    AppSettings::setSelectedAudioDevice(0);
    // Starting from source 0, this order changes the stored value at every step (0 to 3, 1, 2,
    // then 0), so a choice that stored nothing would be noticed. Four choices give the four
    // announcements counted below.
    for (int row : {3, 1, 2, 0}) {
        std::unique_ptr<ZTViewMenu> menu(window.audioInputToolbarButtonMenu());
        window.actionForChangeAudioInput(menu->menuItems().at(row));
        EXPECT_EQ(AppSettings::getSelectedAudioDevice(), row);
    }
    EXPECT_EQ(announced, 4);

    // A row made before the language changed matches no text of the new one: no sound.
    AppSettings::setSelectedAudioDevice(0);
    std::unique_ptr<ZTViewMenu> menu(window.audioInputToolbarButtonMenu());
    // Set to a source with sound after the menu was built, so that the 0 expected at the end can
    // only come from the choice and not from the value stored before it.
    AppSettings::setSelectedAudioDevice(1);
    Lang::changeLangWithLang(QStringLiteral("German"));
    window.actionForChangeAudioInput(menu->menuItems().at(1));
    EXPECT_EQ(AppSettings::getSelectedAudioDevice(), 0);
}

TEST_F(MainWindowMenusTest, TheRecordMenuOffersTheWebcamOnlyWithACamera)
{
    for (const bool camera : {false, true}) {
        // The variable is set before the window and its menu are made: "1" provides a synthetic
        // camera, "0" none. The webcam row is listed in both cases and only its enabled state
        // differs.
        qputenv(platform::kSyntheticCameraEnvironmentVariable, camera ? "1" : "0");
        MainWindow window;
        std::unique_ptr<ZTViewMenu> menu(window.recordToolbarButtonMenu());
        EXPECT_EQ(titles(menu.get()),
                  QStringList({text("Comm:Region"), text("Comm:RegionFullScreen"), text("Comm:WebCamera")}));
        EXPECT_TRUE(menu->menuItems().at(0)->isEnabled());
        EXPECT_TRUE(menu->menuItems().at(1)->isEnabled());
        EXPECT_EQ(menu->menuItems().at(2)->isEnabled(), camera);
        EXPECT_EQ(menu->menuItems().at(2)->toolTip(), camera ? QString() : text("Comm:NoCameraFound")) << "why not";
    }
    // The environment belongs to the process, so a later test would otherwise still see the last
    // value.
    qunsetenv(platform::kSyntheticCameraEnvironmentVariable);
}

TEST_F(MainWindowMenusTest, HelpPagesAppearOnlyWithTheirAddresses)
{
    MainWindow window;
    std::unique_ptr<ZTViewMenu> menu(window.helpToolbarButtonMenu());
    EXPECT_EQ(titles(menu.get()),
              QStringList({text("Button:Feedback"), text("Comm:Updates"), text("Comm:About")}));
    // The menu bar's Help menu is kept, unlike the drop-down, which is built for each request. Its
    // items take their visibility from the app info when the texts are refreshed.
    window.changeLanguageText();
    QMenu* help = window.helpMenu();
    for (const char* hidden : {"mMainMenuItemFAQ", "mMainMenuItemForum", "mMainMenuItemSupport", "mMainMenuItemHelp"})
        EXPECT_FALSE(help->findChild<QAction*>(QString::fromLatin1(hidden))->isVisible()) << hidden;

    CommAppInfo info;
    info.urlFAQ = QStringLiteral("https://example.org/tutorial");
    info.urlForum = QStringLiteral("https://example.org/forum");
    info.urlSupport = QStringLiteral("https://example.org/support");
    // Only now do the three addresses take effect: the drop-down has to be built again and the
    // menu bar refreshed before either shows the new pages.
    ZTCommonUtils::setAppInfo(info);
    menu.reset(window.helpToolbarButtonMenu());
    EXPECT_EQ(titles(menu.get()),
              QStringList({CommLang::GetCommLang(QStringLiteral("Tutorial")), CommLang::GetCommLang(QStringLiteral("Forum")),
                           CommLang::GetCommLang(QStringLiteral("Support")), text("Button:Feedback"),
                           text("Comm:Updates"), text("Comm:About")}));
    window.changeLanguageText();
    for (const char* shown : {"mMainMenuItemFAQ", "mMainMenuItemForum", "mMainMenuItemSupport"})
        EXPECT_TRUE(help->findChild<QAction*>(QString::fromLatin1(shown))->isVisible()) << shown;
}

TEST_F(MainWindowMenusTest, TheChannelHidesTheUpdateItemOrTheEditAndBurnItems)
{
    struct Case {
        const char* channel;
        bool update;
    };
    for (const Case& c : {Case{"reelwright-online", false}, Case{"reelwright-vol-edu", true}, Case{"retail", true}}) {
        // The channel is stored before the window is made, and each case gets its own window, so
        // no visibility carries over from the case before.
        AppSettings::setChannelProviderID(QString::fromLatin1(c.channel));
        MainWindow window;
        window.changeLanguageText();
        QMenu* help = window.helpMenu();
        EXPECT_EQ(help->findChild<QAction*>(QStringLiteral("mMainMenuItemUpdate"))->isVisible(), c.update) << c.channel;
        // The separator has to go with the Update item, or a lone line would stay in the menu.
        EXPECT_EQ(help->findChild<QAction*>(QStringLiteral("mMainMenuSeparator"))->isVisible(), c.update) << c.channel;
    }
}

TEST_F(MainWindowMenusTest, TheToolbarFitsItsTextsAndKeepsItsGapsThroughALanguageSwitch)
{
    MainWindow& window = launchedWindow();
    // Checks that each button is exactly as wide as its size hint and that 44 pixels lie between
    // neighbours.
    auto checkRow = [&](const char* language) {
        const QList<QToolButton*> buttons = toolbar();
        for (int i = 0; i < buttons.size(); ++i) {
            // The hint depends on the text, so this equality must hold again after the labels
            // change language.
            EXPECT_EQ(buttons[i]->width(), buttons[i]->sizeHint().width()) << language << " " << i;
            if (i > 0)
                EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->geometry().right() + 1 + 44) << language << " " << i;
        }
    };
    EXPECT_EQ(child<QToolButton>("mToolbarButtonRecord")->text(), QStringLiteral("  ") + text("Comm:Record"));
    checkRow("English");
    // Kept from the English layout to show below that the longer Record label has pushed this
    // button to the right.
    const int uploadX = child<QToolButton>("mToolbarButtonUpload")->x();
    // The upload button fits its text exactly: narrower than a button with the same text and the room around it.
    QToolButton padded(child<QToolButton>("mToolbarButtonRecord")->parentWidget());
    // The comparison button takes the icon, style, icon size and text of the upload button, and
    // sits in the same parent, so only the room around the contents can differ. It has no object
    // name, so child() does not pick it up by mistake.
    padded.setIcon(child<QToolButton>("mToolbarButtonUpload")->icon());
    padded.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    padded.setIconSize(QSize(22, 22));
    padded.setText(child<QToolButton>("mToolbarButtonUpload")->text());
    // A plain button asks for 20 pixels more than the toolbar's: if the upload button is 100 wide,
    // this hint is 120.
    EXPECT_EQ(padded.sizeHint().width(), child<QToolButton>("mToolbarButtonUpload")->width() + 20);

    // "Aufnehmen" is longer than "Record": everything after it moves right.
    Lang::changeLangWithLang(QStringLiteral("German"));
    // Gives the new size hints time to be laid out before positions are read again.
    pump(100);
    EXPECT_EQ(child<QToolButton>("mToolbarButtonRecord")->text(), QStringLiteral("  Aufnehmen"));
    checkRow("German");
    EXPECT_GT(child<QToolButton>("mToolbarButtonUpload")->x(), uploadX);
    (void)window;
}

TEST_F(MainWindowMenusTest, ALongerOpenFolderTitleGrowsToTheLeftAndShortensThePathField)
{
    // Wide enough that the longer toolbar texts need no wider window.
    launchedWindow().resize(1200, 600);
    pump(50);
    auto* open = child<QPushButton>("mBtnOpenOutputFolder");
    auto* change = child<QPushButton>("mBtnChangeOutputPath");
    auto* path = child<QLineEdit>("OutputPath");
    // The right edge is the fixed point of this row. A wider Open Folder button can then only
    // extend to the left, and the path field has to give up the width.
    const int right = open->geometry().right();
    const int openWidth = open->width();
    const int pathWidth = path->width();
    EXPECT_EQ(change->text(), QStringLiteral("..."));
    // From left to right the row is path field, change button, open button. The same two checks
    // after the switch show that the wider button overlaps neither of them.
    EXPECT_LT(path->geometry().right(), change->x());
    EXPECT_LT(change->geometry().right(), open->x());

    Lang::changeLangWithLang(QStringLiteral("German")); // "Ordner öffnen"
    pump(100);
    EXPECT_EQ(open->text(), text("Button:OpenFolder"));
    EXPECT_EQ(open->geometry().right(), right);
    EXPECT_GT(open->width(), openWidth);
    EXPECT_LT(path->width(), pathWidth);
    EXPECT_LT(path->geometry().right(), change->x());
    EXPECT_LT(change->geometry().right(), open->x());
}

TEST_F(MainWindowMenusTest, ALanguageSwitchRelabelsTheWindowItsMenusAndTheMenuBarItemAtOnce)
{
    MainWindow& window = launchedWindow();
    ASSERT_NE(window.statusBar(), nullptr);
    // The preferences are opened before the switch, so the test also covers a sheet that is
    // already on screen when the language changes.
    window.actionForOpenPreferenceWindow();
    pump(100);
    MainPrefrencesWindowController* sheet = window.preferencesOpener().mPreferencesWindow();
    ASSERT_NE(sheet, nullptr);

    Lang::changeLangWithLang(QStringLiteral("German"));
    pump(50);
    // Main window: toolbar, output row, list buttons and headers, list menu, menu bar.
    EXPECT_EQ(child<QToolButton>("mToolbarButtonAudioInput")->text(), QStringLiteral("  Audioeingang"));
    // German is written out here because text() reads the same table as the window: if the table
    // still answered in English, both sides would agree and the check would pass.
    EXPECT_EQ(child<QToolButton>("mToolbarButtonUpload")->text(), QStringLiteral("  Hochladen"));
    EXPECT_EQ(child<QToolButton>("mToolbarButtonPreferences")->text(), QStringLiteral("  Einstellungen"));
    EXPECT_EQ(child<QToolButton>("mToolbarButtonHelp")->text(), QStringLiteral("  Hilfe"));
    EXPECT_EQ(child<QPushButton>("mBtnOpenOutputFolder")->text(), text("Button:OpenFolder"));
    EXPECT_EQ(window.recordListModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Dateiname"));
    // The title is the program's name, which is the same in both languages; the items inside the
    // menu are translated around it.
    EXPECT_EQ(window.applicationMenu()->title(), AppSettings::AppName());
    EXPECT_EQ(window.applicationMenu()->findChild<QAction*>(QStringLiteral("mMainMenuItemQuit_Main"))->text(),
              QStringLiteral("Beenden ") + AppSettings::AppName());
    EXPECT_EQ(window.applicationMenu()->findChild<QAction*>(QStringLiteral("mMainMenuItemPreferences_Main"))->text(),
              QStringLiteral("Einstellungen..."));
    EXPECT_EQ(window.helpMenu()->title(), QStringLiteral("Hilfe"));
    EXPECT_EQ(window.helpMenu()->findChild<QAction*>(QStringLiteral("mMainMenuItemUpdate"))->text(),
              QStringLiteral("Nach Updates suchen"));
    // The preferences sheet.
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("mBtnCancel"))->text(), QStringLiteral("Abbrechen"));
    // The menu-bar item.
    RecorderStatusBar* bar = window.statusBar();
    // A tray row is two spaces, the title, then a tab and the hot key's name if the item has one.
    // Preferences has no key, so its text ends with the title.
    EXPECT_EQ(bar->startItem()->text(), QStringLiteral("  ") + text("Button:StartRecording") + QStringLiteral("\tAlt+S"));
    EXPECT_EQ(bar->preferencesItem()->text(), QStringLiteral("  Einstellungen"));
    EXPECT_EQ(bar->recordPanelItem()->text(),
              QStringLiteral("  ") + text("Options:HotkeyShowOrHiddenRecToolbar") + QStringLiteral("\tAlt+E"));
    // The drop-down menus are built with the texts of the moment.
    std::unique_ptr<ZTViewMenu> record(window.recordToolbarButtonMenu());
    EXPECT_EQ(record->menuItems().at(0)->title(), text("Comm:Region"));
    sheet->close();
}

// The list's menu: each item it offers has its picture, Properties too.
TEST_F(MainWindowMenusTest, EveryItemTheListMenuOffersHasAnIcon)
{
    MainWindow window;
    window.changeLanguageText();
    QMenu* menu = window.findChild<QMenu*>(QStringLiteral("RecordFileTableMenu"));
    ASSERT_NE(menu, nullptr);
    int offered = 0;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        // Counting the rows keeps the test from passing on an empty or wholly hidden menu, where
        // the loop would check no icon at all.
        ++offered;
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }
    EXPECT_GE(offered, 8);
}

TEST_F(MainWindowMenusTest, TheLogCommandShowsTheLogFileAndDoesNothingWithoutOne)
{
    MainWindow window;
    // With the file gone the command must return without making a window, so logWindow() is still
    // null.
    QFile::remove(AppSettings::logFile());
    window.actionForShowViewLogs();
    EXPECT_EQ(window.logWindow(), nullptr);

    // The bytes c3 a4 are the UTF-8 form of U+00E4. Finding that one character in the view shows
    // that the file is read as UTF-8 and not byte by byte.
    testfiles::writeFile(AppSettings::logFile(), "2026-05-01 line one\nZeile zwei \xc3\xa4\n");
    window.actionForShowViewLogs();
    LogWindow* log = window.logWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->logView()->toPlainText(), QStringLiteral("2026-05-01 line one\nZeile zwei \u00e4\n"));
    EXPECT_EQ(log->parentWidget(), &window);
    // Window-modal blocks only the parent window while the log is open, which is why the parent is
    // checked as well.
    EXPECT_EQ(log->windowModality(), Qt::WindowModal);
    log->close();
}

TEST_F(MainWindowMenusTest, TheVolumeSheetIsMadeAnewForTheCurrentSource)
{
    MainWindow window;
    AppSettings::setSelectedAudioDevice(2);
    window.actionForShowVolumeSetingsController();
    // A QPointer turns null when the sheet is deleted. The later comparison then never uses a
    // stale address, even if the second sheet is allocated where the first one was.
    QPointer<ZTVolumeWIndowController> first = window.volumeWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), 2);
    EXPECT_EQ(first->parentWidget(), &window);
    // The first sheet is cancelled before the source changes, so the next request must make a new
    // one, of type 3 instead of 2.
    first->actionForCancel();
    AppSettings::setSelectedAudioDevice(3);
    window.actionForShowVolumeSetingsController();
    ASSERT_NE(window.volumeWindow(), nullptr);
    EXPECT_NE(window.volumeWindow(), first.data());
    EXPECT_EQ(window.volumeWindow()->type(), 3);
    window.volumeWindow()->actionForCancel();
}

TEST_F(MainWindowMenusTest, ExitTellsTheMenuBarItemHidesTheWindowAndAsksToTerminate)
{
    // Stands in for the application: it only counts the requests to terminate, so the test process
    // itself goes on.
    struct Delegate : MainWindowDelegate {
        int terminations = 0;
        bool MainWindowNeedCheckAggregateDevice(MainWindow*) override { return false; }
        void closeWindowForTerminateApp() override {}
        void applicationTerminateRequested() override { ++terminations; }
    } delegate;
    MainWindow& window = launchedWindow();
    window.setMainDelegate(&delegate);
    // Records whether the window was visible at the moment of the notification. The observers must
    // be told first and the window hidden after, so "told hidden" would mean the order was
    // reversed.
    QStringList order;
    platform::ScopedObserver quit(QString::fromLatin1(kAppShouldQuitNotification), [&](const platform::Notification&) {
        order << (window.isVisible() ? QStringLiteral("told while shown") : QStringLiteral("told hidden"));
    });
    // trigger() runs the command before it returns, so the checks that follow need no event loop;
    // only the tray icon is looked at after a pump.
    window.applicationMenu()->findChild<QAction*>(QStringLiteral("mMainMenuItemQuit_Main"))->trigger();
    EXPECT_EQ(order, QStringList({QStringLiteral("told while shown")}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(delegate.terminations, 1);
    pump(50);
    EXPECT_FALSE(window.statusBar()->trayIcon()->isVisible());
    // The delegate lives on this test's stack while the window lives until the fixture is
    // destroyed, so the pointer has to be taken back here.
    window.setMainDelegate(nullptr);
}

TEST(MenuBarItemKeys, KeyEquivalentsFollowTheHotKeysAndAClearedKeyIsLetGo)
{
    // Stored before the bar is made, which reads its keys at construction. The setting's words
    // "ctrl shift T" become a real key sequence and the label "Ctrl+Shift+T".
    AppSettings::setHotKeyValue(QStringLiteral("ctrl shift T"), QStringLiteral("HotKeyStopRecord"));
    RecorderStatusBar bar;
    // The key equivalent, and its name after the tab, which the menu shows.
    const auto shownKey = [](const QAction* item) { return item->text().section(QLatin1Char('\t'), 1); };
    EXPECT_EQ(bar.stopItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    EXPECT_EQ(shownKey(bar.stopItem()), QStringLiteral("Ctrl+Shift+T"));
    EXPECT_EQ(bar.startItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(shownKey(bar.startItem()), QStringLiteral("Alt+S"));
    EXPECT_EQ(bar.recordPanelItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
    // Pause or resume: the key goes with whichever of the two the menu offers.
    bar.applyRecordingState(RecordingState::Recording, 1.0);
    EXPECT_EQ(bar.pauseItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    EXPECT_EQ(shownKey(bar.pauseItem()), QStringLiteral("Alt+P"));
    bar.applyRecordingState(RecordingState::Paused, 2.0);
    EXPECT_EQ(bar.resumeItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    // Qt treats one shortcut on two enabled actions as ambiguous and triggers neither normally, so
    // Alt+P must leave Pause when Resume takes it.
    EXPECT_TRUE(bar.pauseItem()->shortcut().isEmpty());
    EXPECT_EQ(bar.pauseItem()->text(), QStringLiteral("  ") + text("Button:Pause")) << "no key shown";

    // A cleared start key: the item keeps what it showed.
    AppSettings::setHotKeyValue(QString(), QStringLiteral("HotKeyStartRecord"));
    // The handler is called directly, so the test does not depend on the stored value being
    // announced.
    bar.notificationHotKeyValueIsChanged();
    EXPECT_EQ(bar.startItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(shownKey(bar.startItem()), QStringLiteral("Alt+S"));
}

TEST(MenuBarItemKeys, ItsTitlesFollowTheLanguage)
{
    AppSettings::setHotKeyValue(QStringLiteral("ctrl shift T"), QStringLiteral("HotKeyStopRecord"));
    RecorderStatusBar bar;
    EXPECT_EQ(bar.menu()->actions().last()->text(), QStringLiteral("  ") + text("Comm:Exit"));
    Lang::changeLangWithLang(QStringLiteral("German"));
    // This bar belongs to no registered main window, so it is relabelled by hand after the
    // language changes.
    bar.changeLanguageText();
    // Only separators are left out, so Pause and Resume are both listed whether visible or not.
    // Nothing is being recorded, and the shared key is then on Resume while Pause has none.
    QStringList shown;
    for (QAction* item : bar.menu()->actions())
        if (!item->isSeparator())
            shown << item->text();
    // The keys' names follow the language too.
    EXPECT_EQ(shown, QStringList({QStringLiteral("  ") + text("Button:StartRecording") + QStringLiteral("\tAlt+S"),
                                  QStringLiteral("  ") + text("Button:Pause"),
                                  QStringLiteral("  ") + text("Button:Resume") + QStringLiteral("\tAlt+P"),
                                  QStringLiteral("  ") + text("Button:StopRecording") + QStringLiteral("\tStrg+Umschalt+T"),
                                  QStringLiteral("  ") + text("Options:HotkeyShowOrHiddenRecToolbar") + QStringLiteral("\tAlt+E"),
                                  QStringLiteral("  Einstellungen"),
                                  QStringLiteral("  ") + AppSettings::AppName() + QStringLiteral(" öffnen"),
                                  QStringLiteral("  Beenden")}));
    // These tests have no fixture to restore the language, so they do it themselves.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

// After a recording whose microphone track was merged (stopped, processing,
// merge done, as the coordinator posts them), the tray menu shows the rows it
// showed at launch, the stop row greyed: in German as in English.
TEST(MenuBarItemRows, AfterARecordingTheMenuShowsTheRowsOfTheLaunch)
{
    for (const char* language : {"English", "German"}) {
        Lang::changeLangWithLang(QString::fromLatin1(language));
        RecorderStatusBar bar;
        bar.changeLanguageText();
        // Collects the visible rows in order and marks disabled ones, so a single comparison
        // notices a row that appeared, vanished, moved, changed its text or changed its enabled
        // state.
        auto shown = [&bar] {
            QStringList rows;
            for (QAction* item : bar.menu()->actions())
                if (item->isVisible() && !item->isSeparator())
                    rows << item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
            return rows;
        };
        const QStringList atLaunch = shown();
        // The stop row, greyed (with its hot key's name after a tab).
        const QString stop = QStringLiteral("  ") + text("Button:StopRecording");
        // With a hot key the title is followed by a tab, without one by the space of " (greyed)".
        // Asking for either keeps a longer title that merely starts the same from matching.
        EXPECT_TRUE(std::any_of(atLaunch.begin(), atLaunch.end(), [&](const QString& row) {
            return (row.startsWith(stop + QLatin1Char('\t')) || row.startsWith(stop + QLatin1Char(' ')))
                && row.endsWith(QStringLiteral(" (greyed)"));
        })) << language << ": " << atLaunch.join(u'|').toStdString();
        for (const RecordingState state : {RecordingState::Recording, RecordingState::Stopped, RecordingState::Processing,
                                           RecordingState::MergeDone}) {
            // The states go through the notification center, so the bar's own observer and its
            // reading of the state code and duration are part of the test.
            platform::NotificationCenter::defaultCenter().postNotification(
                QString::fromLatin1(kUpdateRecordingStateNotification), {},
                {{QString::fromLatin1(kRecordStateKey), stateCode(state)},
                 {QString::fromLatin1(kRecordDurationKey), 3.0}});
            pump(20);
        }
        // Compared only after the merge is done; the rows shown during the states before it are
        // free to differ.
        EXPECT_EQ(shown(), atLaunch) << language;
    }
    Lang::changeLangWithLang(QStringLiteral("English"));
}

} // namespace
