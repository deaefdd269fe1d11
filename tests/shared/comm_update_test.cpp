/*
 * Exercises the update check from the parsing of a feed up to the silent run at start. parseFeed()
 * judges a document, checkFeed() fetches one and returns its verdict, and check() and
 * checkSilent() deliver theirs later through the event loop, which the helpers here keep running.
 * Local servers supply the feeds, and the service address travels through the user defaults. The
 * finished silent check and the cancelled state last for the process, so a test that follows them
 * there does not start afresh.
 */
#include "shared/CommUpdate.h"

#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/Updates.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateSystemBus.h"
#include "support/TlsFeedServer.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

using Status = CommUpdateResult::Status;

// The program's own product number is 2910.
QByteArray feed(const char* appID, const char* extra = "")
{
    // Both placeholders are filled by one arg() call, so percent signs in the inserted text are
    // not taken for further placeholders. The extra elements land just before the closing tag,
    // inside the update.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Update>\n"
                          "  <AppID>%1</AppID>\n  <AppVersion>1.2.0</AppVersion>\n"
                          "  <AppUpdateAddress>https://downloads.example/reelwright/</AppUpdateAddress>\n"
                          "  <AppUpdateFiles>reelwright-1.2.0.tar.xz</AppUpdateFiles>\n"
                          "  <AppChangeLogs>Faster start[CRLF]Fewer dropped frames</AppChangeLogs>\n"
                          "  <AppUpdateSize>14 MB</AppUpdateSize>\n%2</Update>\n")
        .arg(QLatin1String(appID), QLatin1String(extra))
        .toUtf8();
}

void setService(const QString& address)
{
    // Kept in the user defaults, where the next feedUrl() or check picks it up; nothing needs to
    // be restarted.
    platform::UserDefaults::standard()->setObject(CommUpdate::kServiceUrlKey, address);
}

// "http://127.0.0.1:<port>" of a loopback server.
QString serviceOf(const testsupport::LoopbackHttpServer& server) { return server.url(QString()); }

// Runs check() and waits for its answer on the main queue.
CommUpdateResult checkAndWait()
{
    std::optional<CommUpdateResult> answer;
    CommUpdate::check([&](const CommUpdateResult& result) { answer = result; });
    // A non-fatal check, because the fatal ones return without a value and so do not compile here.
    // After a timeout the caller gets a default result and the test is already marked as failed.
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(CommUpdateResult{});
}

// Runs the event loop for that long.
void spin(int milliseconds)
{
    // processEvents() returns as soon as nothing is pending, so it is called again and again until
    // the time is up.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Starts a silent run and waits at most that long for its answer.
std::optional<CommUpdateResult> silentRun(int waitMs = 5000)
{
    // The answer is shared with the callback because this function may return before the callback
    // runs. A late answer then writes to memory that the callback keeps alive, not to a stack
    // frame that is gone.
    auto answer = std::make_shared<std::optional<CommUpdateResult>>();
    Updates::startCheckUpdates([answer](const CommUpdateResult& result) { *answer = result; });
    QElapsedTimer timer;
    timer.start();
    while (!answer->has_value() && timer.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An empty value means that no answer came within the time. For a run that is expected to do
    // nothing, this is the wanted outcome.
    return *answer;
}

} // namespace

TEST(CommUpdate, TheFeedLivesUnderTheUpdateServiceAddress)
{
    EXPECT_EQ(CommUpdate::feedPath(), QStringLiteral("/update/reelwright.xml"));
    EXPECT_TRUE(CommUpdate::feedUrl().isEmpty());
    // Surrounding spaces and trailing slashes are removed before the feed path, which brings its
    // own leading slash, is appended. A path within the service address, as in the second case, is
    // kept.
    setService(QStringLiteral(" https://updates.example/ "));
    EXPECT_EQ(CommUpdate::feedUrl(), QStringLiteral("https://updates.example/update/reelwright.xml"));
    setService(QStringLiteral("https://updates.example/service//"));
    EXPECT_EQ(CommUpdate::feedUrl(), QStringLiteral("https://updates.example/service/update/reelwright.xml"));
}

TEST(CommUpdate, WithNoServiceAddressThereIsQuietlyNoUpdate)
{
    // The callback still runs when there is nothing to ask, so a caller waiting for an answer is
    // not left hanging. The empty error sets this apart from a failure.
    const CommUpdateResult result = checkAndWait();
    EXPECT_EQ(result.status, Status::NoUpdate);
    EXPECT_TRUE(result.error.isEmpty());
}

TEST(CommUpdate, AHigherProductNumberIsAnUpdateWithItsDetails)
{
    testsupport::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setResponse(CommUpdate::feedPath(), 200, feed("2911"));
    setService(serviceOf(server));

    // 2911 is above the program's own 2910 and therefore an update; the product number decides,
    // not the version text. The [CRLF] marker becomes a line feed, and the download address is the
    // update address with the file name joined on.
    const CommUpdateResult result = checkAndWait();
    EXPECT_EQ(result.status, Status::UpdateAvailable) << result.error.toStdString();
    EXPECT_EQ(result.appID, 2911);
    EXPECT_EQ(result.version, QStringLiteral("1.2.0"));
    EXPECT_EQ(result.changeLog, QStringLiteral("Faster start\nFewer dropped frames"));
    EXPECT_EQ(result.updateSize, QStringLiteral("14 MB"));
    EXPECT_EQ(result.downloadURL, QStringLiteral("https://downloads.example/reelwright/reelwright-1.2.0.tar.xz"));
    EXPECT_EQ(server.lastUserAgent(), QByteArrayLiteral("Brindleway"));

    // A download page of its own wins over address and files.
    const CommUpdateResult page = CommUpdate::parseFeed(
        feed("2911", "<AppFailedUpdateDownloadURL>https://downloads.example/page</AppFailedUpdateDownloadURL>"), 2910);
    EXPECT_EQ(page.downloadURL, QStringLiteral("https://downloads.example/page"));
}

TEST(CommUpdate, TheSameOrALowerProductNumberIsNoUpdate)
{
    // Covers equal, just below and zero. Zero is a readable number, so here too the error stays
    // empty, unlike for the unreadable feeds in the next test.
    for (const char* appID : {"2910", "2909", "0"}) {
        const CommUpdateResult result = CommUpdate::parseFeed(feed(appID), AppSettings::AppID());
        EXPECT_EQ(result.status, Status::NoUpdate) << appID;
        EXPECT_TRUE(result.error.isEmpty()) << appID;
    }
}

TEST(CommUpdate, AFeedWithoutAReadableProductNumberIsNoUpdateAndSaysWhy)
{
    // The first document begins with a null byte, so its length is given explicitly; otherwise the
    // array would end before it began. In the third, a number followed by other text counts as
    // unreadable as a whole: cut down to 2920 it would pass for an update. The last one tries to
    // draw its number from a local file through an entity and must end in an error too.
    const QByteArray cases[] = {
        QByteArray("\x00\xff<html>not xml", 16),
        "<Update><AppVersion>9.0</AppVersion></Update>",
        "<Update><AppID>2920; rm -rf /</AppID></Update>",
        "<Update><AppID></AppID></Update>",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Update><AppID>&e;</AppID></Update>",
    };
    for (const QByteArray& document : cases) {
        const CommUpdateResult result = CommUpdate::parseFeed(document, 2910);
        // These feeds did arrive, so the status is NoUpdate with a reason; Failed is kept for
        // feeds that could not be fetched.
        EXPECT_EQ(result.status, Status::NoUpdate) << document.toStdString();
        EXPECT_FALSE(result.error.isEmpty()) << document.toStdString();
    }
}

TEST(CommUpdate, NoAnswerAnEmptyOneOrAnErrorIsAFailure)
{
    testsupport::LoopbackHttpServer server;
    server.setResponse(QStringLiteral("/empty/update/reelwright.xml"), 200, "  \n");
    // 200 KiB of plain text. Parsed, it would merely be unreadable and give NoUpdate, so the
    // expected Failed shows that an answer of this size is turned away before parsing.
    server.setResponse(QStringLiteral("/huge/update/reelwright.xml"), 200, QByteArray(200 * 1024, 'x'));
    // The body is a valid feed with a higher number, so Failed here proves that the content of an
    // error response is not used.
    server.setResponse(QStringLiteral("/gone/update/reelwright.xml"), 404, feed("2920"));
    for (const char* service : {"/empty", "/huge", "/gone", "/never-set"}) {
        const CommUpdateResult result = CommUpdate::checkFeed(
            server.url(QString::fromLatin1(service)) + CommUpdate::feedPath(), AppSettings::AppID());
        EXPECT_EQ(result.status, Status::Failed) << service;
        EXPECT_FALSE(result.error.isEmpty()) << service;
    }
    const CommUpdateResult gone = CommUpdate::checkFeed(
        server.url(QStringLiteral("/gone")) + CommUpdate::feedPath(), AppSettings::AppID());
    EXPECT_TRUE(gone.error.contains(QStringLiteral("404")));
}

TEST(CommUpdate, PlainHttpIsRefusedExceptFromLoopback)
{
    testsupport::LoopbackHttpServer server;
    server.setResponse(QStringLiteral("/feed.xml"), 200, feed("2920"));
    const QString port = QString::number(server.port());

    // Some of these hosts merely begin with a loopback name, so a prefix comparison would let them
    // through. One of them even resolves to loopback in public DNS: the decision rests on the host
    // as written, not on where it leads. The ftp entry names a true loopback host and is refused
    // for its scheme alone.
    const QString refused[] = {
        QStringLiteral("http://192.0.2.10:%1/feed.xml").arg(port),
        QStringLiteral("http://example.com/feed.xml"),
        QStringLiteral("http://localhost.example.com:%1/feed.xml").arg(port),
        QStringLiteral("http://127.0.0.1.nip.io:%1/feed.xml").arg(port),
        QStringLiteral("ftp://127.0.0.1:%1/feed.xml").arg(port),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("not an address"),
    };
    for (const QString& url : refused) {
        EXPECT_FALSE(platform::HttpClient::isAllowedUrl(url)) << url.toStdString();
        const CommUpdateResult result = CommUpdate::checkFeed(url, 2910);
        EXPECT_EQ(result.status, Status::Failed) << url.toStdString();
    }
    // Several of the refused addresses carry this server's port, so a count of zero shows that
    // they were stopped before any request went out.
    EXPECT_EQ(server.requestCount(), 0);
    QString why;
    // The second argument is optional and receives the reason for the refusal; the calls in the
    // loop leave it out.
    EXPECT_FALSE(platform::HttpClient::isAllowedUrl(QStringLiteral("http://192.0.2.10/feed.xml"), &why));
    EXPECT_EQ(why, QStringLiteral("plain http is refused for a non-loopback host"));

    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        const CommUpdateResult result =
            CommUpdate::checkFeed(QStringLiteral("http://%1:%2/feed.xml").arg(host, port), 2910);
        EXPECT_EQ(result.status, Status::UpdateAvailable) << host.toStdString() << result.error.toStdString();
    }
    EXPECT_TRUE(platform::HttpClient::isAllowedUrl(QStringLiteral("https://updates.example/feed.xml")));
    // IPv6 loopback is recognised in its bracketed form, with a port behind it.
    EXPECT_TRUE(platform::HttpClient::isAllowedUrl(QStringLiteral("http://[::1]:8080/feed.xml")));
}

TEST(CommUpdate, OverHttpsOnlyATrustedCertificateIsAnswered)
{
    testsupport::TlsFeedServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    ASSERT_TRUE(server.setFile(CommUpdate::feedPath(), feed("2911")));
    const QString url = server.address() + CommUpdate::feedPath();

    // This check has to come before trust(): server, address and feed stay the same for both, so
    // the certificate's standing is the only thing that differs.
    const CommUpdateResult untrusted = CommUpdate::checkFeed(url, 2910);
    EXPECT_EQ(untrusted.status, Status::Failed);
    // The reason must name the certificate, because a server that could not be reached would give
    // the same status.
    EXPECT_TRUE(untrusted.error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << untrusted.error.toStdString();

    server.trust();
    const CommUpdateResult trusted = CommUpdate::checkFeed(url, 2910);
    EXPECT_EQ(trusted.status, Status::UpdateAvailable) << trusted.error.toStdString();
    EXPECT_EQ(trusted.appID, 2911);
}

TEST(CommUpdate, TheSilentCheckGetsOneAnswerPerProcessAndSkipsTheSkippedVersion)
{
    testsupport::LoopbackHttpServer server;
    setService(serviceOf(server));

    // No answer (404): the check stays open for a later run.
    const auto first = silentRun();
    // The server has no feed set yet. A silent run still passes a failure on to its callback, but
    // it does not use up the one answer.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, Status::Failed);
    EXPECT_FALSE(Updates::foundNewVersion());

    // The user chose to skip 2911: the silent check tells nobody about it.
    AppSettings::setUpdateSkipVersionID(2911);
    server.setResponse(CommUpdate::feedPath(), 200, feed("2911"));
    std::optional<CommUpdateResult> told;
    CommUpdate::checkSilent([&](const CommUpdateResult& result) { told = result; });
    // Waiting for the stored result proves that the answer has arrived and been handled. Only then
    // does the silence of the callback mean that the version was skipped and not that the answer
    // is late.
    ASSERT_TRUE(testsupport::waitUntil([] { return Updates::foundNewVersion(); }));
    spin(300); // the answer would come on the main queue right away
    EXPECT_FALSE(told.has_value());
    // The details are stored even for a skipped version; skipping suppresses the notice, not the
    // result.
    EXPECT_EQ(Updates::updateAppID(), 2911);
    EXPECT_EQ(Updates::ChangeLog(), QStringLiteral("Faster start\nFewer dropped frames"));
    EXPECT_EQ(Updates::UpdateVersion(), QStringLiteral("1.2.0"));
    EXPECT_EQ(Updates::UpdateSize(), QStringLiteral("14 MB"));
    EXPECT_EQ(Updates::DownloadURL(), QStringLiteral("https://downloads.example/reelwright/reelwright-1.2.0.tar.xz"));

    // That run got an answer: later runs do nothing, even for a newer feed...
    const int requests = server.requestCount();
    // 2950 is not the skipped number, so the silence that follows comes from the check being
    // finished and not from the skip.
    server.setResponse(CommUpdate::feedPath(), 200, feed("2950"));
    EXPECT_FALSE(silentRun(1500).has_value());
    EXPECT_EQ(server.requestCount(), requests);
    // ...while the help menu's check asks again and hears every outcome.
    const CommUpdateResult asked = checkAndWait();
    EXPECT_EQ(asked.status, Status::UpdateAvailable);
    EXPECT_EQ(asked.appID, 2950);
}

TEST(CommUpdate, AFeedThatNeverAnswersLeavesTheMainThreadFree)
{
    // A server that takes the connection and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed structure leaves the port at 0, which asks the kernel for a free one.
    // getsockname() then reads back which port it was, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // accept() is not called anywhere here. The kernel completes the handshake for connections in
    // the backlog, so the client gets connected and then waits for a reply.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    setService(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));

    std::optional<CommUpdateResult> answer;
    CommUpdate::check([&](const CommUpdateResult& result) { answer = result; });
    // Twenty ticks of 50 ms take about a second. They can fire just when the main thread is back
    // in its event loop, so a check that blocked it would hold the count down.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    testsupport::waitUntil([&] { return ticks >= 20; });
    EXPECT_GE(ticks, 20);
    EXPECT_FALSE(answer.has_value());

    // Hanging up ends the wait with a failure.
    ::close(listener);
    // The connection was still in the backlog, so closing the listener makes the kernel reset it.
    // The callback writes to a local variable, which is why the test waits for it before
    // returning.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, Status::Failed);
}

TEST(CommUpdate, AtTheEndAFeedThatNeverAnswersIsGivenUpAtOnce)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    setService(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)));

    std::optional<CommUpdateResult> answer;
    CommUpdate::check([&](const CommUpdateResult& result) { answer = result; });
    QElapsedTimer started;
    started.start();
    // Half a second of waiting lets the request get under way, so that the cancel meets a transfer
    // in progress.
    testsupport::waitUntil([&] { return started.elapsed() > 500; });
    EXPECT_FALSE(answer.has_value());
    QElapsedTimer waited;
    waited.start();
    CommUpdate::cancelChecks();
    // The listener stays open until the end of the test, so this failure stems from the cancel and
    // not from the other side hanging up.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_LT(waited.elapsed(), 3000); // well before the transfer's own 15 s bound
    EXPECT_EQ(answer->status, Status::Failed);
    // Later checks give up before they connect.
    answer.reset();
    // The cancel is lasting: it also covers checks started afterwards. A test placed after this
    // one in the same process would therefore see its fetches fail.
    CommUpdate::check([&](const CommUpdateResult& result) { answer = result; });
    // The earlier answer was cleared first; otherwise this wait would be satisfied at once by the
    // old value.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, Status::Failed);
    ::close(listener);
}
