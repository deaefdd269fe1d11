/*
 * Uploads one local file to an FTP server with libcurl on a thread of its own. upload() creates a
 * Job that the uploader and the thread share; the Job opens the file, makes an attempt with TLS
 * and in one case a second without, then reports the outcome. Callbacks run on the transfer thread
 * under callbackMutex, which cancel() takes too, so once it returns to another thread no callback
 * is running or will start. m_mutex guards the uploader's own job and thread handles.
 */
#include "platform/FtpUploader.h"

#include "platform/TrustedCertificates.h"

#include <curl/curl.h>

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace platform {
namespace {

// Raised before a thread starts and lowered as its last step, so it also counts threads that were
// detached from their uploader.
std::atomic<int> g_runningTransfers{0}; // threads of transfers still at work

void initCurlOnce()
{
    static std::once_flag once;
    // Transfers on several threads may get here together; call_once makes the later ones wait
    // until the set-up is finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// FTP commands are lines, so a carriage return or line feed in a name could not be sent as part of
// one.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Older libcurl ends an upload's TLS 1.3 data connection without reading
// the session tickets the server sent after the handshake: the close turns
// into a reset, and the server may keep a truncated file yet answer that the
// transfer is complete. TLS 1.2 sends nothing after its handshake, so those
// releases stay on it.
long tlsVersionRange()
{
    constexpr unsigned kGracefulDataShutdown = 0x080a00; // 8.10.0
    // Asks the library loaded at run time, which may differ from the headers used to build.
    if (curl_version_info(CURLVERSION_NOW)->version_num < kGracefulDataShutdown)
        return CURL_SSLVERSION_TLSv1 | CURL_SSLVERSION_MAX_TLSv1_2;
    return CURL_SSLVERSION_DEFAULT;
}

QByteArray escaped(const QString& segment)
{
    // Encodes the URL's own delimiters as well, so a segment stays one segment: "a#b" becomes
    // "a%23b".
    return QUrl::toPercentEncoding(segment);
}

// Folds curl's results into the codes that callers see. run() calls it for failures; uploaded
// matters for timeouts alone.
qint64 failureCode(CURLcode result, curl_off_t uploaded)
{
    switch (result) {
    case CURLE_LOGIN_DENIED:
        return FtpFailure::LoginDenied;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
        return FtpFailure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        // curl has one code for a connection that never came and one that stalled, so the bytes
        // sent tell them apart: 0 means it could not connect, 1 or more that the connection was
        // lost.
        return uploaded > 0 ? FtpFailure::ConnectionLost : FtpFailure::CannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_WEIRD_SERVER_REPLY:
        return FtpFailure::ConnectionLost;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    // A refusal before any TLS handshake is handled in run(); this is for one that comes after a
    // handshake had begun.
    case CURLE_USE_SSL_FAILED:
        return FtpFailure::Refused;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return FtpFailure::CertificateNotTrusted;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return FtpFailure::AddressNotValid;
    case CURLE_READ_ERROR:
        return FtpFailure::FileUnreadable;
    // An abort from the progress callback lands here too, but finish() then reports nothing
    // because the job is cancelled.
    default:
        return FtpFailure::Failed;
    }
}

// The port of "host:port" text, or nothing when it is not one (1 to 65535).
std::optional<int> portOf(const QString& digits)
{
    bool number = false;
    const int port = digits.toInt(&number);
    // toInt also accepts a sign, so "+21" is turned away by the test for a leading digit; the test
    // for empty text must come before front().
    if (!number || digits.isEmpty() || !digits.front().isDigit() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

// Held by shared_ptr from both the uploader and the thread, so it stays alive when the uploader
// goes first. meta is filled in before the thread starts and is only read afterwards.
struct FtpUploader::Job {
    UploadFTPMeta meta;
    std::mutex callbackMutex; // guards callbacks and cancelled against cancel(): held while one runs
    Callbacks callbacks;
    // Atomic because run() reads it without the mutex.
    std::atomic<bool> cancelled{false};
    qint64 total = 0;
    // Set and read on the transfer thread alone, so it needs no lock.
    bool tlsStarted = false; // a TLS handshake began: the server took AUTH TLS

    void run();
    // One attempt over the open file, with TLS demanded or not offered at all.
    CURLcode attempt(std::FILE* file, bool tls, curl_off_t* uploaded, QString* reason);
    void finish(qint64 code, const QString& reason, bool encrypted = true);
};

// Reports the outcome, once on each path through run(): code 0 calls completed, any other code
// failed. encrypted counts for success only. The lock is held while the callbacks run, so a
// cancel() from another thread waits for them.
void FtpUploader::Job::finish(qint64 code, const QString& reason, bool encrypted)
{
    std::lock_guard lock(callbackMutex);
    if (cancelled)
        return;
    // Told before the outcome and on failure as well: that the server takes TLS holds even if the
    // upload then fails.
    if (tlsStarted && callbacks.tlsOffered)
        callbacks.tlsOffered();
    if (code == 0) {
        if (callbacks.completed)
            callbacks.completed(encrypted);
    } else if (callbacks.failed) {
        callbacks.failed(code, reason);
    }
}

void FtpUploader::Job::run()
{
    const QString url = uploadUrl(meta);
    if (url.isEmpty()) {
        finish(FtpFailure::AddressNotValid, QStringLiteral("the server address or folder is not valid"));
        return;
    }
    std::FILE* file = std::fopen(meta.localFilePath.toLocal8Bit().constData(), "rb");
    // On Linux fopen can open a folder for reading, hence the second test.
    if (!file || !QFileInfo(meta.localFilePath).isFile()) {
        if (file)
            std::fclose(file);
        finish(FtpFailure::FileUnreadable, QStringLiteral("the file cannot be read: %1").arg(meta.localFilePath));
        return;
    }
    // Must be set before an attempt: it is both the size announced to curl and the total given to
    // progress.
    total = QFileInfo(meta.localFilePath).size();

    initCurlOnce();
    // TLS first, demanded: a server that offers it is never sent anything in
    // the clear. Only one that refuses AUTH TLS, and never offered it before,
    // is asked again without.
    curl_off_t uploaded = 0;
    QString reason;
    CURLcode result = attempt(file, true, &uploaded, &reason);
    bool encrypted = true;
    // Only a refusal before any handshake leads on to the clear-text attempt. A certificate
    // failure or a lost connection has another result code and goes straight to the report.
    if (result == CURLE_USE_SSL_FAILED && !tlsStarted && !cancelled) {
        if (meta.tlsRequired) {
            std::fclose(file);
            finish(FtpFailure::EncryptionRefused,
                   QStringLiteral("the server offered TLS before and refuses it now; nothing was sent in the clear"));
            return;
        }
        // The second attempt has to send from the first byte, wherever the first one left the
        // stream.
        std::rewind(file);
        encrypted = false;
        result = attempt(file, false, &uploaded, &reason);
    }
    std::fclose(file);
    if (result == CURLE_OK)
        finish(0, {}, encrypted);
    else
        finish(failureCode(result, uploaded), reason);
}

// Uses a fresh curl handle each time, so no option or connection of the first attempt reaches the
// second. The caller has set total, placed the file at its start and closes it afterwards. If no
// handle can be made, uploaded is left as it was.
CURLcode FtpUploader::Job::attempt(std::FILE* file, bool tls, curl_off_t* uploaded, QString* reason)
{
    const QString url = uploadUrl(meta);
    CURL* c = curl_easy_init();
    if (!c) {
        *reason = QStringLiteral("libcurl could not start a transfer");
        return CURLE_FAILED_INIT;
    }
    // Zeroed, so that an empty text shows curl wrote no details and the general text for the code
    // is used. It has to outlive the handle, which keeps a pointer to it.
    char curlError[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray user = meta.userName.toUtf8();
    const QByteArray password = meta.password.toUtf8();
    const QByteArray caFile = TrustedCertificates::caBundleFile();

    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // With no read function set, curl reads from this FILE* with fread.
    curl_easy_setopt(c, CURLOPT_READDATA, file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(total));
    // Without a user name curl logs in anonymously.
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // CURLUSESSL_ALL demands TLS for control and data connections alike and fails with
    // CURLE_USE_SSL_FAILED when refused, the result run() looks for.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(tls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, tlsVersionRange());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to carry the host's name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // Called as the handshake begins, which only a server that took AUTH
    // TLS gets to; nothing of the TLS context is touched.
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, this);
    // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
    // needs.
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void*, void* user) -> CURLcode {
        static_cast<Job*>(user)->tlsStarted = true;
        return CURLE_OK;
    });
    // Creates missing folders and tries to enter each again even if creating it failed, as when
    // another client made it in the meantime.
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    // Keeps curl from using signals for timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The asterisk matches every host, so proxies from the environment are not used either.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, kStallSeconds);
    // Under 1 byte a second for kStallSeconds ends the transfer as a timeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    // curl calls the progress function only with this at 0; cancelling depends on it.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION,
                     +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) -> int {
                         auto* job = static_cast<Job*>(user);
                         std::lock_guard lock(job->callbackMutex);
                         // A non-zero return makes curl abort. curl calls this about once a second
                         // even when no data moves, so a stalled transfer notices a cancel too.
                         if (job->cancelled)
                             return 1;
                         if (job->callbacks.progress)
                             job->callbacks.progress(qint64(sent), job->total);
                         return 0;
                     });

    const CURLcode result = curl_easy_perform(c);
    // Has to be read before the handle is cleaned up.
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, uploaded);
    *reason = QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(result));
    curl_easy_cleanup(c);
    return result;
}

// Cancelling comes first, so that the join waits for an aborting transfer and not for the whole
// upload.
FtpUploader::~FtpUploader()
{
    cancel();
    joinOrLetGo();
}

// Returns false, and never uses the callbacks, while m_job is set. Otherwise the outcome comes
// through the callbacks on the new thread.
bool FtpUploader::upload(const UploadFTPMeta& meta, Callbacks callbacks)
{
    std::lock_guard lock(m_mutex);
    if (m_job)
        return false;
    auto job = std::make_shared<Job>();
    job->meta = meta;
    job->callbacks = std::move(callbacks);
    m_job = job;
    ++g_runningTransfers;
    // Captures the job and not the uploader, since a detached thread can outlive the uploader.
    m_thread = std::thread([job] {
        job->run();
        {
            std::lock_guard lock(job->callbackMutex);
            job->callbacks = {}; // lets go of whatever the callbacks hold
        }
        --g_runningTransfers;
    });
    return true;
}

void FtpUploader::cancel()
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        // Copied out so that m_mutex is free again before the wait for callbackMutex; a callback
        // that calls cancel() needs m_mutex itself.
        job = m_job;
    }
    if (!job)
        return;
    // Cancelled from one of its own callbacks, the lock is already held.
    std::unique_lock callbacks(job->callbackMutex, std::defer_lock);
    // Callbacks run on m_thread with callbackMutex held, and a std::mutex must not be locked twice
    // by one thread.
    const bool ownThread = [&] {
        std::lock_guard lock(m_mutex);
        return m_thread.get_id() == std::this_thread::get_id();
    }();
    if (!ownThread)
        callbacks.lock();
    job->cancelled = true;
}

// Moves the handle out under the lock and joins without it, so a running callback can still take
// m_mutex. A second call finds nothing to join.
void FtpUploader::joinOrLetGo()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // let go of from its own callback: it ends by itself
    else
        thread.join();
}

int FtpUploader::runningTransfers()
{
    return g_runningTransfers;
}

std::optional<FtpUploader::Server> FtpUploader::serverOf(const QString& hostText, int port)
{
    QString text = hostText.trimmed();
    if (text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        text = text.mid(6);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // Another scheme, a folder, a user name: each has its own field.
    if (text.isEmpty() || hasControlCharacter(text) || text.contains(QLatin1Char('/'))
        || text.contains(QLatin1Char('@')) || text.contains(QLatin1Char(' ')))
        return std::nullopt;
    Server server;
    server.port = port;
    // One colon separates a port; two or more without brackets are taken as a bare IPv6 address.
    const qsizetype colons = text.count(QLatin1Char(':'));
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // Covers a missing bracket (-1) and the empty "[]" (1).
        if (close < 2)
            return std::nullopt;
        server.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            const auto typed = rest.startsWith(QLatin1Char(':')) ? portOf(rest.mid(1)) : std::nullopt;
            if (!typed)
                return std::nullopt;
            server.port = *typed;
        }
    } else if (colons == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const auto typed = portOf(text.mid(colon + 1));
        if (colon == 0 || !typed)
            return std::nullopt;
        server.host = text.left(colon);
        server.port = *typed;
    } else {
        server.host = text; // a name, an IPv4 address or a bare IPv6 address
    }
    // Catches stray brackets such as "a]", and is where a port from the argument is checked for
    // range.
    if (server.host.contains(QLatin1Char('[')) || server.host.contains(QLatin1Char(']')) || server.port < 1
        || server.port > 65535)
        return std::nullopt;
    return server;
}

// Gives an empty text for anything that makes no valid address. FTP URL paths start at the login
// folder, so a leading "%2F" marks an absolute one: folder "/pub/my files" and file "a.txt" give
// "/%2Fpub/my%20files/a.txt", while folder "pub" gives "/pub/a.txt".
QString FtpUploader::uploadUrl(const UploadFTPMeta& meta)
{
    const auto server = serverOf(meta.hostName, meta.portNumber);
    const QString name = QFileInfo(meta.localFilePath).fileName();
    if (!server || name.isEmpty() || hasControlCharacter(meta.remoteFolderPath) || hasControlCharacter(name))
        return {};
    QString host = server->host;
    // serverOf took the brackets off; a URL needs them to tell the address's colons from the
    // port's.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');

    QByteArray path;
    const QStringList segments = meta.remoteFolderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool absolute = meta.remoteFolderPath.startsWith(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i)
        path += '/' + QByteArray(i == 0 && absolute ? "%2F" : "") + escaped(segments[i]);
    // The root folder has no segments to carry the mark, so "/" becomes "/%2F" before the file
    // name is added.
    if (absolute && segments.isEmpty())
        path += "/%2F";
    path += '/' + escaped(name);

    const QByteArray text = "ftp://" + host.toUtf8() + ':' + QByteArray::number(server->port) + path;
    // Checked with curl's own parser, so that the address is the one sent.
    CURLU* parsed = curl_url();
    const bool valid = parsed && curl_url_set(parsed, CURLUPART_URL, text.constData(), 0) == CURLUE_OK;
    curl_url_cleanup(parsed);
    return valid ? QString::fromUtf8(text) : QString();
}

} // namespace platform
