/*
 * Checks FTP uploads from the stored settings to the file on the server: which settings are
 * accepted, where the password is kept, how failures are worded, and real transfers to a server
 * started by the test. storeSettings writes the settings, which are shared by the entities, and
 * startUpload then makes an entity that works with them. An entity is given its file, then
 * Authentication is called, then startUpload; the outcome goes to the Listener and stays in the
 * entity as a code. UploadingFiles knows the paths under way, which keeps one file from being sent
 * twice at once.
 */
#include "shared/UploadErrorTexts.h"
#include "sharing/FtpTlsServers.h"
#include "sharing/UploadingFiles.h"
#include "sharing/ZTFTPUploadEntity.h"

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/RecordedVideoInfo.h"

#include "support/FixtureServer.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

namespace {

// What a list entry hears from its entity.
struct Listener : ZTUploaderEntityDelegate {
    // Successes and failures are counted, not flagged, so a second report or one of each kind
    // would show.
    int successes = 0;
    int failures = 0;
    qint64 code = 0;
    QString reason;
    QString text;
    std::vector<double> fractions;
    ZTUploadEntity* from = nullptr;

    void UploaderUploadSuccess(ZTUploadEntity* entity, const QVariant&) override
    {
        ++successes;
        from = entity;
    }
    void UploaderUploadFailed(ZTUploadEntity* entity, const platform::Error* error, qint64 failure) override
    {
        ++failures;
        from = entity;
        code = failure;
        reason = error ? error->localizedFailureReason() : QString();
        text = error ? error->localizedDescription() : QString();
    }
    void UploaderUploadProgress(ZTUploadEntity*, double fraction) override { fractions.push_back(fraction); }
    bool ended() const { return successes + failures > 0; }
};

// Leaving out the folder stores an empty one, so a folder from an earlier call does not carry
// over. The result of setPassword is dropped on purpose: without a keyring it is false although
// the password is in use.
void storeSettings(const QString& host, qint64 port, const QString& user, const QString& password,
                   const QString& folder = {})
{
    ZTFTPUploadEntity::setHostName(host);
    ZTFTPUploadEntity::setPort(port);
    ZTUploadEntity::setUserName(user);
    ZTFTPUploadEntity::setPassword(password);
    ZTFTPUploadEntity::setRemoteFolderPath(folder);
}

// Makes the entity, gives it to the listener and starts it, as the FTP command does.
std::shared_ptr<ZTFTPUploadEntity> startUpload(const QString& file, const std::shared_ptr<Listener>& listener)
{
    auto entity = ZTFTPUploadEntity::create();
    entity->setLocalFilePath(file);
    entity->setDelegate(listener);
    bool granted = false;
    // The block runs before Authentication returns, so it can use the locals by reference. A true
    // from startUpload means that the transfer was started; a wrong password or address shows up
    // later at the listener.
    entity->Authentication([&](bool ok, const QVariant&) {
        granted = ok;
        EXPECT_TRUE(entity->startUpload());
    });
    EXPECT_TRUE(granted);
    return entity;
}

} // namespace

TEST(FtpSettings, TheCheckWantsAHostAndAUserForAPassword)
{
    struct Case {
        const char* host;
        qint64 port;
        const char* user;
        const char* password;
        bool ok;
    };
    // A host of blanks counts as none. An empty user or anonymous, in capitals or not, needs no
    // password; another user needs one, and a password needs a user. The port must lie in 1 to
    // 65535, so 0 and 65536 fail.
    const Case cases[] = {
        {"", 21, "writer", "pass", false},
        {"   ", 21, "", "", false},
        {"ftp.example.org", 21, "", "", true},
        {"ftp.example.org", 21, "Anonymous", "", true},
        {"ftp.example.org", 21, "ANONYMOUS", "", true},
        {"ftp.example.org", 21, "writer", "", false},
        {"ftp.example.org", 21, "", "pass", false},
        {"ftp.example.org", 21, "writer", "pass", true},
        {"ftp.example.org", 21, "anonymous", "pass", true},
        {"ftp.example.org", 0, "", "", false},
        {"ftp.example.org", 65536, "", "", false},
    };
    for (const Case& c : cases) {
        storeSettings(QString::fromLatin1(c.host), c.port, QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(ZTFTPUploadEntity::check(), c.ok) << c.host << " " << c.port << " " << c.user << " " << c.password;
    }
    // The base class alone refuses both the check and the upload; a kind of upload has to bring
    // its own versions.
    EXPECT_FALSE(ZTUploadEntity::check());
    EXPECT_FALSE(ZTUploadEntity().startUpload());
}

TEST(FtpSettings, DefaultsAndTheirKeys)
{
    // These values are what is read while nothing has been stored, so the test needs settings that
    // no other test has filled.
    EXPECT_EQ(ZTFTPUploadEntity::getPort(), 21);
    EXPECT_EQ(ZTFTPUploadEntity::getHostName(), QString());
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QString());
    // The keys are spelled out because values saved by earlier runs are found under them; with a
    // changed key the user's settings would seem to be gone.
    EXPECT_EQ(ZTFTPUploadEntity::UserDefaultHostNameKeyName(), QStringLiteral("userDefault.ftpUploader.hostName"));
    EXPECT_EQ(ZTFTPUploadEntity::UserDefaultPortKeyName(), QStringLiteral("userDefault.ftpUploader.portName"));
    EXPECT_EQ(ZTFTPUploadEntity::UserDefaultRemoteFolderPathKeyName(),
              QStringLiteral("userDefault.ftpUploader.remoteFolderPath"));
    EXPECT_EQ(ZTUploadEntity::UserDefaultUserNameKeyName(), QStringLiteral("userDefault.uploader.userName"));
    EXPECT_EQ(ZTFTPUploadEntity::UserDefaultPasswordKeyName(), QStringLiteral("userDefault.uploader.ftpPassword"));
    ZTFTPUploadEntity::setPort(2121);
    EXPECT_EQ(platform::UserDefaults::standard()->object(QStringLiteral("userDefault.ftpUploader.portName"))->toLongLong(), 2121);
}

TEST(FtpSettings, WithoutAKeyringAnOldPasswordStaysInTheSettingsFileUntilOneTakesIt)
{
    // No session bus: no Secret Service to move the password to.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-session-bus");
    const auto defaults = platform::UserDefaults::standard();
    defaults->setObject(ZTFTPUploadEntity::UserDefaultPasswordKeyName(), QStringLiteral("old-secret"));
    ASSERT_TRUE(defaults->synchronize());

    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("old-secret"));
    EXPECT_FALSE(platform::SecretStore::isPersistent());
    // Still there for the next start, when a keyring may take it.
    EXPECT_TRUE(defaults->contains(ZTFTPUploadEntity::UserDefaultPasswordKeyName()));
    // The second read shows that the first one did not use up the password when it found no
    // keyring to move it to.
    EXPECT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("old-secret"));
}

TEST(FtpFailureTexts, TheAlertNamesTheFailureAndTheFile)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    const QString path = QStringLiteral("/home/me/Videos/Screen Capture 1.mp4");
    EXPECT_EQ(UploadErrorTexts::ftpFailureDetail(-1, path),
              QStringLiteral("Access was denied. Please check the server settings and your access rights.\n") + path);
    EXPECT_EQ(UploadErrorTexts::ftpFailureDetail(-2, path),
              QStringLiteral("Sign-in failed. Please check your user name and password.\n") + path);
    EXPECT_EQ(UploadErrorTexts::failureKey(-3), QStringLiteral("Upload:CheckNetwork"));
    EXPECT_EQ(UploadErrorTexts::failureKey(-4), QStringLiteral("Upload:CheckNetwork"));
    EXPECT_EQ(UploadErrorTexts::failureKey(-5), QStringLiteral("Upload:ErrorYoutubeFileFormat"));
    EXPECT_EQ(UploadErrorTexts::failureKey(-7), QStringLiteral("Upload:FileUnreadable"));
    EXPECT_EQ(UploadErrorTexts::failureKey(-9), QStringLiteral("Upload:CertificateNotTrusted"));
    EXPECT_EQ(UploadErrorTexts::failureKey(-10), QStringLiteral("Upload:FTPHostNotValid"));
    EXPECT_EQ(UploadErrorTexts::ftpFailureDetail(-10, path),
              QStringLiteral("The server address is not valid. Enter the server's name, for example "
                             "ftp.example.org or ftp.example.org:2121.\n")
                  + path);
    // A code without a text of its own leaves just the path, with no empty line before it.
    EXPECT_EQ(UploadErrorTexts::ftpFailureDetail(-99, path), path);
}

// Gives each test a fresh folder with the server's root and a 3 MB file to send. Tests hold the
// server in a local variable, so it is destroyed before the folder is removed.
class FtpEntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.filePath(QStringLiteral("ftp"));
        m_file = m_dir.filePath(QStringLiteral("Screen Capture 2.mp4"));
        m_bytes = QByteArray(3 * 1024 * 1024, 'r');
        // Marks the start of each 4096-byte block with its number, cut to one byte, so a missing
        // or shifted block shows. There are 768 blocks and the marks repeat after 256 of them,
        // that is after 1 MB.
        for (qsizetype i = 0; i < m_bytes.size(); i += 4096)
            m_bytes[i] = char(i / 4096);
        testfiles::writeFile(m_file, m_bytes);
    }
    std::unique_ptr<testsupport::FixtureServer> server(const QStringList& extra = {})
    {
        auto s = std::make_unique<testsupport::FixtureServer>(QStringLiteral("ftp/ftp_server.py"), QStringList{m_root} + extra);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the server.
        EXPECT_TRUE(s->isRunning()) << s->errors().toStdString();
        return s;
    }
    QTemporaryDir m_dir;
    QString m_root;
    QString m_file;
    QByteArray m_bytes;
};

TEST_F(FtpEntityTest, AnUploadWithTheStoredSettingsArrivesAndEndsInSuccess)
{
    auto ftp = server();
    storeSettings(QStringLiteral("127.0.0.1"), ftp->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"),
                  QStringLiteral("/Recordings"));
    ASSERT_TRUE(ZTFTPUploadEntity::check());
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<ZTFTPUploadEntity> alive;
    {
        auto entity = startUpload(m_file, listener);
        alive = entity;
        // 0 is both the starting value and the code of a success, so the result alone does not
        // tell whether an upload has ended.
        EXPECT_EQ(entity->result(), 0) << "nothing has ended yet";
        // A second upload of the file while this one runs is refused.
        auto second = ZTFTPUploadEntity::create();
        second->setLocalFilePath(m_file);
        second->Authentication({});
        EXPECT_FALSE(second->startUpload());
        EXPECT_TRUE(UploadingFiles::isUploading(m_file));
    }
    // The list entry dropped its entity; the transfer keeps it until it ends.
    ASSERT_TRUE(testenv::waitFor([&] { return listener->ended(); }));
    EXPECT_EQ(listener->successes, 1);
    EXPECT_EQ(listener->failures, 0);
    EXPECT_FALSE(UploadingFiles::isUploading(m_file));
    // The server keeps a user's files in a folder named after the user, so /Recordings ends up as
    // writer/Recordings under the root.
    EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/writer/Recordings/Screen Capture 2.mp4")), m_bytes);
    EXPECT_TRUE(testenv::waitFor([&] { return alive.expired(); }, 2000));
}

TEST_F(FtpEntityTest, FailuresEndWithTheirCodeNeverAsSuccess)
{
    // Throttled so that the 3 MB are still on their way when the last case stops the server.
    auto ftp = server({QStringLiteral("--throttle"), QStringLiteral("524288")});
    struct Case {
        const char* what;
        const char* host;
        const char* user;
        const char* password;
        qint64 code;
        bool stopServer;
    };
    // The case that kills the server has to stay last: the cases share one server, and it is not
    // started again.
    const Case cases[] = {
        {"wrong password", "127.0.0.1", "writer", "nope", -2, false},
        {"read-only folder", "127.0.0.1", "reader", "reader-pass", -1, false},
        {"another kind of address", "sftp://127.0.0.1", "writer", "writer-pass", -10, false},
        {"server stopped mid-transfer", "127.0.0.1", "writer", "writer-pass", -4, true},
    };
    for (const Case& c : cases) {
        storeSettings(QString::fromLatin1(c.host), ftp->port(), QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        auto listener = std::make_shared<Listener>();
        auto entity = startUpload(m_file, listener);
        if (c.stopServer) {
            // Progress above a tenth proves that data is flowing, so the kill breaks a running
            // transfer, which gives -4, and not the connecting.
            ASSERT_TRUE(testenv::waitFor([&] { return !listener->fractions.empty() && listener->fractions.back() > 0.1; }))
                << c.what;
            ftp->kill();
        }
        ASSERT_TRUE(testenv::waitFor([&] { return listener->ended(); }, 40000)) << c.what;
        EXPECT_EQ(listener->successes, 0) << c.what;
        EXPECT_EQ(listener->code, c.code) << c.what << " " << listener->reason.toStdString();
        EXPECT_EQ(entity->result(), c.code) << c.what;
        EXPECT_EQ(listener->from, entity.get());
        // The list entry words the entity's outcome.
        const auto entry = RecordedVideoInfo::initWithFileName(m_file, 3);
        ASSERT_NE(entry, nullptr);
        // One status text covers these failures in the list; the wording for the single code is in
        // the error that the listener received.
        entry->setUploadEntity(entity);
        EXPECT_EQ(entry->getStatus(), Lang::LangWithKeys(QStringLiteral("Upload:UploadFailed"))) << c.what;
        EXPECT_EQ(listener->text, UploadErrorTexts::failureText(c.code)) << c.what;
        EXPECT_FALSE(listener->reason.contains(QString::fromLatin1(c.password))) << listener->reason.toStdString();
    }
}

TEST_F(FtpEntityTest, AuthenticationAnswersAtOnceAndASecondOneCancelsTheFirstTransfer)
{
    auto ftp = server({QStringLiteral("--throttle"), QStringLiteral("262144")});
    // With an empty user and password the server logs the upload in as anonymous, which is why the
    // file is looked for in that folder at the end.
    storeSettings(QStringLiteral("127.0.0.1"), ftp->port(), QString(), QString());
    auto listener = std::make_shared<Listener>();
    auto entity = startUpload(m_file, listener);
    ASSERT_TRUE(testenv::waitFor([&] { return !listener->fractions.empty(); }));

    bool called = false;
    entity->Authentication([&](bool granted, const QVariant& info) {
        // Granted comes with an invalid variant, as there is nothing to hand over: the login
        // itself is tried during the transfer, where a wrong password ends in -2.
        called = granted && !info.isValid();
    });
    EXPECT_TRUE(called) << "the block runs before Authentication returns";
    // The sleep gives the cancelled transfer time to run on, and the wait, whose condition is
    // never true, then handles events for 200 ms, so a late report would arrive before the check.
    QThread::msleep(300);
    testenv::waitFor([] { return false; }, 200);
    EXPECT_FALSE(listener->ended()) << "the cancelled transfer reports nothing";
    EXPECT_FALSE(UploadingFiles::isUploading(m_file));

    // Without a delegate the outcome is kept, and nothing is sent.
    m_bytes = m_bytes.left(64 * 1024);
    testfiles::writeFile(m_file, m_bytes);
    entity->setDelegate({});
    ASSERT_TRUE(entity->startUpload());
    // With no listener to ask, the end shows by the path leaving the list. The result of 0 was
    // there before the end too, so the file on the server is the real proof.
    ASSERT_TRUE(testenv::waitFor([&] { return !UploadingFiles::isUploading(m_file); }, 40000));
    EXPECT_EQ(entity->result(), 0);
    EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/anonymous/Screen Capture 2.mp4")), m_bytes);
}

// Without a keyring a password saved anew, or an empty one, is what this
// session and the next start use: the copy an older version left in the
// settings file goes, so it never comes back.
TEST_F(FtpEntityTest, WithoutAKeyringAChangedOrClearedPasswordReplacesTheOneInTheSettingsFile)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-session-bus");
    auto ftp = server();
    const auto defaults = platform::UserDefaults::standard();
    struct Case {
        const char* user;
        const char* saved;
    };
    for (const Case& c : {Case{"writer", "writer-pass"}, Case{"", ""}}) {
        // The order matters: storeSettings calls setPassword, which removes the copy in the
        // settings file, so old-secret is written there afterwards.
        storeSettings(QStringLiteral("127.0.0.1"), ftp->port(), QString::fromLatin1(c.user), {});
        defaults->setObject(ZTFTPUploadEntity::UserDefaultPasswordKeyName(), QStringLiteral("old-secret"));
        ASSERT_TRUE(defaults->synchronize());
        ASSERT_EQ(ZTFTPUploadEntity::getPassword(), QStringLiteral("old-secret"));

        const QString saved = QString::fromLatin1(c.saved);
        // The false says that no keyring stored the password, yet it counts for this session. The
        // empty one must count as well, instead of falling back to old-secret.
        EXPECT_FALSE(ZTFTPUploadEntity::setPassword(saved)) << "no keyring took it: " << c.saved;
        EXPECT_EQ(ZTFTPUploadEntity::getPassword(), saved);
        // What the next start reads.
        EXPECT_FALSE(defaults->contains(ZTFTPUploadEntity::UserDefaultPasswordKeyName())) << c.saved;
        EXPECT_FALSE(testfiles::readFile(defaults->filePath()).contains("old-secret")) << c.saved;

        // The upload logs in with what was saved.
        QFile::remove(m_root + QStringLiteral("/anonymous/Screen Capture 2.mp4"));
        auto listener = std::make_shared<Listener>();
        auto entity = startUpload(m_file, listener);
        ASSERT_TRUE(testenv::waitFor([&] { return listener->ended(); }, 40000)) << c.saved;
        EXPECT_EQ(listener->successes, 1) << c.saved << " " << listener->reason.toStdString();
        const QString folder = QString::fromLatin1(*c.user ? c.user : "anonymous");
        EXPECT_EQ(testfiles::readFile(m_root + QLatin1Char('/') + folder + QStringLiteral("/Screen Capture 2.mp4")), m_bytes);
    }
}

// A server without TLS gets the upload in the clear, and the entry and the
// log say so. One that has offered TLS (kept in the settings, for the next
// start too) is never sent the password in the clear: the upload fails and
// says why.
TEST_F(FtpEntityTest, AServerWithoutTlsIsToldUnencrypted_OneThatOfferedTlsNeverGetsThePasswordInTheClear)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    const auto trusted = testsupport::makeTrustedCertificate(m_dir.filePath(QStringLiteral("certs")));
    ASSERT_TRUE(trusted.ok);
    const QString arrived = m_root + QStringLiteral("/writer/Screen Capture 2.mp4");
    // The server field holds extra arguments for the fixture server. The code is the one the
    // listener ends up with; a success leaves it at its starting 0.
    struct Case {
        const char* what;
        QStringList server;
        qint64 code;
        bool unencrypted;
        const char* status;
    };
    const QString commands = m_dir.filePath(QStringLiteral("commands"));
    std::unique_ptr<testsupport::FixtureServer> ftp;
    quint16 tlsPort = 0;
    // The order is part of the test: the second case makes the TLS offer known, and the third
    // meets the same host and port without it.
    const Case cases[] = {
        {"no TLS", {}, 0, true, "Upload:UploadSuccUnencrypted"},
        {"TLS", {QStringLiteral("--tls"), trusted.certFile, trusted.keyFile}, 0, false, "Upload:UploadSucc"},
        {"no TLS where TLS was", {QStringLiteral("--commands"), commands}, platform::FtpFailure::EncryptionRefused, false,
         "Upload:UploadFailed"},
    };
    for (const Case& c : cases) {
        QStringList arguments = c.server;
        // A code other than 0 marks the last case, when the port of the TLS server is already
        // known. The port has to be the same because offers are looked up by host and port.
        if (c.code != 0)
            arguments << QStringLiteral("--port") << QString::number(tlsPort); // the same server, TLS gone
        // The old server has to be gone first: assigning directly would start the new one while
        // the old one still held the port.
        ftp.reset();
        ftp = server(arguments);
        ASSERT_TRUE(ftp->isRunning()) << c.what;
        if (c.server.contains(QStringLiteral("--tls")))
            tlsPort = ftp->port();
        // A file left by an earlier case would otherwise look like one that arrived in this case.
        QFile::remove(arrived);
        storeSettings(QStringLiteral("127.0.0.1"), ftp->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"));
        // The log grows across the cases, so just the part after this length is searched for the
        // note about encryption.
        const qint64 logged = testfiles::readText(CommLog::LogFile()).size();
        auto listener = std::make_shared<Listener>();
        auto entity = startUpload(m_file, listener);
        ASSERT_TRUE(testenv::waitFor([&] { return listener->ended(); }, 40000)) << c.what;
        EXPECT_EQ(listener->code, c.code) << c.what << ": " << listener->reason.toStdString();
        EXPECT_EQ(entity->wentUnencrypted(), c.unencrypted) << c.what;
        const auto entry = RecordedVideoInfo::initWithFileName(m_file, 3);
        ASSERT_NE(entry, nullptr);
        entry->setUploadEntity(entity);
        EXPECT_EQ(entry->getStatus(), Lang::LangWithKeys(QString::fromLatin1(c.status))) << c.what;
        const QString log = testfiles::readText(CommLog::LogFile()).mid(logged);
        EXPECT_EQ(log.contains(QStringLiteral("done without encryption")), c.unencrypted) << c.what << log.toStdString();
        EXPECT_EQ(QFileInfo::exists(arrived), c.code == 0) << c.what;
    }
    EXPECT_TRUE(FtpTlsServers::offeredTls(QStringLiteral("127.0.0.1"), tlsPort));
    EXPECT_TRUE(testfiles::readFile(platform::UserDefaults::standard()->filePath()).contains(FtpTlsServers::keyName().toUtf8()))
        << "kept for the next start";
    EXPECT_EQ(UploadErrorTexts::failureText(platform::FtpFailure::EncryptionRefused),
              Lang::LangWithKeys(QStringLiteral("Upload:FTPEncryptionRefused")));
    // The server of the third case wrote down the commands it got. The upload stopped before the
    // login, so not even the user name was sent.
    const QString received = QString::fromLatin1(testfiles::readFile(commands));
    EXPECT_FALSE(received.contains(QStringLiteral("USER")) || received.contains(QStringLiteral("PASS"))) << received.toStdString();
}
