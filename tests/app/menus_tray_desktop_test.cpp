// The menu-bar item, the hot keys chosen in the preferences and the update
// check end to end: the real program on the test desktop, driven with
// xdotool through its tray icon, its menu bar and its preferences sheet, the
// results checked in the tray icon's pixels, the log, the settings file and
// the recordings. The language switch is checked in a main window of this
// process, whose widgets' texts the test can read while the sheet is open.
//
// Each test holds the "input", "sound" and "screen" locks: it types, clicks,
// grabs the hot keys, changes the default output and records a display.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/RecorderStatusBar.h"
#include "app/preferences/MainPrefrencesWindowController.h"
#include "app/preferences/PopUpButton.h"
#include "platform/UserDefaults.h"
#include "recording/RecordManager.h"
#include "schedule/ScheduleTaskList.h"
#include "region/ZTShowRecordSettingsAlert.h"
#include "shared/AppSettings.h"
#include "shared/CommUpdate.h"
#include "shared/Lang.h"
#include "shared/controls/ZTShortcutRecorderControl.h"
#include "shared/support/LoopbackHttpServer.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/PrivateDisplay.h"
#include "support/ShellDesktopFixture.h"
#include "support/ShellProgram.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>
#include <vector>

#include <cstdlib>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace shelltest;

// The menu bar's first title, the application menu (main window client coordinates).
constexpr QPoint kApplicationMenuTitle(20, 9);
// In the preferences sheet (client coordinates; its buttons from the bottom right).
constexpr QPoint kGeneralTab(47, 25);
constexpr QPoint kHotKeysTab(206, 25);
constexpr QPoint kAutoFileNameBox(41, 89);
constexpr QPoint kStartHotKeyField(330, 117);
constexpr QPoint kStopHotKeyField(330, 159);
constexpr int kOkFromRight = 48;
constexpr int kCancelFromRight = 152;
constexpr int kButtonsFromBottom = 29;

// --- The tray icon's pixels ------------------------------------------------------------

bool near(const QColor& pixel, const QColor& target)
{
    return std::abs(pixel.red() - target.red()) < 40 && std::abs(pixel.green() - target.green()) < 40
           && std::abs(pixel.blue() - target.blue()) < 40;
}

// What the icon showed over a while, look by look: the recording red, the
// paused blue, or neither (the plain program icon).
struct IconLooks {
    int red = 0;
    int blue = 0;
    int plain = 0;
};

IconLooks watchIcon(const QString& window, int milliseconds)
{
    IconLooks looks;
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < milliseconds) {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
        int red = 0;
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                red += near(pixel, QColor(0xe5, 0x48, 0x4d)) ? 1 : 0;
                blue += near(pixel, QColor(0x2f, 0x6f, 0xed)) ? 1 : 0;
            }
        if (red >= 8)
            ++looks.red;
        else if (blue >= 8)
            ++looks.blue;
        else
            ++looks.plain;
        QThread::msleep(90);
    }
    return looks;
}

// The names of the windows above this one, up to the root.
QStringList ancestorNames(QString window)
{
    static const QRegularExpression parentLine(QStringLiteral("Parent window id: (0x[0-9a-f]+) (\"([^\"]*)\")?"));
    QStringList names;
    for (int depth = 0; depth < 10; ++depth) {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), window});
        const QRegularExpressionMatch parent = parentLine.match(info);
        if (!parent.hasMatch() || info.contains(QStringLiteral("Parent window id: %1 (the root window)")
                                                    .arg(parent.captured(1))))
            break;
        names << parent.captured(3);
        window = parent.captured(1);
    }
    return names;
}

// --- The settings file -----------------------------------------------------------------------

QJsonObject settingsFile()
{
    QFile file(platform::UserDefaults::standard()->filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString storedJson(const QString& key)
{
    const QJsonValue value = settingsFile().value(key);
    return value.isObject() ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                            : QString();
}

// The update service's address, in the settings file the program reads.
void setServiceAddress(const QString& address)
{
    platform::UserDefaults::standard()->setObject(CommUpdate::kServiceUrlKey, address);
    platform::UserDefaults::standard()->synchronize();
}

// An update service on loopback that takes connections and never answers.
class SilentFeed {
public:
    SilentFeed()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentFeed()
    {
        for (int connection : m_connections)
            ::close(connection);
        ::close(m_listener);
    }
    bool isListening() const { return m_port != 0; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // True once a client connected (the connection is kept open, unanswered).
    bool tookAConnection()
    {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            m_connections.push_back(connection);
        return !m_connections.empty();
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_connections;
};

QByteArray feed(qint64 appID)
{
    return QStringLiteral("<Update><AppID>%1</AppID><AppVersion>9.0.0</AppVersion>"
                          "<AppUpdateAddress>https://downloads.example/</AppUpdateAddress>"
                          "<AppUpdateFiles>reelwright-9.0.0.tar.xz</AppUpdateFiles>"
                          "<AppChangeLogs>Faster[CRLF]Smaller</AppChangeLogs></Update>")
        .arg(appID)
        .toUtf8();
}

class TrayAndHotKeysDesktopTest : public ShellDesktopTest {
protected:
    void SetUp() override
    {
        ShellDesktopTest::SetUp();
        provideVirtualDevice();
        // The tray item and the start hot key repeat the last kind: a whole display.
        AppSettings::setLastRecordType(RecordType::FullScreen);
        AppSettings::setBoolShowCountdonwBeforeRecording(false);
    }

    int quit() { return quitWithSignal(SIGTERM); }

    QString trayIcon() const
    {
        for (const QString& window : m_program->visibleWindows())
            if (m_program->windowSize(window) == QSize(22, 22))
                return window;
        return {};
    }

    // Opens the tray item's menu with a click and picks the item `downs` rows down.
    void chooseFromTrayMenu(const QString& tray, int downs)
    {
        m_program->click(tray, 11, 11);
        QStringList keys(downs, QStringLiteral("Down"));
        keys << QStringLiteral("Return");
        m_program->keys(keys);
    }

    // Opens the preferences from the application menu; the sheet's window.
    QString openPreferences()
    {
        const QString main = m_program->mainWindow();
        m_program->activate(main);
        const QStringList before = m_program->visibleWindows();
        m_program->click(main, kApplicationMenuTitle.x(), kApplicationMenuTitle.y());
        // About, then Preferences.
        m_program->keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        const QString sheet = m_program->waitForNewWindow(before, 5000);
        QThread::msleep(900); // the tab asked for is selected half a second later
        return sheet;
    }

    void click(const QString& window, const QPoint& point) const
    {
        m_program->click(window, point.x(), point.y());
    }

    void clickSheetButton(const QString& sheet, int fromRight) const
    {
        const QSize size = m_program->windowSize(sheet);
        m_program->click(sheet, size.width() - fromRight, size.height() - kButtonsFromBottom);
    }

    bool waitUntilClosed(const QString& window) const
    {
        return waitUntil([&] { return !m_program->visibleWindows().contains(window); }, 5000);
    }

    // Starts a recording with the start hot key (through the ready-to-record
    // sheet), lets it run two seconds and stops it with the stop hot key;
    // true once it is listed.
    bool recordTwoSecondsWith(const QString& startKey, int listedBefore)
    {
        const qint64 mark = m_program->logMark();
        const QStringList before = m_program->visibleWindows();
        m_program->keys({startKey});
        confirmReadySheet(before);
        if (!m_program->waitForRecordingToRun(mark))
            return false;
        QThread::msleep(1000);
        m_program->keys({QStringLiteral("alt+t")});
        return waitForRecordings(listedBefore + 1).size() == listedBefore + 1;
    }
};

TEST_F(TrayAndHotKeysDesktopTest, TheTrayIconBlinksWhileRecordingOrPausedAndItsMenuStartsAndStops)
{
    launch();
    const QString tray = trayIcon();
    ASSERT_FALSE(tray.isEmpty());
    EXPECT_TRUE(ancestorNames(tray).contains(QStringLiteral("panel"))) << ancestorNames(tray).join(u',').toStdString();
    const IconLooks idle = watchIcon(tray, 1200);
    EXPECT_EQ(idle.red + idle.blue, 0);

    qint64 mark = m_program->logMark();
    const QStringList before = m_program->visibleWindows();
    chooseFromTrayMenu(tray, 1); // Start Recording
    confirmReadySheet(before);
    ASSERT_TRUE(m_program->waitForRecordingToRun(mark));
    const IconLooks recording = watchIcon(tray, 2200);
    EXPECT_GT(recording.red, 2);
    EXPECT_GT(recording.plain, 2); // the half seconds of the plain icon in between
    EXPECT_EQ(recording.blue, 0);

    mark = m_program->logMark();
    chooseFromTrayMenu(tray, 1); // Pause, the first item while recording
    ASSERT_TRUE(m_program->waitForLog(QStringLiteral("pause record"), mark, 5000));
    const IconLooks paused = watchIcon(tray, 2200);
    EXPECT_GT(paused.blue, 2);
    EXPECT_GT(paused.plain, 2);
    EXPECT_EQ(paused.red, 0);

    chooseFromTrayMenu(tray, 2); // Stop, below Resume
    const QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);
    const mediaprobe::ProbeResult probe = mediaprobe::probe(listed.first().path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_GE(probe.duration, 1.0);
    const IconLooks after = watchIcon(tray, 1200);
    EXPECT_EQ(after.red + after.blue, 0);
    EXPECT_EQ(quit(), 0);
}

// A tray that starts after the program (a panel restarted, or one late at
// login) gets the tray icon, and gets it again when it goes and comes back.
// On an X server of the test's own, whose tray the test starts and stops.
TEST_F(TrayAndHotKeysDesktopTest, TheTrayIconFollowsATrayThatStartsAfterTheProgram)
{
    PrivateDisplay desktop;
    ASSERT_FALSE(desktop.display().isEmpty()) << "no X server of the test's own";
    // The program and the look-ups with xdotool and xwininfo go to that display.
    struct DisplayOfTheTest {
        QByteArray own = qgetenv("DISPLAY");
        ~DisplayOfTheTest() { qputenv("DISPLAY", own); }
    } restore;
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    m_environment.append({QStringLiteral("DISPLAY"), desktop.display()});
    launch();
    QThread::msleep(1000);
    EXPECT_TRUE(trayIcon().isEmpty()) << "an icon without a tray";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(desktop.startTray());
        QString tray;
        EXPECT_TRUE(waitUntil(
            [&] {
                tray = trayIcon();
                return !tray.isEmpty() && ancestorNames(tray).contains(QStringLiteral("panel"));
            },
            10000))
            << "no icon in the tray";
        // The tray goes (its panel ends); the icon goes with it.
        desktop.stopTray();
        EXPECT_TRUE(waitUntil([&] { return trayIcon().isEmpty(); }, 10000)) << "an icon left without its tray";
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(TrayAndHotKeysDesktopTest, AStartHotKeyChosenInThePreferencesTakesOverAfterOkAndOutlivesARelaunch)
{
    launch();
    const QString sheet = openPreferences();
    ASSERT_FALSE(sheet.isEmpty());
    click(sheet, kHotKeysTab);
    QThread::msleep(600);
    click(sheet, kStartHotKeyField);
    m_program->keys({QStringLiteral("ctrl+shift+F5")});
    QThread::msleep(300);
    clickSheetButton(sheet, kOkFromRight);
    ASSERT_TRUE(waitUntilClosed(sheet));
    EXPECT_TRUE(waitUntil([] { return storedJson(QStringLiteral("HotKeyStartRecord")).contains(QStringLiteral("ctrl shift F5")); }, 5000))
        << storedJson(QStringLiteral("HotKeyStartRecord")).toStdString();

    // The old key does nothing any more; the new one starts the last kind of recording.
    const qint64 mark = m_program->logMark();
    m_program->keys({QStringLiteral("alt+s")});
    QThread::msleep(2500);
    EXPECT_FALSE(m_program->logSince(mark).contains(QStringLiteral("Will start record")));
    EXPECT_TRUE(recordTwoSecondsWith(QStringLiteral("ctrl+shift+F5"), 0));
    EXPECT_EQ(quit(), 0);

    launch();
    EXPECT_TRUE(recordTwoSecondsWith(QStringLiteral("ctrl+shift+F5"), 1));
    const QList<StoredEntry> listed = waitForRecordings(2);
    ASSERT_EQ(listed.size(), 2);
    for (const StoredEntry& entry : listed)
        EXPECT_TRUE(mediaprobe::probe(entry.path).ok) << entry.path.toStdString();
    EXPECT_EQ(quit(), 0);
}

TEST_F(TrayAndHotKeysDesktopTest, CancelInThePreferencesLeavesEverySettingAsItWas)
{
    launch();
    const QJsonObject before = settingsFile();
    const QString sheet = openPreferences();
    ASSERT_FALSE(sheet.isEmpty());
    click(sheet, kAutoFileNameBox);
    click(sheet, kHotKeysTab);
    QThread::msleep(600);
    click(sheet, kStopHotKeyField);
    m_program->keys({QStringLiteral("ctrl+shift+F6")});
    QThread::msleep(300);
    click(sheet, kGeneralTab);
    QThread::msleep(600);
    clickSheetButton(sheet, kCancelFromRight);
    ASSERT_TRUE(waitUntilClosed(sheet));
    QThread::msleep(500);

    QJsonObject after = settingsFile();
    // Cancel stores the language and the quality it puts back, both as they were.
    for (const char* key : {"ClientLanguage", "OutputQuality"})
        if (!before.contains(QLatin1String(key)))
            after.remove(QLatin1String(key));
    EXPECT_EQ(after, before) << QJsonDocument(after).toJson().toStdString();
    // The keys are still the old ones.
    EXPECT_TRUE(recordTwoSecondsWith(QStringLiteral("alt+s"), 0));
    EXPECT_EQ(quit(), 0);
}

// OK applies only the devices chosen at this opening of the sheet: an
// output chosen outside the program since an earlier opening stays, and so
// does our virtual device while a recording takes the system sound through
// it (a scheduled one that starts while the sheet is open).
TEST_F(TrayAndHotKeysDesktopTest, OkInThePreferencesAppliesOnlyTheDevicesChosenInTheSheet)
{
    const QString headphones = loadNullSink(QStringLiteral("Headphones"));
    ASSERT_FALSE(headphones.isEmpty());
    AppSettings::setBoolMinimizeMainWindowBeforeRecording(false); // the sheet stays in view
    auto okWithNothingChosen = [&](const QString& sheet) {
        ASSERT_FALSE(sheet.isEmpty()) << "no preferences";
        const qint64 mark = m_program->logMark();
        clickSheetButton(sheet, kOkFromRight);
        ASSERT_TRUE(waitUntilClosed(sheet));
        ASSERT_TRUE(m_program->waitForLog(QStringLiteral("preferences saved"), mark, 5000));
        EXPECT_FALSE(m_program->logSince(mark).contains(QStringLiteral("change audio")))
            << m_program->logSince(mark).toStdString();
    };
    launch();
    okWithNothingChosen(openPreferences());
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
    // The user moves the sound to the headphones in the desktop's settings.
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("Headphones")});
    okWithNothingChosen(openPreferences());
    EXPECT_EQ(defaultSink(), QStringLiteral("Headphones"));
    EXPECT_EQ(quit(), 0);

    // A whole-display task 10 seconds from now, 8 seconds long; the sheet is
    // opened before it starts and OK pressed while it records.
    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(QStringLiteral("Meeting"));
    task->setStartAtTime(QDateTime::currentDateTime().addSecs(10));
    task->setStopAtTime(task->StartAtTime().addSecs(8));
    task->setDuration(8);
    ScheduleTaskList::shared().addTask(task);
    ScheduleTaskList::shared().SaveTask();
    launch();
    const qint64 mark = m_program->logMark();
    const QString sheet = openPreferences();
    ASSERT_FALSE(m_program->logSince(mark).contains(QStringLiteral("Will start record"))) << "the task came too early";
    ASSERT_TRUE(m_program->waitForLog(QStringLiteral("Will start record"), mark, 20000));
    ASSERT_TRUE(waitUntil([] { return defaultSink() == kVirtualDevice; }, 5000));
    okWithNothingChosen(sheet);
    EXPECT_EQ(defaultSink(), kVirtualDevice) << "the recording lost its system sound";

    ASSERT_EQ(waitForRecordings(1).size(), 1);
    EXPECT_TRUE(waitUntil([] { return defaultSink() == QLatin1String("Headphones"); }, 5000));
    EXPECT_EQ(quit(), 0);
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), headphones});
}

TEST_F(TrayAndHotKeysDesktopTest, TheUpdateCheckShowsTheNewVersionWindowOnlyForANewerVersion)
{
    testsupport::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setResponse(CommUpdate::feedPath(), 200, feed(AppSettings::AppID() + 1));
    setServiceAddress(server.url(QString()));

    // At launch.
    launch();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = m_program->windowNamed(text("Comm:Updates"))).isEmpty(); }, 10000))
        << server.requestCount() << "\n" << m_program->logSince(0).right(3000).toStdString();
    m_program->activate(window);
    m_program->keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntilClosed(window));
    // And from the help menu (the menu bar's second menu), asked again.
    const QString main = m_program->mainWindow();
    m_program->click(main, kApplicationMenuTitle.x(), kApplicationMenuTitle.y());
    // The help menu ends with check for updates and about (no help pages are set).
    m_program->keys({QStringLiteral("Right"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !(window = m_program->windowNamed(text("Comm:Updates"))).isEmpty(); }, 10000));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(quit(), 0);

    // The same version: the feed is read, nothing shows.
    server.setResponse(CommUpdate::feedPath(), 200, feed(AppSettings::AppID()));
    launch();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 3; }, 10000));
    QThread::msleep(1500);
    EXPECT_TRUE(m_program->windowNamed(text("Comm:Updates")).isEmpty());
    QElapsedTimer quitting;
    quitting.start();
    EXPECT_EQ(quit(), 0);
    // The hanging check is given up: the program does not wait out its time bound.
    EXPECT_LT(quitting.elapsed(), 8000);
}

TEST_F(TrayAndHotKeysDesktopTest, AnUpdateFeedThatNeverAnswersLeavesTheWindowResponsive)
{
    SilentFeed feed;
    ASSERT_TRUE(feed.isListening());
    setServiceAddress(feed.address());

    launch();
    ASSERT_TRUE(waitUntil([&] { return feed.tookAConnection(); }, 5000));
    // While the check waits, the record menu opens and closes at every click.
    for (int i = 0; i < 3; ++i) {
        const QString popover = clickForPopup(kRecordButtonX, kRecordButtonY, 1);
        ASSERT_FALSE(popover.isEmpty()) << i;
        m_program->keys({QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntilClosed(popover)) << i;
    }
    EXPECT_TRUE(m_program->windowNamed(text("Comm:Updates")).isEmpty());
    QElapsedTimer quitting;
    quitting.start();
    EXPECT_EQ(quit(), 0);
    // The hanging check is given up: the program does not wait out its time bound.
    EXPECT_LT(quitting.elapsed(), 8000);
}

// --- A language switch, read in the widgets -----------------------------------------------------

QStringList shownTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* item : menu->actions())
        if (item->isVisible() && !item->isSeparator())
            texts << item->text();
    return texts;
}

// Shows a main window of this process, launched as the program launches
// it, and waits for its icon in the tray.
bool showWithTrayIcon(MainWindow& window)
{
    AppSettings::setMainWindow(&window);
    window.applicationDidFinishLaunching();
    return uidriver::showAndWait(&window)
        && uidriver::waitUntil([&] { return window.statusBar()->trayIcon()->geometry().isValid(); });
}

// Opens the preferences with the toolbar's button; the sheet once it shows.
MainPrefrencesWindowController* openPreferences(MainWindow& window)
{
    if (!uidriver::click(window.findChild<QToolButton*>(QStringLiteral("mToolbarButtonPreferences"))))
        return nullptr;
    MainPrefrencesWindowController* sheet = nullptr;
    uidriver::waitUntil([&] {
        sheet = window.preferencesOpener().mPreferencesWindow();
        return sheet && sheet->isVisible();
    });
    uidriver::spin(800); // the tab asked for is chosen a moment later
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// Chooses German in the open sheet's language pop-up, typed as a user does;
// the sheet stays open.
void chooseGermanIn(MainPrefrencesWindowController* sheet)
{
    auto* language = sheet->findChild<PopUpButton*>(QStringLiteral("mPopBtnLanguage"));
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(uidriver::chooseByTyping(language, QStringLiteral("Deu")));
    ASSERT_TRUE(uidriver::waitUntil([] { return AppSettings::ClientLanguage() == QLatin1String("German"); }));
}

TEST(LanguageSwitchDesktop, GermanRelabelsTheMainWindowThePreferencesAndTheTrayMenuAtOnce)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    testenv::DesktopLock screen(QStringLiteral("screen"));
    Lang::changeLangWithLang(QStringLiteral("English"));
    MainWindow window;
    ASSERT_TRUE(showWithTrayIcon(window));
    RecorderStatusBar* bar = window.statusBar();
    MainPrefrencesWindowController* sheet = openPreferences(window);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseGermanIn(sheet));

    // The sheet is still open: everything is German already.
    auto toolbar = [&](const char* name) { return window.findChild<QToolButton*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(toolbar("mToolbarButtonRecord"), QStringLiteral("  Aufnehmen"));
    EXPECT_EQ(toolbar("mToolbarButtonConvert"), QStringLiteral("  Konvertieren"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("mBtnOpenOutputFolder"))->text(), QStringLiteral("Ordner öffnen"));
    EXPECT_EQ(window.recordListModel()->headerData(RecordListModel::DurationColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Dauer"));
    EXPECT_EQ(window.helpMenu()->title(), QStringLiteral("Hilfe"));
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("mBtnCancel"))->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("mBtnOK"))->text(), text("Button:OK"));

    // The tray menu, opened with a click on the icon in the tray.
    const QRect icon = bar->trayIcon()->geometry();
    ASSERT_TRUE(uidriver::clickAt(icon.center()));
    ASSERT_TRUE(uidriver::waitUntil([&] { return bar->menu()->isVisible(); }));
    EXPECT_EQ(shownTexts(bar->menu()),
              QStringList({QStringLiteral("  Aufnahme starten\tAlt+S"), QStringLiteral("  Aufnahme beenden\tAlt+T"),
                           QStringLiteral("  Einstellungen"), QStringLiteral("  ") + AppSettings::AppName() + QStringLiteral(" öffnen"),
                           QStringLiteral("  Beenden")}))
        << shownTexts(bar->menu()).join(u'|').toStdString();
    ASSERT_TRUE(uidriver::key(QStringLiteral("Escape")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !bar->menu()->isVisible(); }));

    // Cancel puts English back, everywhere at once. The sheet is brought on
    // top first: windows of tests running beside this one may cover it.
    ASSERT_TRUE(uidriver::waitUntil([&] {
        sheet->raise();
        sheet->activateWindow();
        uidriver::spin(50);
        return QApplication::activeWindow() == sheet;
    }));
    ASSERT_TRUE(uidriver::click(sheet->findChild<QPushButton*>(QStringLiteral("mBtnCancel"))));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(toolbar("mToolbarButtonRecord"), QStringLiteral("  Record"));
    EXPECT_EQ(bar->startItem()->text(), QStringLiteral("  Start Recording\tAlt+S"));
    AppSettings::setMainWindow(nullptr);
}

// German needs a wider toolbar: the main window grows by as much on either
// side and stays centred where it stood, as the language is chosen in the
// preferences sheet.
TEST(LanguageSwitchDesktop, TheMainWindowWidensAboutItsMiddle)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    testenv::DesktopLock screen(QStringLiteral("screen"));
    Lang::changeLangWithLang(QStringLiteral("English"));
    MainWindow window;
    AppSettings::setMainWindow(&window);
    ASSERT_TRUE(uidriver::showAndWait(&window));
    uidriver::spin(300);
    const QRect before = window.frameGeometry();

    MainPrefrencesWindowController* sheet = openPreferences(window);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseGermanIn(sheet));
    ASSERT_TRUE(uidriver::waitUntil([&] { return window.frameGeometry().width() > before.width(); }));
    uidriver::spin(300);

    const QRect after = window.frameGeometry();
    EXPECT_LE(std::abs(after.center().x() - before.center().x()), 1)
        << before.x() << "+" << before.width() << " -> " << after.x() << "+" << after.width();
    EXPECT_EQ(after.top(), before.top());
    sheet->close();
    Lang::changeLangWithLang(QStringLiteral("English"));
    AppSettings::setMainWindow(nullptr);
}

TEST(HotKeyNamesDesktop, AHotKeyRecordedInThePreferencesIsNamedOneWayInTheSheetTheTrayMenuAndTheReadySheet)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    testenv::DesktopLock screen(QStringLiteral("screen"));
    Lang::changeLangWithLang(QStringLiteral("German"));
    MainWindow window;
    ASSERT_TRUE(showWithTrayIcon(window));
    RecorderStatusBar* bar = window.statusBar();

    // The stop hot key, typed into its field on the hot-key tab.
    MainPrefrencesWindowController* sheet = openPreferences(window);
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QTabWidget*>(QStringLiteral("mPreferenceTabView"))->setCurrentIndex(2);
    uidriver::spin(300);
    auto* stop = sheet->findChild<ZTShortcutRecorderControl*>(QStringLiteral("mHotkeyCtrlStop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->hotKeyText(), QStringLiteral("Alt+T")) << "the stored key";
    ASSERT_TRUE(uidriver::click(stop));
    ASSERT_TRUE(uidriver::waitUntil([&] { return stop->isRecordingWithFocus(); }));
    ASSERT_TRUE(uidriver::key(QStringLiteral("ctrl+shift+F5")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return stop->keyValue() == QLatin1String("F5"); }));
    EXPECT_EQ(stop->hotKeyText(), QStringLiteral("Strg+Umschalt+F5"));
    ASSERT_TRUE(uidriver::click(sheet->findChild<QPushButton*>(QStringLiteral("mBtnOK"))));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !sheet->isVisible(); }));
    // Stored as ever.
    EXPECT_TRUE(storedJson(QStringLiteral("HotKeyStopRecord")).contains(QStringLiteral("\"ctrl shift F5\"")))
        << storedJson(QStringLiteral("HotKeyStopRecord")).toStdString();

    // The tray menu, opened with a click on its icon, names it the same way.
    ASSERT_TRUE(uidriver::waitUntil([&] { return bar->stopItem()->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5); }));
    ASSERT_TRUE(uidriver::clickAt(bar->trayIcon()->geometry().center()));
    ASSERT_TRUE(uidriver::waitUntil([&] { return bar->menu()->isVisible(); }));
    EXPECT_TRUE(shownTexts(bar->menu()).contains(QStringLiteral("  Aufnahme beenden\tStrg+Umschalt+F5")))
        << shownTexts(bar->menu()).join(u'|').toStdString();
    ASSERT_TRUE(uidriver::key(QStringLiteral("Escape")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !bar->menu()->isVisible(); }));

    // And the ready-to-record sheet.
    ZTShowRecordSettingsAlert ready;
    EXPECT_EQ(ready.stopHotKey()->text(), text("Options:GeneralHotkeyStop") + QStringLiteral("  [ Strg+Umschalt+F5 ]"));
    EXPECT_EQ(ready.pauseOrResumeHotKey()->text(), text("Options:GeneralHotkeyPause") + QStringLiteral("  [ Alt+P ]"));
    AppSettings::setMainWindow(nullptr);
    Lang::changeLangWithLang(QStringLiteral("English"));
}

} // namespace
