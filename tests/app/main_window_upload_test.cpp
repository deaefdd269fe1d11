// The main window's uploads without a desktop, against real servers on
// loopback: the Upload command repeating the last kind, FTP uploads from the
// list to pyftpdlib with their progress, result and failure alert, video-site
// uploads with the information sheet (or without it) ending with the video's
// address in the list, the refusals, the sheets keeping their values, and
// the uploads cancelled with the window.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ZTRightMenuTableView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sharing/CommUpload.h"
#include "sharing/UploadingFiles.h"
#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTUploadVideoInfoWindowController.h"
#include "sharing/ZTVideoUploadSettingController.h"
#include "sharing/support/VideoSiteFixture.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/UploadErrorTexts.h"
#include "shared/controls/AlertSheet.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>

namespace {

// Goes through the program's own language lookup, so expected texts follow the language that SetUp
// chooses instead of being spelled out in each test.
QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// What the program asks the desktop to open, instead of a browser.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registers this object for both schemes, and Qt then calls the slot by its name "open" for
    // each http or https address instead of starting a browser. The slot must therefore keep that
    // name and its QUrl parameter.
    OpenedUrls()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // The registration holds a pointer to this object, so it must go before the object does. An
    // address opened later would otherwise be sent to a destroyed receiver.
    ~OpenedUrls() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QStringList urls;

public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

// Each byte is the low byte of a fresh 32-bit random number. The array may start uninitialized
// because the loop writes all of it. Random content makes a byte comparison or hash tell one
// upload from another.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

// Lower-case hexadecimal, the form the site's state is compared with.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Stores complete settings for the loopback server, so the FTP command starts uploading and does
// not open the settings sheet. The password is a parameter so that a test can store a wrong one.
void storeFtpSettings(quint16 port, const QString& user, const QString& password)
{
    ZTFTPUploadEntity::setHostName(QStringLiteral("127.0.0.1"));
    ZTFTPUploadEntity::setPort(port);
    ZTUploadEntity::setUserName(user);
    ZTFTPUploadEntity::setPassword(password);
    ZTFTPUploadEntity::setRemoteFolderPath(QStringLiteral("/Recordings"));
}

// The whole percents of the uploading texts among those shown, in order.
QList<int> uploadPercents(const QStringList& shown)
{
    // With the prefix "Uploading... ", the text "Uploading... 42%" leaves "42%", then "42", then
    // 42. The first text of an upload ends in "..." with no space or percent sign, so it is passed
    // over, as are the results. A fractional percent would turn into 0 here and upset the order
    // the tests check.
    const QString prefix = text("Upload:Uploading") + QStringLiteral("... ");
    QList<int> percents;
    for (const QString& status : shown)
        if (status.startsWith(prefix) && status.endsWith(QLatin1Char('%')))
            percents << status.mid(prefix.size()).chopped(1).toInt();
    return percents;
}

// Each test builds its window as a local variable, so the window is destroyed before the members
// here. The redraw observer outlives it and must not rely on the window still being there.
class MainWindowUploadTest : public ::testing::Test {
protected:
    // The recordings folder has to exist before windowWith writes into it. The FTP root is only
    // named here; ftpServer hands it to the server.
    void SetUp() override
    {
        AppSettings::setClientLanguage(QStringLiteral("English"));
        m_folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
        QDir().mkpath(m_folder);
        AppSettings::setRecordFolderPath(m_folder);
        m_ftpRoot = QDir(testenv::home()).filePath(QStringLiteral("ftp"));
    }

    // Lists the recordings, newest (the first) on top, and selects the rows.
    std::unique_ptr<MainWindow> windowWith(const QList<std::pair<QString, QByteArray>>& files)
    {
        // Row numbers follow the order of the argument: the first pair becomes row 0. Each file is
        // written before its entry is made from the path, so the entry describes a file that
        // exists.
        auto window = std::make_unique<MainWindow>();
        for (const auto& [name, bytes] : files) {
            const QString path = QDir(m_folder).filePath(name);
            testfiles::writeFile(path, bytes);
            window->recordListModel()->append(RecordedVideoInfo::initWithFileName(path, 4));
        }
        // The redraw on each upload report, as the launched window has it.
        QPointer<MainWindow> target(window.get());
        // Kept in the fixture because the subscription must last beyond this method. A second call
        // in one test would replace the first window's observer.
        m_redraw = platform::ScopedObserver(QString::fromLatin1(kRecordVideoInfoProgressChangedNotification),
                                            [target](const platform::Notification&) {
                                                // The QPointer turns null when the window is
                                                // destroyed, so a report that arrives from an upload
                                                // ending late is dropped.
                                                if (target)
                                                    target->recordVideoInfoProgressChanged();
                                            });
        return window;
    }

    // Replaces the whole selection. The rows are then added one by one with Select, which keeps
    // those already chosen, so {0, 1} ends with both rows selected. The Rows flag widens the
    // single cell in column 0 to the full row.
    static void select(MainWindow& window, std::initializer_list<int> rows)
    {
        auto* selection = window.recordTable()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(window.recordListModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Reads the text through the model's display role, which is what the table shows, not the
    // entry's own state.
    static QString status(MainWindow& window, int row)
    {
        return window.recordListModel()->index(row, RecordListModel::StatusColumn).data().toString();
    }

    // Every status text the list showed while it was redrawn.
    static std::shared_ptr<QStringList> watchStatus(MainWindow& window, int row)
    {
        // The list is shared between the caller and the connected lambda, so it stays alive
        // whichever ends first. Having the window as context ends the connection with it, which
        // the captured reference needs. A change in any row samples this one, and repeats in a row
        // are dropped: A, A, B, A is kept as A, B, A. Nothing is recorded before the first change,
        // so call this before starting an upload.
        auto seen = std::make_shared<QStringList>();
        QObject::connect(window.recordListModel(), &QAbstractItemModel::dataChanged, &window, [&window, row, seen] {
            const QString now = status(window, row);
            if (seen->isEmpty() || seen->last() != now)
                seen->append(now);
        });
        return seen;
    }

    // Polls because alerts may come from work that finishes later. Returns null when the time runs
    // out, so callers check the pointer before using it. With several sheets visible, the last one
    // found is returned.
    static AlertSheet* shownAlert(MainWindow& window, int timeoutMs = 5000)
    {
        AlertSheet* found = nullptr;
        testenv::waitFor(
            [&] {
                for (AlertSheet* sheet : window.findChildren<AlertSheet*>())
                    if (sheet->isVisible())
                        found = sheet;
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

    // Counts at this moment without waiting. Hidden sheets can still be children of the window, so
    // existence alone says nothing.
    static int visibleAlerts(MainWindow& window)
    {
        int count = 0;
        for (AlertSheet* sheet : window.findChildren<AlertSheet*>())
            count += sheet->isVisible() ? 1 : 0;
        return count;
    }

    // The failed assertion on a null sheet leaves only this helper, not the test that called it.
    // The condition of the wait never holds, so it lasts the full 50 ms, time for the sheet to
    // close and a following alert to appear.
    static void dismiss(AlertSheet* sheet)
    {
        ASSERT_TRUE(sheet);
        sheet->buttons().first()->click();
        testenv::waitFor([&] { return false; }, 50);
    }

    // The root folder is the script's first argument and the extra options follow it. The check is
    // an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    std::unique_ptr<testsupport::FixtureServer> ftpServer(const QStringList& extra = {})
    {
        auto server = std::make_unique<testsupport::FixtureServer>(QStringLiteral("ftp/ftp_server.py"),
                                                                   QStringList{m_ftpRoot} + extra);
        EXPECT_TRUE(server->isRunning()) << server->errors().toStdString();
        return server;
    }

    // The path on disk joins the account "writer" and the remote folder "/Recordings" that the
    // tests store, so a change to either in storeFtpSettings or the server needs a change here.
    QString uploaded(const QString& name) const
    {
        return m_ftpRoot + QStringLiteral("/writer/Recordings/") + name;
    }

    // Where the recordings listed in the window lie; also stored as the program's record folder.
    QString m_folder;
    // The server's folder on disk, which lets the tests read the arrived files directly instead of
    // downloading them.
    QString m_ftpRoot;
    platform::ScopedObserver m_redraw;
};

// The stored type is 0 for the video site and 1 for FTP. The test starts with nothing stored,
// which counts as 0, then moves it to 1 and checks that the general command follows.
TEST_F(MainWindowUploadTest, TheUploadCommandRepeatsTheLastKind)
{
    testsupport::VideoSiteFixture site; // set up: the details are asked for
    auto window = windowWith({{QStringLiteral("Screen Capture 0.mp4"), "frames"}});
    select(*window, {0});
    const QString path = window->recordListModel()->entryAt(0)->getFileName();

    // Never stored: the video site, with its information sheet for the first file.
    window->actionForUpload();
    // The sheet is there as soon as the command returns, so no wait is needed here, unlike for the
    // FTP settings below.
    ZTUploadVideoInfoWindowController* sheet = window->uploadVideoInfoWindow();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->filePathLabel()->text(), path);
    // The proposed title is the file name without its folder and extension: "Screen Capture 0.mp4"
    // gives "Screen Capture 0".
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Screen Capture 0"));
    sheet->actionForCancel();
    EXPECT_FALSE(window->recordListModel()->entryAt(0)->isUploading()) << "Cancel uploads nothing";
    EXPECT_EQ(AppSettings::getLastUploadType(), 0);

    // FTP with incomplete settings opens the settings sheet on its FTP tab,
    // and from then on the Upload command is the FTP command.
    for (int round = 0; round < 2; ++round) {
        // Round 0 gives the FTP command itself, round 1 the general one. Both must lead to the
        // same sheet, which shows that the general command now stands for FTP.
        if (round == 0)
            window->actionForUploadToFTP();
        else
            window->actionForUpload();
        // The settings are checked on the keyring's queue.
        ASSERT_TRUE(testenv::waitFor([&] {
            // The pointer is tested first because the sheet may not have been created until the
            // settings check has come back.
            return window->uploadSettingWindow() && window->uploadSettingWindow()->isVisible();
        }, 10000)) << round;
        ZTVideoUploadSettingController* settings = window->uploadSettingWindow();
        EXPECT_EQ(settings->tabView()->currentIndex(), 1) << round;
        // Cancelling closes the sheet, so the next round's wait can only be met by a sheet that
        // was opened again. The type stays 1 even though nothing was uploaded.
        settings->actionForCancel();
        EXPECT_EQ(AppSettings::getLastUploadType(), 1);
        EXPECT_FALSE(window->recordListModel()->entryAt(0)->isUploading());
    }

    // Opened by its own command, the sheet starts on tab 0 although FTP is the last kind used, so
    // the tab depends on the command and not on the stored type.
    window->actionForOpenUploadSettings();
    ASSERT_TRUE(window->uploadSettingWindow());
    EXPECT_EQ(window->uploadSettingWindow()->tabView()->currentIndex(), 0);
    window->uploadSettingWindow()->actionForCancel();
}

// Covers a whole FTP run: both rows start, a repeat of the running one is refused without
// disturbing it, and both files arrive intact.
TEST_F(MainWindowUploadTest, FtpUploadsFromTheListArriveWithProgressAndASecondOneIsRefused)
{
    // The throttle keeps the 1 MiB file on its way long enough for the refusal to be provoked and
    // for percents to be seen.
    auto ftp = ftpServer({QStringLiteral("--throttle"), QStringLiteral("262144")});
    storeFtpSettings(ftp->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"));
    const QByteArray first = randomBytes(1024 * 1024);
    const QByteArray second = randomBytes(300 * 1024);
    auto window = windowWith({{QStringLiteral("Screen Capture 1.mp4"), first}, {QStringLiteral("clip.mp4"), second}});
    // Connected before the command runs, so that the texts at the start of the upload are not
    // missed.
    const auto seen = watchStatus(*window, 0);
    select(*window, {0, 1});
    window->actionForUploadToFTP();
    // The kind is stored by the command itself, before the settings check has answered.
    EXPECT_EQ(AppSettings::getLastUploadType(), 1);
    // The settings are checked on the keyring's queue first.
    ASSERT_TRUE(testenv::waitFor([&] { return window->recordListModel()->entryAt(1)->isUploading(); }, 10000));
    for (int row : {0, 1}) {
        EXPECT_TRUE(window->recordListModel()->entryAt(row)->isUploading()) << row;
        // Before any progress is reported, the text ends in the bare dots, without a space or a
        // number.
        EXPECT_EQ(status(*window, row), text("Upload:Uploading") + QStringLiteral("...")) << row;
    }

    // While the first file is on its way, uploading it again is refused with a message.
    ASSERT_TRUE(testenv::waitFor([&] { return status(*window, 0).contains(QStringLiteral("... ")); }, 10000));
    // Taken just before the refused command, so that the search in the log leaves out what earlier
    // steps wrote.
    const qint64 mark = QFileInfo(CommLog::LogFile()).size();
    select(*window, {0});
    // The general command repeats FTP here, since that was the last kind used, so the refusal is
    // checked on the same path as the running upload.
    window->actionForUpload();
    AlertSheet* refusal = shownAlert(*window);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->messageText(), text("Upload:AlreadyUploading"));
    EXPECT_EQ(refusal->informativeText(), window->recordListModel()->entryAt(0)->getFileName());
    dismiss(refusal);
    EXPECT_TRUE(testfiles::readText(CommLog::LogFile()).mid(mark).contains(QStringLiteral("upload refused")));

    // The refused command must not have ended the first upload, so both rows are still expected to
    // finish by themselves.
    ASSERT_TRUE(testenv::waitFor([&] {
        return !window->recordListModel()->entryAt(0)->isUploading() && !window->recordListModel()->entryAt(1)->isUploading();
    }, 30000));
    // Compares the complete contents, so a truncated or mixed-up file fails even if its size or
    // name looks right.
    EXPECT_EQ(testfiles::readFile(uploaded(QStringLiteral("Screen Capture 1.mp4"))), first);
    EXPECT_EQ(testfiles::readFile(uploaded(QStringLiteral("clip.mp4"))), second);
    for (int row : {0, 1}) {
        EXPECT_EQ(status(*window, row), text("Upload:UploadSuccUnencrypted")) << row; // a server without TLS
        EXPECT_FALSE(window->recordListModel()->entryAt(row)->isProcessing()) << row;
    }
    // The list showed the transfer going up (the socket takes most of a
    // small file at once), whole percents in order.
    const QList<int> percents = uploadPercents(*seen);
    // The percents must not be empty first, because an empty list counts as sorted and the next
    // check would then show nothing.
    EXPECT_FALSE(percents.isEmpty()) << seen->join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(seen->last(), text("Upload:UploadSuccUnencrypted"));
    EXPECT_EQ(visibleAlerts(*window), 0) << "a success says nothing";
}

// Two uploads fail for the same reason, and their alerts have to come one after the other instead
// of on top of each other.
TEST_F(MainWindowUploadTest, FtpFailuresEndTheUploadWithTheirMessageOneAlertAtATime)
{
    auto ftp = ftpServer();
    // The account is the one the other tests use; only the password differs, so the failure comes
    // from signing in.
    storeFtpSettings(ftp->port(), QStringLiteral("writer"), QStringLiteral("wrong-pass"));
    auto window = windowWith({{QStringLiteral("a.mp4"), QByteArray(64 * 1024, 'a')},
                              {QStringLiteral("b.mp4"), QByteArray(64 * 1024, 'b')}});
    select(*window, {0, 1});
    window->actionForUploadToFTP();
    // The entries end while the alerts are still unanswered: an open alert does not hold an
    // upload.
    ASSERT_TRUE(testenv::waitFor([&] {
        return !window->recordListModel()->entryAt(0)->isUploading() && !window->recordListModel()->entryAt(1)->isUploading();
    }, 30000));

    QStringList messages;
    // The second alert can appear only after the first is dismissed, so each round checks, records
    // and closes exactly one.
    for (int alert = 0; alert < 2; ++alert) {
        AlertSheet* sheet = shownAlert(*window);
        ASSERT_TRUE(sheet) << alert;
        EXPECT_EQ(visibleAlerts(*window), 1) << "one alert at a time";
        EXPECT_EQ(sheet->alertStyle(), AlertSheet::Warning);
        EXPECT_EQ(sheet->messageText(), text("Upload:UploadFailed") + QStringLiteral(":"));
        messages << sheet->informativeText();
        dismiss(sheet);
    }
    // Which upload fails first is not fixed, so the collected texts are sorted and compared with
    // the expected ones listed as a.mp4, then b.mp4.
    messages.sort();
    EXPECT_EQ(messages, (QStringList{UploadErrorTexts::ftpFailureDetail(-2, window->recordListModel()->entryAt(0)->getFileName()),
                                     UploadErrorTexts::ftpFailureDetail(-2, window->recordListModel()->entryAt(1)->getFileName())}));
    // Ties the code -2 used above to its meaning for the user: the detail starts with the sign-in
    // failure text on a line of its own.
    EXPECT_TRUE(messages.first().startsWith(text("Upload:AuthFailed") + QStringLiteral("\n")));
    for (int row : {0, 1})
        EXPECT_EQ(status(*window, row), text("Upload:UploadFailed")) << row;
    // A refused sign-in must leave no file on the server, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(uploaded(QStringLiteral("a.mp4"))));
}

// Three uploads share one information sheet and one sign-in, yet each must end with its own video
// and address. A fourth row, selected late, must stay untouched.
TEST_F(MainWindowUploadTest, AVideoSiteUploadShowsItsProgressAndEndsWithTheVideosAddress)
{
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.isRunning());
    ASSERT_TRUE(site.control(R"({"throttle": 2621440})")); // 5 MB in about two seconds
    // Has to exist before the uploads finish, because the pages are opened at that point.
    OpenedUrls opened;
    const QByteArray big = randomBytes(5 * 1024 * 1024);
    // The third file is this content with "3" added, so its hash differs from the second one's and
    // the three uploads can be told apart.
    const QByteArray small = randomBytes(256 * 1024);
    auto window = windowWith({{QStringLiteral("Screen Capture 5.mp4"), big},
                              {QStringLiteral("Screen Capture 4.mp4"), small},
                              {QStringLiteral("Screen Capture 3.mp4"), small + "3"},
                              {QStringLiteral("other.mp4"), "other"}});
    const auto seen = watchStatus(*window, 0);
    select(*window, {0, 1, 2});
    window->actionForUploadToYouTube();
    ZTUploadVideoInfoWindowController* sheet = window->uploadVideoInfoWindow();
    ASSERT_TRUE(sheet && sheet->isVisible());
    // One title, description and visibility are typed once; the sessions below show that they were
    // sent with each of the three files.
    sheet->titleField()->setText(QStringLiteral("Setting up a schedule"));
    sheet->descriptionField()->setPlainText(QStringLiteral("Three steps"));
    sheet->publicButton()->setChecked(true);
    // The uploads take the selection of the moment the command ran.
    select(*window, {3});
    sheet->actionForSure();

    // Waits until none of the three rows is uploading, successful or not; the results are judged
    // afterwards.
    ASSERT_TRUE(testenv::waitFor([&] {
        for (int row : {0, 1, 2})
            if (window->recordListModel()->entryAt(row)->isUploading())
                return false;
        return true;
    }, 60000));
    EXPECT_EQ(visibleAlerts(*window), 0);
    // The other two uploads have to wait for or reuse the first sign-in instead of each sending
    // the user to the browser.
    EXPECT_EQ(site.browser.visitCount(), 1u) << "one sign-in for the three uploads";
    EXPECT_FALSE(window->recordListModel()->entryAt(3)->isUploading());

    // The site's own record, one session per upload, shows what really arrived and not what the
    // window claims.
    const QJsonObject sessions = site.state().value(QStringLiteral("sessions")).toObject();
    ASSERT_EQ(sessions.size(), 3);
    QStringList hashes;
    QStringList videos;
    // The sessions are keyed by the site and come in the order of their keys, not of the rows, so
    // hashes and video names are collected and later searched for.
    for (const QJsonValue& value : sessions) {
        const QJsonObject session = value.toObject();
        const QJsonObject meta = session.value(QStringLiteral("meta")).toObject();
        EXPECT_EQ(meta.value(QStringLiteral("snippet")).toObject().value(QStringLiteral("title")).toString(),
                  QStringLiteral("Setting up a schedule"));
        EXPECT_EQ(meta.value(QStringLiteral("snippet")).toObject().value(QStringLiteral("description")).toString(),
                  QStringLiteral("Three steps"));
        EXPECT_EQ(meta.value(QStringLiteral("status")).toObject().value(QStringLiteral("privacyStatus")).toString(),
                  QStringLiteral("public"));
        hashes << session.value(QStringLiteral("sha256")).toString();
        videos << session.value(QStringLiteral("video")).toString();
    }
    EXPECT_TRUE(hashes.contains(sha256(big)));
    EXPECT_TRUE(hashes.contains(sha256(small)));

    // Each entry shows its result and its own video's address; the pages open.
    QStringList addresses;
    for (int row : {0, 1, 2}) {
        const QString address = window->recordListModel()->entryAt(row)->videoAddress();
        ASSERT_TRUE(address.startsWith(site.base() + QStringLiteral("/watch?v="))) << address.toStdString();
        // Takes what follows the first equals sign: an address ending in "/watch?v=abc" gives
        // "abc", which must be a video the site handed out.
        EXPECT_TRUE(videos.contains(address.section(QLatin1Char('='), 1)));
        // The status has two lines, the result and below it the address.
        EXPECT_EQ(status(*window, row), text("Upload:UploadSucc") + QLatin1Char('\n') + address) << row;
        addresses << address;
    }
    // The pages may open slightly after the entries have ended, so their number is waited for
    // instead of checked at once.
    EXPECT_TRUE(testenv::waitFor([&] { return opened.urls.size() == 3; }, 2000));
    // Both lists are sorted because the order in which the pages open is not fixed.
    addresses.sort();
    opened.urls.sort();
    EXPECT_EQ(opened.urls, addresses);

    // The 5 MB file's row went from the uploading text through its percents
    // to its result and address.
    const std::string shown = seen->join(QStringLiteral(" | ")).toStdString();
    ASSERT_FALSE(seen->isEmpty());
    EXPECT_EQ(seen->first(), text("Upload:Uploading") + QStringLiteral("...")) << shown;
    const QList<int> percents = uploadPercents(*seen);
    // Three or more percents show repeated reports during the throttled transfer; the next check
    // wants at least one strictly between 0 and 100, so a jump from start to end does not pass.
    EXPECT_GE(percents.size(), 3) << shown;
    EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; })) << shown;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << shown;
    // The last recorded text equals what the list shows now, so no change of the row went by
    // without a redraw.
    EXPECT_EQ(seen->last(), status(*window, 0));
}

// With the sheet switched off, its default values are used: the first file's name as title for all
// entries, and private visibility.
TEST_F(MainWindowUploadTest, WithoutTheSheetEveryEntryGoesUpPrivateUnderTheFirstName)
{
    testsupport::VideoSiteFixture site;
    // Signing in beforehand lets the uploads run without anyone answering a browser.
    ASSERT_TRUE(site.signIn());
    OpenedUrls opened;
    AppSettings::setYoututbeShowVideoInfoBeforeUpload(false);
    AppSettings::setYoututbeOpenURLAfterUpload(false);
    auto window = windowWith({{QStringLiteral("Demo 1.mp4"), "one"}, {QStringLiteral("Demo 2.mp4"), "two"}});
    select(*window, {0, 1});
    window->actionForUploadToYouTube();
    // The sheet's controller is created even when it is not shown, so the test looks at its
    // visibility and not at the pointer.
    ASSERT_TRUE(window->uploadVideoInfoWindow());
    EXPECT_FALSE(window->uploadVideoInfoWindow()->isVisible());
    // Waits for Success itself; an upload that failed would never meet this and would run into the
    // time limit.
    ASSERT_TRUE(testenv::waitFor([&] {
        return window->recordListModel()->entryAt(0)->uploadStatus() == UploadStatus::Success
               && window->recordListModel()->entryAt(1)->uploadStatus() == UploadStatus::Success;
    }, 30000));
    for (const QJsonValue& value : site.state().value(QStringLiteral("sessions")).toObject()) {
        const QJsonObject meta = value.toObject().value(QStringLiteral("meta")).toObject();
        // "Demo 1" is expected for both sessions, including the one that carries Demo 2.mp4.
        EXPECT_EQ(meta.value(QStringLiteral("snippet")).toObject().value(QStringLiteral("title")).toString(),
                  QStringLiteral("Demo 1"));
        EXPECT_EQ(meta.value(QStringLiteral("status")).toObject().value(QStringLiteral("privacyStatus")).toString(),
                  QStringLiteral("private"));
    }
    // Lets 200 ms pass in full, since a page that opened late would otherwise be missed by the
    // check that none did.
    testenv::waitFor([&] { return false; }, 200);
    EXPECT_TRUE(opened.urls.isEmpty()) << "the page opens only when the setting asks for it";
}

// The order matters: the window exists and the command is tried before the site fixture is
// created, so the first half runs with no site set up.
TEST_F(MainWindowUploadTest, VideoSiteFailuresAndMissingFilesAreToldAndLeaveNoUploadBehind)
{
    // No video site set up: said at once, before any details are asked for.
    auto window = windowWith({{QStringLiteral("gone.mp4"), "gone"}, {QStringLiteral("here.mp4"), "here"}});
    const QString gone = window->recordListModel()->entryAt(0)->getFileName();
    // Removed only after it was listed, so the row stays in the list while its file is gone.
    QFile::remove(gone);
    select(*window, {0, 1});
    window->actionForUploadToYouTube();
    AlertSheet* notSetUp = shownAlert(*window);
    ASSERT_TRUE(notSetUp);
    EXPECT_EQ(notSetUp->messageText(), text("Upload:VideoSiteUnavailable"));
    EXPECT_EQ(notSetUp->informativeText(), text("Upload:VideoSiteNotConfigured"));
    dismiss(notSetUp);
    // Neither the sheet nor its controller may exist: the refusal comes before either is needed.
    // The missing file is not mentioned at this stage either.
    EXPECT_EQ(window->uploadVideoInfoWindow(), nullptr) << "no details asked for";
    EXPECT_FALSE(window->recordListModel()->entryAt(1)->isUploading());
    EXPECT_EQ(AppSettings::getLastUploadType(), 0);

    // Set up: a missing file is told and left out; the other goes up.
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.signIn());
    AppSettings::setYoututbeShowVideoInfoBeforeUpload(false);
    AppSettings::setYoututbeOpenURLAfterUpload(false);
    // The selection from above still holds, so the missing file and the present one go through the
    // same command together.
    window->actionForUploadToYouTube();
    AlertSheet* missing = shownAlert(*window);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->messageText(), text("Comm:RecordFileNotFound"));
    // The text begins with the full path in single quotes, so the user can tell which of the
    // selected files is meant.
    EXPECT_TRUE(missing->informativeText().startsWith(QStringLiteral("'%1'").arg(gone)))
        << missing->informativeText().toStdString();
    EXPECT_EQ(missing->alertStyle(), AlertSheet::Warning);
    dismiss(missing);
    // The skipped row keeps the placeholder of an entry that was never uploaded.
    EXPECT_EQ(status(*window, 0), QStringLiteral("--"));
    EXPECT_FALSE(window->recordListModel()->entryAt(0)->isUploading());
    ASSERT_TRUE(testenv::waitFor(
        [&] { return window->recordListModel()->entryAt(1)->uploadStatus() == UploadStatus::Success; }, 30000));
    // The file must be released after success, or a later upload of it would be refused as already
    // running.
    EXPECT_FALSE(UploadingFiles::isUploading(window->recordListModel()->entryAt(1)->getFileName()));
}

// Nothing is stored at the start, so the FTP command has to open the settings sheet. The test then
// follows the entered values through saving, reopening and the next upload.
TEST_F(MainWindowUploadTest, TheSheetsShowTheirValuesAgainForTheNextUpload)
{
    auto ftp = ftpServer();
    auto window = windowWith({{QStringLiteral("a.mp4"), "a"}});
    select(*window, {0});
    window->actionForUploadToFTP();
    ASSERT_TRUE(testenv::waitFor([&] { return window->uploadSettingWindow() != nullptr; }, 10000));
    ZTVideoUploadSettingController* settings = window->uploadSettingWindow();
    ASSERT_TRUE(settings);
    settings->hostField()->setText(QStringLiteral("127.0.0.1"));
    settings->portField()->setText(QString::number(ftp->port()));
    settings->userNameField()->setText(QStringLiteral("writer"));
    settings->passwordField()->setText(QStringLiteral("writer-pass"));
    settings->remoteFolderField()->setText(QStringLiteral("/Recordings"));
    // Turned off here to check that the choice comes back when the sheet is reopened; it also
    // keeps the video upload further down from opening a page.
    settings->openPageSwitch()->setChecked(false);
    // Confirming both stores the values and resumes the waiting upload, so no second FTP command
    // is given.
    settings->actionForSure();
    // The upload that opened the sheet goes on with what it saved.
    ASSERT_TRUE(testenv::waitFor([&] { return QFileInfo::exists(uploaded(QStringLiteral("a.mp4"))); }, 20000));
    // The file can exist on the server before the transfer is over, so the end of the upload is
    // waited for separately.
    ASSERT_TRUE(testenv::waitFor([&] { return !window->recordListModel()->entryAt(0)->isUploading(); }, 20000));

    window->actionForOpenUploadSettings();
    // Fetched again because reopening may provide a different controller from the one used before.
    settings = window->uploadSettingWindow();
    ASSERT_TRUE(settings);
    // The password comes from the keyring's queue, after the one just saved.
    ASSERT_TRUE(testenv::waitFor([&] { return !settings->passwordField()->text().isEmpty(); }, 10000));
    EXPECT_EQ(settings->hostField()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings->portField()->text(), QString::number(ftp->port()));
    EXPECT_EQ(settings->userNameField()->text(), QStringLiteral("writer"));
    EXPECT_EQ(settings->passwordField()->text(), QStringLiteral("writer-pass"));
    EXPECT_EQ(settings->remoteFolderField()->text(), QStringLiteral("/Recordings"));
    EXPECT_FALSE(settings->openPageSwitch()->isChecked());
    settings->actionForCancel();
    // The password must come back from the keyring alone and never be written as plain text into
    // the settings file.
    EXPECT_FALSE(testfiles::readFile(platform::UserDefaults::standard()->filePath()).contains("writer-pass"));

    // "Don't show again" on the information sheet: the next upload asks nothing.
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.signIn());
    window->actionForUploadToYouTube();
    ZTUploadVideoInfoWindowController* info = window->uploadVideoInfoWindow();
    ASSERT_TRUE(info && info->isVisible());
    // Ticked twice in this test: first with Cancel, which must drop the choice, then with the
    // confirming button, which must keep it.
    info->dontShowAgainBox()->setChecked(true);
    info->actionForCancel();
    EXPECT_TRUE(AppSettings::getYoutubeShowVideoInfoBeforeUpload()) << "Cancel stores nothing";
    window->actionForUploadToYouTube();
    info = window->uploadVideoInfoWindow();
    ASSERT_TRUE(info && info->isVisible());
    info->dontShowAgainBox()->setChecked(true);
    info->actionForSure();
    // The same entry that went up by FTP goes to the video site now; a finished upload does not
    // block another one.
    ASSERT_TRUE(testenv::waitFor([&] { return !window->recordListModel()->entryAt(0)->isUploading(); }, 10000));
    EXPECT_EQ(window->recordListModel()->entryAt(0)->uploadStatus(), UploadStatus::Success);
    // The stored choice takes effect with the very next command, which leaves the sheet hidden.
    window->actionForUploadToYouTube();
    EXPECT_FALSE(window->uploadVideoInfoWindow()->isVisible());
}

// Runs one upload of each kind and destroys the window in the middle: the FTP transfer is sending
// data while the video upload is still waiting for its sign-in.
TEST_F(MainWindowUploadTest, ClosingTheWindowCancelsTheUploadsThatRun)
{
    // A low rate for a 4 MiB file, which is 64 times the number given here, so the transfer is far
    // from done when the window goes.
    auto ftp = ftpServer({QStringLiteral("--throttle"), QStringLiteral("65536")});
    storeFtpSettings(ftp->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"));
    testsupport::VideoSiteFixture site;
    // A sign-in that the user never answers.
    CommUpload::setBrowserOpener([](const QString&) { return true; });
    AppSettings::setYoututbeShowVideoInfoBeforeUpload(false);
    auto window = windowWith({{QStringLiteral("slow.mp4"), QByteArray(4 * 1024 * 1024, 's')},
                              {QStringLiteral("waiting.mp4"), "w"}});
    // Both paths are copied now, because the entries cannot be reached through the window once it
    // is destroyed.
    const QString slow = window->recordListModel()->entryAt(0)->getFileName();
    const QString waiting = window->recordListModel()->entryAt(1)->getFileName();
    select(*window, {0});
    window->actionForUploadToFTP();
    select(*window, {1});
    window->actionForUploadToYouTube();
    // Bytes on the server prove that the transfer has really begun, so closing interrupts it and
    // does not merely stop it from starting.
    ASSERT_TRUE(testenv::waitFor([&] { return QFileInfo(uploaded(QStringLiteral("slow.mp4"))).size() > 0; }, 10000));
    ASSERT_TRUE(UploadingFiles::isUploading(waiting));

    QElapsedTimer closing;
    closing.start();
    // Destroys the window on the spot, so the time measured covers all the cancelling its
    // destructor does. The limit of five seconds shows that it does not sit out the slow transfer.
    window.reset();
    EXPECT_LT(closing.elapsed(), 5000);
    // Checked without waiting: the FTP upload must have released its file by the time the
    // destructor returns.
    EXPECT_FALSE(UploadingFiles::isUploading(slow));
    // The video upload's thread, never waited for, lets go of its file as it ends.
    EXPECT_TRUE(testenv::waitFor([&] { return !UploadingFiles::isUploading(waiting); }, 10000));
    // Gives a transfer that was still running another half second to grow the file before its size
    // is checked.
    testenv::waitFor([&] { return false; }, 500);
    // Less than the full 4194304 bytes on the server means the upload was cut short and did not
    // finish in the background.
    EXPECT_LT(QFileInfo(uploaded(QStringLiteral("slow.mp4"))).size(), 4 * 1024 * 1024);
    // The count is 2 because the upload still waiting for its sign-in is cancelled as well as the
    // one sending data.
    EXPECT_TRUE(testfiles::readText(CommLog::LogFile()).contains(QStringLiteral("uploads cancelled with the window: 2")));
}

} // namespace

#include "main_window_upload_test.moc"
