/*
 * Sends files with the FTP uploader to a fixture server on the loopback and compares what lands on
 * disk with the bytes that were sent. The fixture keeps the file to send and the server's root in
 * one temporary folder, so a test reads the result straight from the server's side. What an upload
 * reports goes through callbacks into an Outcome, which the test polls until an ending has come;
 * other fields are read after that. The URL test needs no server: it checks how an address is
 * built or refused. Tests that use one server or root twice delete the earlier file first, or
 * write to another place, so an old result cannot pass for a new one.
 */
#include "platform/FtpUploader.h"

#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

using platform::FtpUploader;
using platform::UploadFTPMeta;
namespace FtpFailure = platform::FtpFailure;

namespace {

// Collects what one upload reports. The callbacks write under the mutex, and an ending sets its
// code, its details and the call count in one hold of the lock, so whoever sees a code through
// wait() sees the rest of that report too.
struct Outcome {
    std::mutex mutex;
    // Empty until an ending is reported, which keeps "nothing yet" apart from the 0 of a success.
    std::optional<qint64> code; // 0 on success
    QString reason;
    // Successes and failures count together: 1 means a single ending was reported, 0 that none
    // was, as after a cancel.
    int calls = 0;
    bool encrypted = false;
    bool tlsOffered = false;
    // Atomic because the tests poll it during the transfer without taking the mutex.
    std::atomic<qint64> sent{0};

    // The lambdas hold a pointer to this Outcome, so it has to stay alive for as long as the
    // uploader may still call them.
    FtpUploader::Callbacks callbacks()
    {
        FtpUploader::Callbacks c;
        // The byte count replaces the one before, so it is taken as a running total and not as a
        // step to add up.
        c.progress = [this](qint64 bytes, qint64) { sent = bytes; };
        c.tlsOffered = [this] {
            std::lock_guard lock(mutex);
            tlsOffered = true;
        };
        c.completed = [this](bool secured) {
            std::lock_guard lock(mutex);
            code = 0;
            encrypted = secured;
            ++calls;
        };
        c.failed = [this](qint64 failure, const QString& why) {
            std::lock_guard lock(mutex);
            code = failure;
            reason = why;
            ++calls;
        };
        return c;
    }
    // Gives an empty optional on a timeout. That compares unequal to 0 and to any failure code, so
    // a check on the result fails then instead of passing by chance.
    std::optional<qint64> wait(int timeoutMs = 30000)
    {
        // The lock is taken afresh for each look and let go between them; held across the whole
        // wait, it would keep out the very callback being waited for.
        testenv::waitFor([this] {
            std::lock_guard lock(mutex);
            return code.has_value();
        }, timeoutMs);
        std::lock_guard lock(mutex);
        return code;
    }
};

// A loopback port nothing listens on (it was free a moment ago).
quint16 unusedPort()
{
    // The port in the address stays 0, which asks the kernel to pick a free one at bind;
    // getsockname then reads back which it was. Without a listen() a connection to it is refused.
    // If a step fails the result is 0, which the caller has to check for.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Random content makes a lost, repeated or shifted part show up in the comparison. It also almost
// certainly holds line-end bytes, which a text-mode transfer could change.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate() & 0xff);
    return bytes;
}

// Each test gets its own folder, file and server root, so tests leave nothing behind for one
// another.
class FtpUploaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its folder.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.filePath(QStringLiteral("ftp"));
        // The spaces in the name are deliberate: the name has to be escaped in the URL and still
        // arrive with its spaces.
        m_file = m_dir.filePath(QStringLiteral("Screen Capture 1.mp4"));
        m_bytes = randomBytes(300 * 1024);
        testfiles::writeFile(m_file, m_bytes);
    }

    // The root comes first on the script's command line, then the extra options. A failed start is
    // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
    // server object is handed back even then.
    std::unique_ptr<testsupport::FixtureServer> startServer(const QStringList& extra = {})
    {
        auto server = std::make_unique<testsupport::FixtureServer>(QStringLiteral("ftp/ftp_server.py"),
                                                                   QStringList{m_root} + extra);
        EXPECT_TRUE(server->isRunning()) << server->errors().toStdString();
        return server;
    }

    // An empty user and password stand for an anonymous upload. What is not set here, such as
    // tlsRequired, keeps its default, and tests change single fields of the result.
    UploadFTPMeta meta(quint16 port, const QString& user, const QString& password, const QString& folder = {}) const
    {
        UploadFTPMeta m;
        m.localFilePath = m_file;
        m.hostName = QStringLiteral("127.0.0.1");
        m.portNumber = port;
        m.userName = user;
        m.password = password;
        m.remoteFolderPath = folder;
        return m;
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_file;
    // What m_file holds. A test that writes the file anew has to change both, or the comparison at
    // the end means nothing.
    QByteArray m_bytes;
};

} // namespace

TEST(FtpUploaderUrl, FolderAndNameAreEscapedAndAbsoluteFoldersMarked)
{
    struct Case {
        const char* host;
        int port;
        const char* folder;
        const char* expected;
    };
    // An empty expected URL means the address is refused. A leading slash becomes %2F, which marks
    // a folder counted from the server's root, and doubled slashes fold into one: "/pub//in" gives
    // "%2Fpub/in". A line break in a folder is refused, as it would end one FTP command and begin
    // another. A bad typed port such as ":0" is refused too, without falling back to the port
    // setting.
    const Case cases[] = {
        {"ftp.example.org", 21, "", "ftp://ftp.example.org:21/Screen%20Capture%201.mp4"},
        {"ftp.example.org", 2121, "in/Week 1/", "ftp://ftp.example.org:2121/in/Week%201/Screen%20Capture%201.mp4"},
        {"ftp.example.org", 21, "/pub//in", "ftp://ftp.example.org:21/%2Fpub/in/Screen%20Capture%201.mp4"},
        {"ftp.example.org", 21, "/", "ftp://ftp.example.org:21/%2F/Screen%20Capture%201.mp4"},
        {"::1", 21, "a#b?c", "ftp://[::1]:21/a%23b%3Fc/Screen%20Capture%201.mp4"},
        {"", 21, "", ""},
        {"ftp.example.org", 0, "", ""},
        {"ftp.example.org", 70000, "", ""},
        {"ftp.example.org", 21, "in\r\nDELE x", ""},
        {"bad host/name", 21, "", ""},
        // The forms a host is typed in: its port wins over the port setting.
        {"ftp.example.org:2121", 21, "", "ftp://ftp.example.org:2121/Screen%20Capture%201.mp4"},
        {"ftp://ftp.example.org", 2121, "", "ftp://ftp.example.org:2121/Screen%20Capture%201.mp4"},
        {" FTP://ftp.example.org:990/ ", 21, "", "ftp://ftp.example.org:990/Screen%20Capture%201.mp4"},
        {"[::1]:2121", 21, "", "ftp://[::1]:2121/Screen%20Capture%201.mp4"},
        {"[::1]", 2121, "", "ftp://[::1]:2121/Screen%20Capture%201.mp4"},
        {"ftp.example.org:0", 21, "", ""},
        {"ftp.example.org:port", 21, "", ""},
        {"sftp://ftp.example.org", 21, "", ""},
        {"ftp://ftp.example.org/pub", 21, "", ""},
        {"me@ftp.example.org", 21, "", ""},
    };
    // Nothing connects here, and the local path need not exist: its last part alone goes into the
    // URL.
    for (const Case& c : cases) {
        UploadFTPMeta m;
        m.localFilePath = QStringLiteral("/tmp/Screen Capture 1.mp4");
        m.hostName = QString::fromLatin1(c.host);
        m.portNumber = c.port;
        m.remoteFolderPath = QString::fromLatin1(c.folder);
        EXPECT_EQ(FtpUploader::uploadUrl(m), QString::fromLatin1(c.expected)) << c.host << " " << c.folder;
    }
}

TEST_F(FtpUploaderTest, AFileArrivesWhole_WithAUserIntoNewFoldersAndAnonymously)
{
    auto server = startServer();
    {
        FtpUploader uploader;
        Outcome outcome;
        ASSERT_TRUE(uploader.upload(meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"),
                                         QStringLiteral("incoming/Week 1")),
                                    outcome.callbacks()));
        // Asked for before the first upload has been waited for, so it meets that one still
        // running. The checks after it show that the refused call did not disturb the first.
        EXPECT_FALSE(uploader.upload(meta(server->port(), {}, {}), Outcome().callbacks())) << "one transfer at a time";
        ASSERT_EQ(outcome.wait(), 0) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.calls, 1);
        // The last progress report has to reach the full size, here 300 * 1024 = 307200 bytes.
        EXPECT_EQ(outcome.sent.load(), m_bytes.size());
        // The server keeps a folder per user under its root. Nothing in the test makes
        // "incoming/Week 1", so the upload itself must bring it about.
        EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/writer/incoming/Week 1/Screen Capture 1.mp4")), m_bytes);
    }
    {
        FtpUploader uploader;
        Outcome outcome;
        ASSERT_TRUE(uploader.upload(meta(server->port(), {}, {}), outcome.callbacks()));
        ASSERT_EQ(outcome.wait(), 0) << outcome.reason.toStdString();
        EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/anonymous/Screen Capture 1.mp4")), m_bytes);
    }
}

TEST_F(FtpUploaderTest, ServersThatDemandTlsGetItWithTheCertificateVerified)
{
    const auto trusted = testsupport::makeTrustedCertificate(m_dir.filePath(QStringLiteral("certs")));
    const auto untrusted = testsupport::makeUntrustedCertificate(m_dir.filePath(QStringLiteral("certs")));
    ASSERT_TRUE(trusted.ok && untrusted.ok);

    // The server refuses anything in the clear, so a success is a TLS transfer.
    auto server = startServer({QStringLiteral("--tls"), trusted.certFile, trusted.keyFile});
    FtpUploader uploader;
    Outcome outcome;
    ASSERT_TRUE(uploader.upload(meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass")),
                                outcome.callbacks()));
    ASSERT_EQ(outcome.wait(), 0) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.encrypted);
    EXPECT_TRUE(outcome.tlsOffered);
    EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/writer/Screen Capture 1.mp4")), m_bytes);

    // A certificate nobody vouches for ends the upload; nothing goes in the clear instead.
    server.reset();
    // The second server uses the same root; the first upload's file would otherwise still be there
    // and fail the last check.
    QDir(m_root + QStringLiteral("/writer")).removeRecursively();
    auto impostor = startServer({QStringLiteral("--tls"), untrusted.certFile, untrusted.keyFile});
    FtpUploader second;
    Outcome refused;
    ASSERT_TRUE(second.upload(meta(impostor->port(), QStringLiteral("writer"), QStringLiteral("writer-pass")),
                              refused.callbacks()));
    // The offer of TLS is reported even though the upload then fails: the server accepts AUTH
    // before its certificate is looked at.
    EXPECT_EQ(refused.wait(), FtpFailure::CertificateNotTrusted);
    EXPECT_TRUE(refused.tlsOffered) << "it took AUTH TLS";
    EXPECT_TRUE(refused.reason.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << refused.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/writer/Screen Capture 1.mp4")));
}

// A server without TLS gets the file in the clear, and the outcome says so;
// told that the server offered TLS before, the uploader sends it nothing but
// the AUTH it refuses: no user name, no password, no file.
TEST_F(FtpUploaderTest, APlainServerGetsTheFileInTheClearUnlessItOfferedTlsBefore)
{
    // The server notes the name of each command it receives here, one to a line, which shows what
    // was sent and in which order.
    const QString commands = m_dir.filePath(QStringLiteral("commands"));
    auto server = startServer({QStringLiteral("--commands"), commands});
    {
        FtpUploader uploader;
        Outcome outcome;
        ASSERT_TRUE(uploader.upload(meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass")),
                                    outcome.callbacks()));
        ASSERT_EQ(outcome.wait(), 0) << outcome.reason.toStdString();
        EXPECT_FALSE(outcome.encrypted);
        EXPECT_FALSE(outcome.tlsOffered);
        EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/writer/Screen Capture 1.mp4")), m_bytes);
        EXPECT_TRUE(testfiles::readFile(commands).startsWith("AUTH\n")) << "TLS was asked for first";
    }
    QFile::remove(m_root + QStringLiteral("/writer/Screen Capture 1.mp4"));
    // The second half has to see its own commands alone, without the USER and PASS of the upload
    // that went through.
    QFile::remove(commands);
    UploadFTPMeta offeredBefore = meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"));
    // The one difference from the upload that just succeeded, so the refusal below can come from
    // nothing else.
    offeredBefore.tlsRequired = true;
    FtpUploader uploader;
    Outcome outcome;
    ASSERT_TRUE(uploader.upload(offeredBefore, outcome.callbacks()));
    EXPECT_EQ(outcome.wait(), FtpFailure::EncryptionRefused) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.calls, 1);
    QStringList received = QString::fromLatin1(testfiles::readFile(commands)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // How often AUTH is tried does not matter, just that nothing else was sent: "AUTH\nAUTH\n"
    // becomes one entry and passes, while a USER among them would stay in the list and fail.
    received.removeDuplicates();
    EXPECT_EQ(received, QStringList{QStringLiteral("AUTH")}) << received.join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/writer/Screen Capture 1.mp4")));
}

TEST_F(FtpUploaderTest, EachFailureHasItsOwnCode)
{
    auto server = startServer();
    const quint16 closedPort = unusedPort();
    // With port 0 the address itself would be refused, and the "nothing listening" case would test
    // the wrong failure.
    ASSERT_NE(closedPort, 0);

    struct Case {
        const char* what;
        UploadFTPMeta meta;
        qint64 code;
    };
    // Everything but the path is right, so the code can only come from the local file.
    UploadFTPMeta missing = meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"));
    missing.localFilePath = m_dir.filePath(QStringLiteral("gone.mp4"));
    UploadFTPMeta otherScheme = meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass"));
    otherScheme.hostName = QStringLiteral("sftp://127.0.0.1");
    const Case cases[] = {
        {"wrong password", meta(server->port(), QStringLiteral("writer"), QStringLiteral("wrong")), FtpFailure::LoginDenied},
        {"read-only folder", meta(server->port(), QStringLiteral("reader"), QStringLiteral("reader-pass")), FtpFailure::Refused},
        {"folder it may not make", meta(server->port(), QStringLiteral("reader"), QStringLiteral("reader-pass"), QStringLiteral("new")),
         FtpFailure::Refused},
        {"nothing listening", meta(closedPort, QStringLiteral("writer"), QStringLiteral("writer-pass")), FtpFailure::CannotConnect},
        {"no such local file", missing, FtpFailure::FileUnreadable},
        {"another kind of address", otherScheme, FtpFailure::AddressNotValid},
    };
    for (const Case& c : cases) {
        FtpUploader uploader;
        Outcome outcome;
        // Even a missing file or an unusable address is accepted at the call; the failure comes
        // through the callback, not the return value. False is kept for cases like a transfer
        // already running.
        ASSERT_TRUE(uploader.upload(c.meta, outcome.callbacks())) << c.what;
        EXPECT_EQ(outcome.wait(), c.code) << c.what << ": " << outcome.reason.toStdString();
        EXPECT_EQ(outcome.calls, 1) << c.what;
        EXPECT_FALSE(outcome.reason.contains(QStringLiteral("writer-pass"))) << c.what;
    }
    // Both refused uploads for this user must leave neither a partial file nor a new folder.
    EXPECT_TRUE(QDir(m_root + QStringLiteral("/reader")).isEmpty());
}

TEST_F(FtpUploaderTest, AHostTypedWithItsPortOrAsAnAddressReachesTheServer)
{
    auto server = startServer();
    const QString port = QString::number(server->port());
    for (const QString& host : {QStringLiteral("127.0.0.1:") + port, QStringLiteral("ftp://127.0.0.1:") + port + "/"}) {
        // Both forms write to the same place; without this the second could pass on the first
        // one's file.
        QFile::remove(m_root + QStringLiteral("/writer/Screen Capture 1.mp4"));
        // The port setting stays at 21 while the server listens elsewhere, so the upload can
        // succeed only through the port typed with the host.
        UploadFTPMeta typed = meta(21, QStringLiteral("writer"), QStringLiteral("writer-pass"));
        typed.hostName = host;
        FtpUploader uploader;
        Outcome outcome;
        ASSERT_TRUE(uploader.upload(typed, outcome.callbacks()));
        ASSERT_EQ(outcome.wait(), 0) << host.toStdString() << ": " << outcome.reason.toStdString();
        EXPECT_EQ(testfiles::readFile(m_root + QStringLiteral("/writer/Screen Capture 1.mp4")), m_bytes);
    }
}

TEST_F(FtpUploaderTest, AServerStoppedMidTransferIsALostConnection_ACancelReportsNothing)
{
    // A larger file and a throttled server keep the transfer going long enough to be interrupted
    // partway.
    m_bytes = randomBytes(4 * 1024 * 1024);
    testfiles::writeFile(m_file, m_bytes);
    auto server = startServer({QStringLiteral("--throttle"), QStringLiteral("262144")});
    {
        FtpUploader uploader;
        Outcome outcome;
        ASSERT_TRUE(uploader.upload(meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass")),
                                    outcome.callbacks()));
        // Waiting for bytes, not just for a connection, puts the cancel in the middle of the file
        // data.
        ASSERT_TRUE(testenv::waitFor([&] { return outcome.sent.load() > 300 * 1024; }));
        uploader.cancel();
        const qint64 sentAtCancel = outcome.sent.load();
        // Gives a late callback time to arrive; without the pause, the count of 0 would prove
        // little.
        QThread::msleep(300);
        // No wait() came before this read, so the lock has to be taken here.
        std::lock_guard lock(outcome.mutex);
        EXPECT_EQ(outcome.calls, 0);
        EXPECT_LT(sentAtCancel, m_bytes.size());
    }
    FtpUploader uploader;
    Outcome outcome;
    ASSERT_TRUE(uploader.upload(meta(server->port(), QStringLiteral("writer"), QStringLiteral("writer-pass")),
                                outcome.callbacks()));
    ASSERT_TRUE(testenv::waitFor([&] { return outcome.sent.load() > 300 * 1024; }));
    server->kill();
    // Data was already flowing when the server died, which sets this apart from CannotConnect,
    // where no connection was made.
    EXPECT_EQ(outcome.wait(), FtpFailure::ConnectionLost) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.calls, 1);
}
