// The main window's menus and the commands behind them: the toolbar's
// drop-down menus (record, audio input, help) shown in popovers, the menu
// bar's application and help menus, and the audio-input, volume, web-page,
// feedback, update, log, about and preferences commands.

#include "app/MainWindow.h"

#include "app/ShellText.h"
#include "app/about/AboutWindowController.h"
#include "app/about/UpdatesWindowController.h"
#include "conversion/LogWindow.h"
#include "recording/RecordManager.h"
#include "recording/ZTVolumeWIndowController.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ToolString.h"
#include "shared/ZTCommonUtils.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/ZTPopover.h"
#include "shared/controls/ZTViewMenu.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <iterator>

namespace {

// The audio sources in the order of the audio-input menu's rows.
constexpr const char* kAudioSourceKeys[] = {"Comm:None", "Options:RecordingSystemSound",
                                            "Options:RecordingMicrophone",
                                            "Options:RecordingBothSystemSoundAndMicrophone"};

// Popovers hang below the clicked button.
constexpr quint64 kPopoverEdgeBelow = 3;

// An address left empty (in the settings or the language file) hides its item.
bool hasAddress(const QString& address)
{
    // Trimmed first, so an address made of blanks alone counts as empty and hides its item too.
    return !ToolString::trim(address).isEmpty();
}

} // namespace

// --- The toolbar's drop-down menus -------------------------------------------------------

void MainWindow::actionForShowRecordPopoverMenu(QWidget* sender)
{
    // Popover and menu are built anew at each click, here and in the two methods below. So the
    // titles, the camera check and the ticked audio source are those of the moment of opening, and
    // nothing has to update a menu that is closed.
    auto* popover = new ZTPopover(this);
    popover->popoverContentView(recordToolbarButtonMenu(), sender, kPopoverEdgeBelow);
}

void MainWindow::actionForShowAudioInputPopoverMenu(QWidget* sender)
{
    auto* popover = new ZTPopover(this);
    popover->popoverContentView(audioInputToolbarButtonMenu(), sender, kPopoverEdgeBelow);
}

void MainWindow::actionForShowHelpPopoverMenu(QWidget* sender)
{
    auto* popover = new ZTPopover(this);
    popover->popoverContentView(helpToolbarButtonMenu(), sender, kPopoverEdgeBelow);
}

// Builds three rows, each bound to a start request of this window. The rows hold no record state:
// whether a recording may start is decided by the called method, through its gate or its own
// checks.
ZTViewMenu* MainWindow::recordToolbarButtonMenu()
{
    auto* menu = new ZTViewMenu;
    menu->setObjectName(QStringLiteral("RecordMenu"));
    // The helper returns the row so that a caller can go on changing it, as the webcam row below
    // needs.
    auto row = [this, menu](const char* key, const char* image, void (MainWindow::*action)()) {
        auto* item = new ZTViewMenuItem(
            langText(key), [this, action](ZTViewMenuItem*) { (this->*action)(); }, this);
        item->setImage(ControlImage::named(QString::fromLatin1(image)));
        menu->addViewMenuItem(item);
        return item;
    };
    row("Comm:Region", "recordTypeRegion", &MainWindow::actionForRegionRecord);
    row("Comm:RegionFullScreen", "recordTypeFullScreen", &MainWindow::actionForFullScreenRecord);
    ZTViewMenuItem* webcam = row("Comm:WebCamera", "recordTypeWebcam", &MainWindow::actionForOpenCameraRecordWindow);
    // Without a camera the row is greyed, and says why.
    const bool hasCamera = hasUsableCameraDevices();
    // Also false when there is no record manager, since the check gets the device list from it.
    // The state is fixed once the menu is built; a camera unplugged while the menu is open is
    // caught by actionForOpenCameraRecordWindow, which checks again.
    webcam->setEnabled(hasCamera);
    if (!hasCamera) {
        webcam->setToolTip(langText("Comm:NoCameraFound"));
        // Gives the greyed row an answer of its own: the same alert that the tray and the hot key
        // end in when no camera is found.
        webcam->setDisabledAction([this](ZTViewMenuItem*) { showNoCameraFound(); });
    }
    return menu;
}

// A row's index in kAudioSourceKeys is the very number kept in the settings. Reordering the array
// would therefore change the meaning of stored choices, and the test for source 0 below would hit
// another row.
ZTViewMenu* MainWindow::audioInputToolbarButtonMenu()
{
    auto* menu = new ZTViewMenu;
    menu->setObjectName(QStringLiteral("AudioInputMenu"));
    menu->setBehavior(1);
    const qint64 source = AppSettings::getSelectedAudioDevice();
    for (qint64 index = 0; index < qint64(std::size(kAudioSourceKeys)); ++index) {
        auto* item = new ZTViewMenuItem(
            langText(kAudioSourceKeys[index]), [this](ZTViewMenuItem* sender) { actionForChangeAudioInput(sender); },
            this);
        // With 2 stored, the third row (microphone) is ticked and the others are not. A stored
        // number outside 0 to 3 ticks no row.
        item->setIsSelected(index == source);
        menu->addViewMenuItem(item);
    }
    menu->addViewMenuItem(ZTViewMenuItem::separateItem());
    auto* volume = new ZTViewMenuItem(
        langText("Comm:Volume") + QStringLiteral("..."),
        [this](ZTViewMenuItem*) { actionForShowVolumeSetingsController(); }, this);
    // Source 0 is the "none" row, which leaves no volume to set. The state follows the stored
    // source at the time the menu is built.
    volume->setEnabled(source != 0);
    menu->addViewMenuItem(volume);
    return menu;
}

// Offers the three web pages only where they have an address, by the same test as the menu bar's
// help menu, so both show the same pages. Feedback, updates and about are added without a
// condition.
ZTViewMenu* MainWindow::helpToolbarButtonMenu()
{
    auto* menu = new ZTViewMenu;
    menu->setObjectName(QStringLiteral("HelpMenu"));
    // Takes the finished title rather than a key, because the titles come from two lookups:
    // CommLang::GetCommLang for the web pages and langText for the rest.
    auto row = [this, menu](const QString& title, void (MainWindow::*action)()) {
        menu->addViewMenuItem(
            new ZTViewMenuItem(title, [this, action](ZTViewMenuItem*) { (this->*action)(); }, this));
    };
    const CommAppInfo info = ZTCommonUtils::appInfo();
    if (hasAddress(info.urlFAQ))
        row(CommLang::GetCommLang(QStringLiteral("Tutorial")), &MainWindow::actionForFAQ);
    if (hasAddress(info.urlForum))
        row(CommLang::GetCommLang(QStringLiteral("Forum")), &MainWindow::actionForForum);
    if (hasAddress(info.urlSupport))
        row(CommLang::GetCommLang(QStringLiteral("Support")), &MainWindow::actionforSupport);
    // Needs no address to be shown: actionForFeedback tests for one itself and explains in an
    // alert when it is missing.
    row(langText("Button:Feedback"), &MainWindow::actionForFeedback);
    row(langText("Comm:Updates"), &MainWindow::actionForCheckUpdates);
    row(langText("Comm:About"), &MainWindow::actionForAboutApp);
    return menu;
}

// --- Audio input and volume --------------------------------------------------------------

void MainWindow::actionForChangeAudioInput(ZTViewMenuItem* sender)
{
    // The row's title says which source it stands for; a title of another
    // language (the language changed while the menu was open) means none.
    qint64 source = 0;
    // A null sender is allowed and gives an empty title instead of a crash.
    const QString title = sender ? sender->title() : QString();
    for (qint64 index = 0; index < qint64(std::size(kAudioSourceKeys)); ++index) {
        // The first match wins, so if a translation gave two sources the same title, the lower
        // index would be taken.
        if (title == langText(kAudioSourceKeys[index])) {
            source = index;
            break;
        }
    }
    // Stored before the check and the notification, so that whoever reads the setting in answer to
    // them finds the new source. Both also follow when the same source is chosen again.
    AppSettings::setSelectedAudioDevice(source);
    _needCheckAggregateDevice();
    platform::NotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(kAudioInputChangedNotification));
}

void MainWindow::actionForShowVolumeSetingsController()
{
    // An earlier window is replaced, not reused, because the source and device names are handed
    // over only at construction. deleteLater leaves it alive until control is back in the event
    // loop, in case one of its own events led here.
    if (mVolumeWindow)
        mVolumeWindow->deleteLater();
    mVolumeWindow = new ZTVolumeWIndowController(AppSettings::getSelectedAudioDevice(),
                                                 AudioKextManager::getDefaultAudioOutputName(),
                                                 AudioKextManager::getDefaultAudioInputName(), this);
    mVolumeWindow->setWindowModality(Qt::WindowModal);
    mVolumeWindow->open();
}

ZTVolumeWIndowController* MainWindow::volumeWindow() const
{
    return mVolumeWindow;
}

// --- Web pages, feedback, updates ----------------------------------------------------------

void MainWindow::actionForOnlineSupport()
{
    DesktopOpen::openAddress(langText("URL:OnlineSupport"), this);
}

void MainWindow::actionForFAQ()
{
    // Works on a copy, as remove changes the string in place. Blanks inside the address go as well
    // as those at its ends: "a b " becomes "ab".
    QString address = ZTCommonUtils::appInfo().urlFAQ;
    address.remove(QLatin1Char(' '));
    DesktopOpen::openAddress(address, this);
}

void MainWindow::actionForForum()
{
    DesktopOpen::openAddress(ZTCommonUtils::appInfo().urlForum, this);
}

void MainWindow::actionforSupport()
{
    DesktopOpen::openAddress(ZTCommonUtils::appInfo().urlSupport, this);
}

// Collects the log files first, then asks the feedback object for one address and opens it like a
// web page. Without an address the user gets a warning and nothing is opened.
void MainWindow::actionForFeedback()
{
    CommFeedback feedback;
    feedback.addLogFile(CommLog::LogFile());
    const QString driverLog = AppSettings::kextInstallLogFile();
    // False for an empty path, a missing file or a folder, so the driver log is added only where
    // one was really written.
    if (QFileInfo(driverLog).isFile())
        feedback.addLogFile(driverLog);
    const QString address = feedback.feedbackAddress();
    if (address.isEmpty()) {
        CommLog::W(QStringLiteral("Feedback: no feedback address is set"));
        ShowUI::showAlertMessage(langText("Comm:FeedbackNotSetUp"), langText("Comm:FeedbackNotSent"), this,
                                 AlertSheet::Warning);
        return;
    }
    DesktopOpen::openAddress(address, this);
}

void MainWindow::actionForCheckUpdates()
{
    UpdatesWindowController::startCheck(this);
}

// --- Log, about, preferences ------------------------------------------------------------------

void MainWindow::actionForShowViewLogs()
{
    // The whole log is read before the old window is touched: if the file can't be opened, a log
    // window already on screen stays as it is. The text is a snapshot; later entries appear only
    // after the command is run again.
    QFile file(AppSettings::logFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    if (mLogWindow)
        mLogWindow->deleteLater();
    mLogWindow = new LogWindow(QStringLiteral("LogWindow"), text, this);
    // The window frees itself when closed, so mLogWindow has to be a pointer that turns null with
    // it; otherwise the test above would reach a window already gone.
    mLogWindow->setAttribute(Qt::WA_DeleteOnClose);
    mLogWindow->open();
}

LogWindow* MainWindow::logWindow() const
{
    return mLogWindow;
}

void MainWindow::actionForAboutApp()
{
    AboutWindowController::runAboutSheet(this);
}

// Created at the first call and kept from then on, so every caller gets the same opener. Its
// callback captures this window, and must not be called after the window has gone.
PreferencesWindowOpener& MainWindow::preferencesOpener()
{
    if (!mPreferencesWindow)
        mPreferencesWindow = std::make_unique<PreferencesWindowOpener>(
            this, [this](const QString& qualityTitle) { videoQualityIsChanged(qualityTitle); });
    return *mPreferencesWindow;
}

// --- The menu bar ------------------------------------------------------------------------------

void MainWindow::buildApplicationMenu()
{
    // Items are created here without text. changeApplicationMenuText fills in titles and
    // visibility, and uses the pointers without a null test, so this method has to run first, and
    // once only: a second run would add both menus again.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    // Creates an item, names it and connects it. With this window as the connection's context, the
    // link ends when the window is destroyed; the lambda drops the checked flag that triggered
    // sends, as the commands take no argument.
    auto add = [this](QMenu* menu, const char* name, void (MainWindow::*action)()) {
        QAction* item = menu->addAction(QString());
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };

    m_menuMainAbout = bar->addMenu(QString());
    m_menuMainAbout->setObjectName(QStringLiteral("m_menuMainAbout"));
    mMainMenuItemAbout_Main = add(m_menuMainAbout, "mMainMenuItemAbout_Main", &MainWindow::actionForAboutApp);
    m_menuMainAbout->addSeparator();
    mMainMenuItemPreferences_Main =
        add(m_menuMainAbout, "mMainMenuItemPreferences_Main", &MainWindow::actionForOpenPreferenceWindow);
    m_menuMainAbout->addSeparator();
    // Goes through the same exit command as the menu-bar item, not straight to the application's
    // quit.
    mMainMenuItemQuit_Main = add(m_menuMainAbout, "mMainMenuItemQuit_Main", &MainWindow::actionForExitAPP);

    m_menuHelp = bar->addMenu(QString());
    m_menuHelp->setObjectName(QStringLiteral("m_menuHelp"));
    // Hidden items leave no empty group behind.
    m_menuHelp->setSeparatorsCollapsible(true);
    mMainMenuItemHelp = add(m_menuHelp, "mMainMenuItemHelp", &MainWindow::actionForOnlineSupport);
    mMainMenuItemFAQ = add(m_menuHelp, "mMainMenuItemFAQ", &MainWindow::actionForFAQ);
    mMainMenuItemForum = add(m_menuHelp, "mMainMenuItemForum", &MainWindow::actionForForum);
    mMainMenuItemSupport = add(m_menuHelp, "mMainMenuItemSupport", &MainWindow::actionforSupport);
    m_menuHelp->addSeparator();
    mMainMenuItemFeedback = add(m_menuHelp, "mMainMenuItemFeedback", &MainWindow::actionForFeedback);
    mMainMenuItemViewLog = add(m_menuHelp, "mMainMenuItemViewLog", &MainWindow::actionForShowViewLogs);
    // The one separator kept in a member, because it is hidden together with the update item.
    mMainMenuSeparator = m_menuHelp->addSeparator();
    mMainMenuSeparator->setObjectName(QStringLiteral("mMainMenuSeparator"));
    mMainMenuItemUpdate = add(m_menuHelp, "mMainMenuItemUpdate", &MainWindow::actionForCheckUpdates);
    m_menuHelp->addSeparator();
    mMainMenuItemAbout = add(m_menuHelp, "mMainMenuItemAbout", &MainWindow::actionForAboutApp);
}

// Sets all texts and visibility from the current language and settings. It creates nothing, so it
// can be run again after a language change.
void MainWindow::changeApplicationMenuText()
{
    const QString appName = AppSettings::AppName();
    m_menuMainAbout->setTitle(appName);
    // Both arguments are filled in by one call, so a "%1" or "%2" inside the translated text would
    // not be taken for a placeholder. With "About" and "App" the result is "About App".
    mMainMenuItemAbout_Main->setText(QStringLiteral("%1 %2").arg(langText("Comm:About"), appName));
    mMainMenuItemQuit_Main->setText(QStringLiteral("%1 %2").arg(langText("Comm:Exit"), appName));
    mMainMenuItemPreferences_Main->setText(langText("Comm:Options") + QStringLiteral("..."));

    m_menuHelp->setTitle(langText("Comm:Help"));
    mMainMenuItemFeedback->setText(langText("Button:Feedback"));
    mMainMenuItemUpdate->setText(langText("Comm:Updates"));
    mMainMenuItemViewLog->setText(langText("Button:ViewLogs"));
    mMainMenuItemAbout->setText(langText("Comm:About"));
    mMainMenuItemFAQ->setText(CommLang::GetCommLang(QStringLiteral("Tutorial")));
    mMainMenuItemForum->setText(CommLang::GetCommLang(QStringLiteral("Forum")));
    mMainMenuItemHelp->setText(CommLang::GetCommLang(QStringLiteral("Help")));
    mMainMenuItemSupport->setText(CommLang::GetCommLang(QStringLiteral("Support")));

    // A page without an address is not offered; editions sold online are
    // updated by their store, not by the program.
    const CommAppInfo info = ZTCommonUtils::appInfo();
    mMainMenuItemFAQ->setVisible(hasAddress(info.urlFAQ));
    mMainMenuItemForum->setVisible(hasAddress(info.urlForum));
    mMainMenuItemSupport->setVisible(hasAddress(info.urlSupport));
    // This address comes from the language file, not from the application info, so the item can
    // appear or vanish with the language and is tested again at each run.
    mMainMenuItemHelp->setVisible(hasAddress(langText("URL:OnlineSupport")));
    const bool onlineChannel =
        ToolString::isSuperString(AppSettings::getChannelProviderID(), QStringLiteral("online"));
    mMainMenuItemUpdate->setVisible(!onlineChannel);
    // Hidden along with the update item, which would otherwise leave two separators in a row. The
    // one after it stays and still divides the log item from the about item.
    mMainMenuSeparator->setVisible(!onlineChannel);
}
