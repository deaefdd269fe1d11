// Uploads end to end: the real program on the test desktop, driven with
// xdotool through its upload menu, list menu and upload sheets, against a
// real FTP server (pyftpdlib) and the loopback video site; the results
// checked on the servers, in the Secret Service, in the settings file, in
// what the program asked the desktop to open, and in the list as a screen
// reader reads it.
//
// Each test holds the "input", "sound" and "screen" locks through the
// end-to-end fixture: it types and clicks into windows shown over the first
// display.

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/support/VideoSiteFixture.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/RecordedVideoInfo.h"
#include "shared/UploadErrorTexts.h"
#include "shared/support/PrivateKeyring.h"
#include "support/FixtureServer.h"
#include "support/ScreenReader.h"
#include "support/ShellDesktopFixture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

namespace {

using namespace shelltest;

// Where the main window's Upload button sits (client coordinates of its layout).
constexpr int kUploadButtonX = 380; // the toolbar's Upload button, 44 points right of Audio Input
constexpr int kListMenuUploadDowns = 8; // Play, Show, Properties, Rename, Remove, Delete, Convert, Upload

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

class UploadDesktopTest : public ShellDesktopTest {
protected:
    void SetUp() override
    {
        ShellDesktopTest::SetUp();
        AppSettings::setClientLanguage(QStringLiteral("English"));
        provideVirtualDevice();
        // The sheets' tabs and fields are found as a screen reader finds them.
        m_environment.append({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")});
    }

    ShellProgram& launchWithReader()
    {
        ShellProgram& program = launch();
        m_reader = std::make_unique<ScreenReader>(program.pid());
        return program;
    }

    // One recording in the stored list; its path.
    QString listRecording(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(m_folder).filePath(name);
        testfiles::writeFile(path, bytes);
        AppSettings::setRecordedFilesList({RecordedVideoInfo::initWithFileName(path, 4)->encodeWithCoder()});
        return path;
    }

    // The toolbar's upload menu: 0 the video site, 1 FTP, 2 the settings. The sheet it opens, if any.
    QString uploadMenu(int row)
    {
        const QString popover = clickForPopup(kUploadButtonX, kRecordButtonY, 1);
        EXPECT_FALSE(popover.isEmpty()) << "no upload menu";
        if (popover.isEmpty())
            return {};
        const QStringList before = m_program->visibleWindows();
        m_program->click(popover, m_program->windowSize(popover).width() / 2, kFirstMenuRowY + row * kMenuRowHeight);
        return m_program->waitForNewWindow(before, 5000);
    }

    // The list's context menu on the first row: Upload (the last kind again).
    void uploadFromList() { listCommand(0, kListMenuUploadDowns); }

    // Clicks the object of that role and name where it shows, once it shows.
    void clickOn(const QString& role, const QString& name)
    {
        QRect frame;
        ASSERT_TRUE(waitUntil([&] { return !(frame = m_reader->frameOf(role, name)).isEmpty(); }, 10000))
            << "no " << role.toStdString() << " \"" << name.toStdString() << "\" shows";
        m_program->clickAt(frame.center());
    }

    // Replaces the text of the field beside the label, as a user does: a
    // click into it, all of it selected and typed over. Again while the field
    // does not hold the new text (another window took the click or the keys).
    void fill(const char* labelKey, const QString& value, bool secret = false)
    {
        const QString role = QStringLiteral("text"); // a password field's too
        const QString label = text(labelKey);
        const QString shown = secret ? QString(value.size(), QLatin1Char('*')) : value;
        for (int attempt = 0; attempt < 3; ++attempt) {
            clickOn(role, label);
            m_program->keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
            if (!value.isEmpty())
                m_program->type(value);
            if (waitUntil([&] { return m_reader->textOf(role, label) == shown; }, 2000))
                return;
        }
        ADD_FAILURE() << label.toStdString() << " holds \"" << m_reader->textOf(role, label).toStdString()
                      << "\", not \"" << shown.toStdString() << "\"";
    }

    void dismissAlert()
    {
        const QString alert = m_program->waitForDialog(5000);
        ASSERT_FALSE(alert.isEmpty());
        m_program->activate(alert);
        m_program->keys({QStringLiteral("Return")});
        QThread::msleep(300);
    }

    std::unique_ptr<ScreenReader> m_reader;
};

TEST_F(UploadDesktopTest, AnFtpUploadFromTheListReachesTheServerAfterAWrongPasswordWasTold)
{
    const QString root = QDir(testenv::home()).filePath(QStringLiteral("ftp"));
    testsupport::FixtureServer ftp(QStringLiteral("ftp/ftp_server.py"), {root, QStringLiteral("--throttle"), QStringLiteral("1048576")});
    ASSERT_TRUE(ftp.isRunning()) << ftp.errors().toStdString();
    const QByteArray bytes = randomBytes(3 * 1024 * 1024);
    const QString path = listRecording(QStringLiteral("Screen Capture 2.mp4"), bytes);
    const QString arrived = root + QStringLiteral("/writer/Recordings/Screen Capture 2.mp4");
    ShellProgram& program = launchWithReader();

    // FTP from the toolbar menu: nothing is set up, so the settings sheet
    // opens on its FTP tab. A wrong password is typed in.
    QString sheet = uploadMenu(1);
    ASSERT_FALSE(sheet.isEmpty()) << "no settings sheet";
    fill("Upload:HostName", QStringLiteral("127.0.0.1"));
    fill("Upload:Port", QString::number(ftp.port()));
    fill("Upload:UserName", QStringLiteral("writer"));
    fill("Upload:Password", QStringLiteral("wrong-pass"), true);
    fill("Upload:RemoteFolder", QStringLiteral("/Recordings"));
    ASSERT_TRUE(answerWithReturn(sheet)); // OK, the default button
    ASSERT_TRUE(waitUntil([] { return ZTFTPUploadEntity::getHostName() == QLatin1String("127.0.0.1"); }, 5000))
        << "host: " << ZTFTPUploadEntity::getHostName().toStdString();
    EXPECT_EQ(AppSettings::getLastUploadType(), 1);

    // The list's Upload repeats FTP; the refused login is told with the file.
    qint64 mark = program.logMark();
    uploadFromList();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + UploadErrorTexts::ftpFailureDetail(-2, path), mark, 20000))
        << program.logSince(mark).toStdString();
    dismissAlert();
    EXPECT_FALSE(QFileInfo::exists(arrived));

    // The settings sheet shows what was set; only the password is mended.
    sheet = uploadMenu(2);
    ASSERT_FALSE(sheet.isEmpty());
    clickOn(QStringLiteral("page tab"), text("Upload:FTPTab"));
    EXPECT_EQ(m_reader->textOf(QStringLiteral("text"), text("Upload:HostName")), QStringLiteral("127.0.0.1"));
    fill("Upload:Password", QStringLiteral("writer-pass"), true);
    ASSERT_TRUE(answerWithReturn(sheet));
    ASSERT_TRUE(waitUntil([] {
        return platform::SecretStore::lookup(ZTFTPUploadEntity::UserDefaultPasswordKeyName()) == QStringLiteral("writer-pass");
    }, 5000));

    mark = program.logMark();
    uploadFromList();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("FTP upload of %1 done").arg(path), mark, 30000))
        << program.logSince(mark).toStdString();
    EXPECT_EQ(testfiles::readFile(arrived), bytes);
    EXPECT_FALSE(program.logSince(mark).contains(QStringLiteral("alert: ")));
    // The password lives in the Secret Service of the session, in no settings file.
    EXPECT_FALSE(testfiles::readFile(platform::UserDefaults::standard()->filePath()).contains("writer-pass"));
    EXPECT_EQ(ZTFTPUploadEntity::getHostName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ZTFTPUploadEntity::getPort(), ftp.port());
    EXPECT_EQ(ZTUploadEntity::getUserName(), QStringLiteral("writer"));

    // Quitting while a file is on its way cancels it and quits in order.
    QFile::remove(arrived);
    mark = program.logMark();
    uploadFromList();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(arrived).size() > 0; }, 10000));
    QElapsedTimer quitting;
    quitting.start();
    EXPECT_EQ(program.signalAndWait(SIGTERM, 20000), 0);
    EXPECT_LT(quitting.elapsed(), 10000);
    EXPECT_TRUE(program.logSince(mark).contains(QStringLiteral("uploads cancelled with the window: 1")))
        << program.logSince(mark).toStdString();
    EXPECT_LT(QFileInfo(arrived).size(), bytes.size());
}

// An upload that finds FTP not set up opens the settings sheet; its OK
// saves the details and goes on with that upload, with no second command.
TEST_F(UploadDesktopTest, OkInTheFtpSheetAnUploadOpenedSavesTheDetailsAndGoesOnWithTheUpload)
{
    const QString root = QDir(testenv::home()).filePath(QStringLiteral("ftp"));
    testsupport::FixtureServer ftp(QStringLiteral("ftp/ftp_server.py"), {root});
    ASSERT_TRUE(ftp.isRunning()) << ftp.errors().toStdString();
    const QByteArray bytes = randomBytes(256 * 1024);
    const QString path = listRecording(QStringLiteral("Screen Capture 3.mp4"), bytes);
    const QString arrived = root + QStringLiteral("/writer/Recordings/Screen Capture 3.mp4");
    AppSettings::setLastUploadType(1); // the list's Upload is FTP
    ShellProgram& program = launchWithReader();

    const qint64 mark = program.logMark();
    uploadFromList();
    const QString sheet = program.waitForDialog(10000);
    ASSERT_FALSE(sheet.isEmpty()) << "no settings sheet";
    fill("Upload:HostName", QStringLiteral("127.0.0.1"));
    fill("Upload:Port", QString::number(ftp.port()));
    fill("Upload:UserName", QStringLiteral("writer"));
    fill("Upload:Password", QStringLiteral("writer-pass"), true);
    fill("Upload:RemoteFolder", QStringLiteral("/Recordings"));
    ASSERT_TRUE(answerWithReturn(sheet)); // OK, the default button

    ASSERT_TRUE(program.waitForLog(QStringLiteral("FTP upload of %1 done").arg(path), mark, 30000))
        << program.logSince(mark).toStdString();
    EXPECT_EQ(testfiles::readFile(arrived), bytes);
    EXPECT_FALSE(program.logSince(mark).contains(QStringLiteral("alert: ")));
    // The details are kept for the next upload.
    EXPECT_EQ(ZTFTPUploadEntity::getHostName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ZTFTPUploadEntity::getPort(), ftp.port());
    EXPECT_EQ(ZTUploadEntity::getUserName(), QStringLiteral("writer"));
    EXPECT_EQ(platform::SecretStore::lookup(ZTFTPUploadEntity::UserDefaultPasswordKeyName()), QStringLiteral("writer-pass"));
    EXPECT_EQ(quitWithSignal(), 0);
}

// A keyring the user has locked: the settings sheet asks it for the FTP
// password, it asks to be unlocked, and the user dismisses that. The user
// unlocks it elsewhere later and presses OK: the sheet saves what it shows,
// and the password it never read stays as it was.
TEST_F(UploadDesktopTest, OkAfterADismissedUnlockingLeavesTheStoredPasswordAsItWas)
{
    testsupport::PrivateKeyring keyring; // the program's session bus from now on
    QString why;
    ASSERT_TRUE(keyring.start(&why)) << why.toStdString();
    ZTFTPUploadEntity::setHostName(QStringLiteral("127.0.0.1"));
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    ASSERT_TRUE(ZTFTPUploadEntity::setPassword(QStringLiteral("writer-pass")));
    ASSERT_TRUE(keyring.lock(&why)) << why.toStdString();
    ShellProgram& program = launch();

    const qint64 mark = program.logMark();
    const QString sheet = uploadMenu(2);
    ASSERT_FALSE(sheet.isEmpty()) << "no settings sheet";
    ASSERT_TRUE(keyring.dismissPrompt());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("the keyring did not give the FTP password"), mark, 10000))
        << program.logSince(mark).toStdString();
    ASSERT_TRUE(keyring.unlock(&why)) << why.toStdString();
    ASSERT_TRUE(answerWithReturn(sheet)); // OK
    // Quitting runs to its end what the keyring's queue was given.
    EXPECT_EQ(program.signalAndWait(SIGTERM), 0);
    EXPECT_EQ(platform::SecretStore::lookup(ZTFTPUploadEntity::UserDefaultPasswordKeyName()), QStringLiteral("writer-pass"));
}

TEST_F(UploadDesktopTest, WithTheVideoSiteNotSetUpTheUploadSaysSoBeforeAskingForTheDetails)
{
    listRecording(QStringLiteral("Screen Capture 5.mp4"), "a recording");
    ShellProgram& program = launch();
    const qint64 mark = program.logMark();
    const QString shown = uploadMenu(0);
    ASSERT_FALSE(shown.isEmpty());
    // What came is the alert, not the video's details.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Upload:VideoSiteNotConfigured"), mark, 5000));
    dismissAlert();
    EXPECT_TRUE(program.waitForDialog(1000).isEmpty()) << "a sheet came after the alert";
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(UploadDesktopTest, AVideoSiteUploadFromTheListShowsItsProgressAndEndsWithTheVideosAddress)
{
    testsupport::VideoSiteFixture site; // its addresses go into the settings the program reads
    ASSERT_TRUE(site.isRunning());
    ASSERT_TRUE(site.control(R"({"throttle": 2621440})")); // 5 MB in about two seconds
    const QByteArray bytes = randomBytes(5 * 1024 * 1024);
    const QString path = listRecording(QStringLiteral("Screen Capture 6.mp4"), bytes);
    // The list is read back as a screen reader reads it.
    ShellProgram& program = launchWithReader();
    ScreenReader& reader = *m_reader;
    constexpr int kStatusColumn = 4;
    ASSERT_TRUE(waitUntil([&] { return reader.tableCell(0, kStatusColumn) == QLatin1String("--"); }, 10000));

    // Never uploaded before: the Upload command goes to the video site and
    // asks for the video's details first.
    const qint64 mark = program.logMark();
    uploadFromList();
    const QString sheet = program.waitForDialog(5000);
    ASSERT_FALSE(sheet.isEmpty()) << "no video information sheet";
    program.activate(sheet);
    program.keys({QStringLiteral("ctrl+a")});
    program.type(QStringLiteral("Scheduling in three steps"));
    program.keys({QStringLiteral("Return")}); // OK

    // The program opens the sign-in page in the browser; the user signs in.
    QString signIn;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& url : program.openedUrls())
            if (url.startsWith(site.base() + QStringLiteral("/authorize")))
                signIn = url;
        return !signIn.isEmpty();
    }, 15000)) << program.openedUrls().join(QLatin1Char(' ')).toStdString();
    site.browser.opener()(signIn);

    // The entry shows the upload going up, then its result and the video's address.
    const QString uploading = Lang::LangWithKeys(QStringLiteral("Upload:Uploading"));
    const QString uploaded = Lang::LangWithKeys(QStringLiteral("Upload:UploadSucc"));
    QStringList shown;
    ASSERT_TRUE(waitUntil([&] {
        const QString now = reader.tableCell(0, kStatusColumn);
        if (!now.isEmpty() && (shown.isEmpty() || shown.last() != now))
            shown << now;
        return now.startsWith(uploaded);
    }, 60000)) << shown.join(QStringLiteral(" | ")).toStdString() << program.logSince(mark).toStdString();
    EXPECT_TRUE(program.logSince(mark).contains(QStringLiteral("video upload of %1 done").arg(path)));
    const std::string seen = shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown.first(), uploading + QStringLiteral("...")) << seen;
    QList<int> percents;
    for (const QString& text : shown)
        if (text.startsWith(uploading + QStringLiteral("... ")) && text.endsWith(QLatin1Char('%')))
            percents << text.mid(uploading.size() + 3).chopped(1).toInt();
    EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; })) << seen;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << seen;

    // The file arrived whole, with the details typed.
    const QJsonObject sessions = site.state().value(QStringLiteral("sessions")).toObject();
    ASSERT_EQ(sessions.size(), 1);
    const QJsonObject session = sessions.begin()->toObject();
    EXPECT_EQ(session.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    const QJsonObject meta = session.value(QStringLiteral("meta")).toObject();
    EXPECT_EQ(meta.value(QStringLiteral("snippet")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Scheduling in three steps"));
    EXPECT_EQ(meta.value(QStringLiteral("status")).toObject().value(QStringLiteral("privacyStatus")).toString(),
              QStringLiteral("private"));

    // The entry ends with the video's address, and its page opens (the setting is on by default).
    const QString page = site.base() + QStringLiteral("/watch?v=") + session.value(QStringLiteral("video")).toString();
    EXPECT_EQ(shown.last(), uploaded + QLatin1Char('\n') + page);
    EXPECT_TRUE(waitUntil([&] { return program.openedUrls().contains(page); }, 5000))
        << program.openedUrls().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(program.logSince(mark).contains(QStringLiteral("alert: ")));
    EXPECT_EQ(AppSettings::getLastUploadType(), 0);
    EXPECT_EQ(program.signalAndWait(SIGTERM), 0);
}

// A recording on its way to the server keeps its name: Rename is refused
// with a message while the upload reads the file, and works once it is done.
TEST_F(UploadDesktopTest, ARecordingBeingUploadedIsRenamedOnlyOnceTheUploadIsDone)
{
    const QString root = QDir(testenv::home()).filePath(QStringLiteral("ftp"));
    testsupport::FixtureServer ftp(QStringLiteral("ftp/ftp_server.py"), {root, QStringLiteral("--throttle"), QStringLiteral("1048576")});
    ASSERT_TRUE(ftp.isRunning()) << ftp.errors().toStdString();
    const QByteArray bytes = randomBytes(3 * 1024 * 1024);
    const QString path = listRecording(QStringLiteral("Screen Capture 4.mp4"), bytes);
    const QString arrived = root + QStringLiteral("/writer/Recordings/Screen Capture 4.mp4");
    ZTFTPUploadEntity::setHostName(QStringLiteral("127.0.0.1"));
    ZTFTPUploadEntity::setPort(ftp.port());
    ZTFTPUploadEntity::setRemoteFolderPath(QStringLiteral("/Recordings"));
    ZTFTPUploadEntity::setPassword(QStringLiteral("writer-pass"));
    ZTUploadEntity::setUserName(QStringLiteral("writer"));
    AppSettings::setLastUploadType(1);
    ShellProgram& program = launch();

    qint64 mark = program.logMark();
    uploadFromList();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(arrived).size() > 0; }, 10000)) << program.logSince(mark).toStdString();
    listCommand(0, 4); // Rename
    ASSERT_TRUE(program.waitForLog(QStringLiteral("rename refused, still worked on: ") + path, mark, 5000))
        << program.logSince(mark).toStdString();
    dismissAlert();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("FTP upload of %1 done").arg(path), mark, 30000))
        << program.logSince(mark).toStdString();
    EXPECT_EQ(testfiles::readFile(arrived), bytes);
    EXPECT_TRUE(QFileInfo::exists(path));

    ASSERT_NO_FATAL_FAILURE(renameFirstRecordingTo(QStringLiteral("clip")));
    const QString clip = QDir(m_folder).filePath(QStringLiteral("clip.mp4"));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(clip); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return storedRecordings().value(0).path == clip; }, 5000));
    EXPECT_EQ(program.signalAndWait(SIGTERM), 0);
}

} // namespace
