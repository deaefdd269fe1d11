/*
 * Signs a user in through the browser (OAuth 2 code grant with PKCE), reads account and category
 * data, and uploads a video in resumable chunks. Requests get their token from accessToken(),
 * which takes the cached one, else refreshes it, else, if interactive, starts a sign-in. A 401
 * drops the cached token and is normally followed by another try. Clients with the same token
 * address and client id share one cache, whose mutex is held through a refresh or sign-in; a
 * counter outside it lets a sign-out interrupt the wait. An upload first opens a session, then
 * follows the offset the site reports.
 */
#include "platform/VideoSiteClient.h"

#include "platform/HttpClient.h"
#include "platform/LoopbackRedirect.h"
#include "platform/SecretStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <memory>
#include <mutex>

namespace platform {

const QString VideoSiteClient::kRefreshTokenName = QStringLiteral("videoSite.refreshToken");

namespace {

using HttpClient::Request;
using HttpClient::Response;

// A token counts as used up one minute early, so that it does not expire while a request is on its
// way: one valid for 3600 s is reused for 3540 s.
constexpr qint64 kRefreshMarginMs = 60 * 1000;

VideoSiteResult failure(qint64 code, QString reason)
{
    return VideoSiteResult{code, std::move(reason)};
}

QByteArray base64Url(const QByteArray& bytes)
{
    // Without padding and with the URL alphabet, the text can stand in a query unescaped. 16 bytes
    // give 22 characters.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The generator fills whole 32-bit words, so count must be a multiple of 4; the callers ask for 32
// and 16.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + (count / 4) * 4));
    return bytes;
}

QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Escaping keeps a value from breaking the field structure: "a b&c" becomes "a%20b%26c".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Posts a grant to the token endpoint, with the client secret where one is set.
Response postTokenGrant(const VideoSiteConfig& config, QList<QPair<QString, QString>> fields)
{
    if (!config.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), config.clientSecret});
    Request request;
    request.method = "POST";
    request.url = config.tokenUrl;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = formBody(fields);
    // The body carries a code or refresh token, and perhaps the client secret; a redirect must not
    // take them to another address.
    request.followRedirects = false;
    return HttpClient::send(request);
}

// When a token the endpoint just gave expires (an hour unless it says).
qint64 tokenExpiryMs(const QJsonObject& reply)
{
    // A lifetime sent as text rather than as a number also falls back to 3600. A reply of 1800
    // gives now plus 1,800,000 ms.
    return QDateTime::currentMSecsSinceEpoch() + reply.value(QStringLiteral("expires_in")).toInteger(3600) * 1000;
}

// Malformed JSON or a top-level array gives an empty object, so the callers' look-ups yield empty
// strings and run into their own checks.
QJsonObject jsonObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// Transport failures and statuses, in the failure codes.
VideoSiteResult transportFailure(const Response& response, const QString& what)
{
    // Tested first, so that a deliberate stop is not reported as a lost connection.
    if (response.cancelled)
        return failure(VideoSiteFailure::Cancelled, what + QStringLiteral(": cancelled"));
    return failure(response.connectFailed ? VideoSiteFailure::CannotConnect : VideoSiteFailure::ConnectionLost,
                   what + QStringLiteral(": ") + response.error);
}

VideoSiteResult statusFailure(const Response& response, const QString& what)
{
    const QString reason = QStringLiteral("%1: HTTP %2").arg(what).arg(response.status);
    if (response.status == 401)
        return failure(VideoSiteFailure::SignInFailed, reason);
    if (response.status == 415)
        return failure(VideoSiteFailure::FileFormat, reason);
    return failure(VideoSiteFailure::Refused, reason);
}

// Goes by the last suffix of the name alone, in any letter case: "clip.final.MOV" gives
// video/quicktime. The contents are not looked at.
QByteArray contentType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v"))
        return "video/mp4";
    if (suffix == QLatin1String("mov"))
        return "video/quicktime";
    if (suffix == QLatin1String("webm"))
        return "video/webm";
    if (suffix == QLatin1String("mkv"))
        return "video/x-matroska";
    if (suffix == QLatin1String("avi"))
        return "video/x-msvideo";
    return "application/octet-stream";
}

// "bytes=0-1048575" -> 1048576; no header: nothing arrived.
qint64 nextOffset(const Response& response)
{
    const QByteArray range = response.header("range");
    const qsizetype dash = range.lastIndexOf('-');
    if (!range.startsWith("bytes=") || dash < 0)
        return 0;
    bool ok = false;
    const qint64 last = range.mid(dash + 1).toLongLong(&ok);
    // The range names the last byte held, so the next one to send is one further. A malformed
    // header counts as nothing arrived, which sends upload() back to the start of the file.
    return ok ? last + 1 : 0;
}

bool allowed(const QString& url)
{
    return !url.isEmpty() && HttpClient::isAllowedUrl(url);
}

} // namespace

// An empty accessToken means nothing is cached, whatever expiresAtMs says; the two are set
// together after a successful grant.
struct VideoSiteClient::TokenCache {
    // Counts sign-outs; not under the mutex, so that a sign-out reaches a
    // sign-in that holds it.
    std::atomic<quint64> signOuts{0};
    std::mutex mutex; // guards the fields below; held across a refresh or a sign-in, so only one runs
    QByteArray accessToken;
    qint64 expiresAtMs = 0;
};

VideoSiteClient::VideoSiteClient(VideoSiteConfig config)
    : m_config(std::move(config))
{
    // Rounds down to whole units but never below one. Were the unit 100, a setting of 250 would
    // become 200, and 30, zero or a negative number would become 100.
    m_config.chunkBytes = std::max(kChunkUnit, (m_config.chunkBytes / kChunkUnit) * kChunkUnit);
}

VideoSiteClient::TokenCache& VideoSiteClient::tokens() const
{
    static std::mutex registryMutex;
    static std::map<QString, std::unique_ptr<TokenCache>> registry;
    std::lock_guard lock(registryMutex);
    // The line break keeps address and id apart in the key. Entries are never erased and sit
    // behind a pointer, so the returned reference stays valid after registryMutex is released;
    // that mutex guards the map alone, not the cache's fields.
    auto& slot = registry[m_config.tokenUrl + QLatin1Char('\n') + m_config.clientId];
    if (!slot)
        slot = std::make_unique<TokenCache>();
    return *slot;
}

QByteArray VideoSiteClient::makeCodeVerifier()
{
    // 32 bytes give 43 characters, the shortest verifier PKCE allows.
    return base64Url(randomBytes(32));
}

QByteArray VideoSiteClient::codeChallenge(const QByteArray& verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it. The browser address
    // carries only this hash; the verifier itself goes to the token endpoint with the code, so the
    // code alone is not enough to redeem it.
    return base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
}

bool VideoSiteClient::isSignedIn() const
{
    // Asks only the secret store, not the site: a revoked grant still counts as signed in until a
    // refresh is refused.
    const auto token = SecretStore::lookup(kRefreshTokenName);
    return token && !token->isEmpty();
}

// The user information and API addresses are not required, since an upload uses neither.
bool VideoSiteClient::canUpload(const VideoSiteConfig& config)
{
    return allowed(config.authorizeUrl) && allowed(config.tokenUrl) && allowed(config.uploadUrl)
        && !config.clientId.isEmpty();
}

void VideoSiteClient::abandonSignIn()
{
    // Ends a sign-in that is waiting, but leaves cached and stored tokens alone; signOut() removes
    // those as well.
    ++tokens().signOuts;
}

quint64 VideoSiteClient::signOutCount() const
{
    return tokens().signOuts.load();
}

void VideoSiteClient::signOut()
{
    // The count must change before the lock is taken. A running sign-in holds the mutex; it sees
    // the new count, gives up and so releases it. In the other order this call would wait until
    // the sign-in ended by itself.
    abandonSignIn();
    TokenCache& cache = tokens();
    std::lock_guard lock(cache.mutex);
    cache.accessToken.clear();
    cache.expiresAtMs = 0;
    // Done under the lock, so no refresh or sign-in can be storing a token at the same moment.
    SecretStore::clear(kRefreshTokenName);
}

VideoSiteResult VideoSiteClient::signIn(const std::atomic<bool>* cancel)
{
    TokenCache& cache = tokens();
    std::lock_guard lock(cache.mutex);
    return signInLocked(cache, cancel);
}

// The caller holds cache.mutex. accessToken() comes here directly, because signIn() would lock the
// same non-recursive mutex again.
VideoSiteResult VideoSiteClient::signInLocked(TokenCache& cache, const std::atomic<bool>* cancel)
{
    if (!allowed(m_config.authorizeUrl) || !allowed(m_config.tokenUrl) || m_config.clientId.isEmpty())
        return failure(VideoSiteFailure::NotConfigured, QStringLiteral("the video site's sign-in is not configured"));
    // Must listen before the browser opens: its address goes into the query, and the answer may
    // come at once.
    LoopbackRedirect listener;
    if (!listener.isListening())
        return failure(VideoSiteFailure::SignInFailed, QStringLiteral("cannot listen on the loopback address"));
    listener.setPages(m_config.signedInPage, m_config.refusedPage);

    const QByteArray verifier = makeCodeVerifier();
    // Sent along and expected back in the redirect, which ties the answer to this attempt; the
    // filter passed to wait() turns down others.
    const QString state = QString::fromLatin1(base64Url(randomBytes(16)));
    QUrl authorize(m_config.authorizeUrl);
    // Starts from the configured address, so query items it already has are kept.
    QUrlQuery query(authorize);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_config.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), listener.redirectUri());
    if (!m_config.scope.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), m_config.scope);
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge(verifier)));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    // Asks for a refresh token as well; without one, refreshLocked() has nothing to work with once
    // the access token expires.
    query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
    authorize.setQuery(query);
    const QString address = authorize.toString(QUrl::FullyEncoded);
    // Only our own query items may carry '+' and the like unescaped.
    if (!m_config.openBrowser || !m_config.openBrowser(address))
        return failure(VideoSiteFailure::SignInFailed, QStringLiteral("the browser could not be opened"));

    // Any difference from this snapshot means a sign-out came in since. It is checked during the
    // wait and again after the token exchange.
    const quint64 signOuts = cache.signOuts.load();
    const auto signedOut = [&] { return cache.signOuts.load() != signOuts; };
    const auto answer = listener.wait(m_config.signInTimeoutMs, [&] { return (cancel && *cancel) || signedOut(); },
                                      [&](const QUrlQuery& q) {
                                          return q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
                                      });
    // Tested before the cancel flag, so a sign-out is reported as a failed sign-in and not as
    // Cancelled.
    if (!answer && signedOut())
        return failure(VideoSiteFailure::SignInFailed, QStringLiteral("signed out during the sign-in"));
    if (!answer)
        return failure(cancel && *cancel ? VideoSiteFailure::Cancelled : VideoSiteFailure::SignInFailed,
                       QStringLiteral("no answer from the sign-in page"));
    const QString code = answer->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A refusal arrives as an "error" item in place of the code. That text comes from outside, so
    // only its first 80 characters are passed on.
    if (code.isEmpty())
        return failure(VideoSiteFailure::SignInFailed,
                       QStringLiteral("sign-in refused: %1")
                           .arg(answer->queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(80)));

    // The redirect address must be the same as in the authorize request, and the verifier must
    // match the challenge sent there, or the endpoint turns the code down.
    const Response response = postTokenGrant(m_config, {
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), listener.redirectUri()},
        {QStringLiteral("client_id"), m_config.clientId},
        {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)},
    });
    if (!response.ok)
        return transportFailure(response, QStringLiteral("token exchange"));
    const QJsonObject reply = jsonObject(response.body);
    const QString access = reply.value(QStringLiteral("access_token")).toString();
    const QString refresh = reply.value(QStringLiteral("refresh_token")).toString();
    if (response.status != 200 || access.isEmpty())
        return failure(VideoSiteFailure::SignInFailed,
                       QStringLiteral("token exchange refused: HTTP %1").arg(response.status));
    // The exchange takes time, and a sign-out may have come during it. Storing the tokens now
    // would leave the user signed in after all.
    if (signedOut())
        return failure(VideoSiteFailure::SignInFailed, QStringLiteral("signed out during the sign-in"));
    // A reply without a refresh token leaves the stored one in place.
    if (!refresh.isEmpty() && !SecretStore::store(kRefreshTokenName, refresh)) {
        // Kept for this session only; the store already said so in the log.
    }
    cache.accessToken = access.toUtf8();
    cache.expiresAtMs = tokenExpiryMs(reply);
    return {};
}

// The caller holds cache.mutex. SignInFailed is returned where only a new sign-in helps, and
// accessToken() relies on that. Transport errors and other statuses keep the stored token, so that
// a later try can still succeed.
VideoSiteResult VideoSiteClient::refreshLocked(TokenCache& cache)
{
    const auto refresh = SecretStore::lookup(kRefreshTokenName);
    if (!refresh || refresh->isEmpty())
        return failure(VideoSiteFailure::SignInFailed, QStringLiteral("nobody is signed in"));
    if (!allowed(m_config.tokenUrl) || m_config.clientId.isEmpty())
        return failure(VideoSiteFailure::NotConfigured, QStringLiteral("the video site's sign-in is not configured"));
    const Response response = postTokenGrant(m_config, {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), *refresh},
        {QStringLiteral("client_id"), m_config.clientId},
    });
    if (!response.ok)
        return transportFailure(response, QStringLiteral("token refresh"));
    const QJsonObject reply = jsonObject(response.body);
    const QString access = reply.value(QStringLiteral("access_token")).toString();
    if (response.status == 400 || response.status == 401) {
        // The grant was revoked or has expired: only a new sign-in helps.
        SecretStore::clear(kRefreshTokenName);
        return failure(VideoSiteFailure::SignInFailed, QStringLiteral("the sign-in has expired"));
    }
    if (response.status != 200 || access.isEmpty())
        return failure(VideoSiteFailure::Refused, QStringLiteral("token refresh: HTTP %1").arg(response.status));
    const QString newRefresh = reply.value(QStringLiteral("refresh_token")).toString();
    // A site may replace the refresh token at each use, after which the old one can stop working.
    // An absent or unchanged token causes no write.
    if (!newRefresh.isEmpty() && newRefresh != *refresh)
        SecretStore::store(kRefreshTokenName, newRefresh);
    cache.accessToken = access.toUtf8();
    cache.expiresAtMs = tokenExpiryMs(reply);
    return {};
}

// Threads that arrive during a refresh or sign-in wait at the lock and then find the new token in
// the cache. *token is written only on success.
VideoSiteResult VideoSiteClient::accessToken(bool interactive, QByteArray* token, const std::atomic<bool>* cancel)
{
    TokenCache& cache = tokens();
    std::lock_guard lock(cache.mutex);
    if (!cache.accessToken.isEmpty() && QDateTime::currentMSecsSinceEpoch() < cache.expiresAtMs - kRefreshMarginMs) {
        *token = cache.accessToken;
        return {};
    }
    // Cleared first, so that a failed refresh leaves no stale token behind.
    cache.accessToken.clear();
    VideoSiteResult result = refreshLocked(cache);
    // The browser is opened only when the sign-in itself is missing or expired; a network failure
    // is returned as it is instead of bothering the user.
    if (result.code == VideoSiteFailure::SignInFailed && interactive)
        result = signInLocked(cache, cancel);
    if (result.ok())
        *token = cache.accessToken;
    return result;
}

// Clearing the token makes the next accessToken() refresh it, although its expiry time has not
// come yet.
void VideoSiteClient::dropAccessToken(const QByteArray& refused)
{
    TokenCache& cache = tokens();
    std::lock_guard lock(cache.mutex);
    // Another job may have refreshed it already.
    if (cache.accessToken == refused)
        cache.accessToken.clear();
}

VideoSiteResult VideoSiteClient::fetchAccount(QVariantMap* account)
{
    if (!allowed(m_config.userInfoUrl))
        return failure(VideoSiteFailure::NotConfigured, QStringLiteral("no user information address"));
    // The first 401 drops the token and goes round again; a second one ends in statusFailure().
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray token;
        // May open the browser. With no cancel flag given, the wait ends only by an answer, a
        // sign-out or the time limit.
        const VideoSiteResult signedIn = accessToken(true, &token, nullptr);
        if (!signedIn.ok())
            return signedIn;
        Request request;
        request.url = m_config.userInfoUrl;
        request.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
        const Response response = HttpClient::send(request);
        if (!response.ok)
            return transportFailure(response, QStringLiteral("account"));
        if (response.status == 401 && attempt == 0) {
            dropAccessToken(token);
            continue;
        }
        if (response.status != 200)
            return statusFailure(response, QStringLiteral("account"));
        const QJsonObject reply = jsonObject(response.body);
        account->insert(QStringLiteral("email"), reply.value(QStringLiteral("email")).toString());
        account->insert(QStringLiteral("name"), reply.value(QStringLiteral("name")).toString());
        account->insert(QStringLiteral("picture"), reply.value(QStringLiteral("picture")).toString());
        return {};
    }
    return failure(VideoSiteFailure::SignInFailed, QStringLiteral("account: the token was refused"));
}

// Adds to *categories without clearing it first.
VideoSiteResult VideoSiteClient::fetchCategories(const QString& languageCode, QVariantList* categories)
{
    if (!allowed(m_config.apiUrl))
        return failure(VideoSiteFailure::NotConfigured, QStringLiteral("no API address"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray token;
        // Not interactive: without a usable sign-in this fails rather than opening a browser.
        const VideoSiteResult signedIn = accessToken(false, &token, nullptr);
        if (!signedIn.ok())
            return signedIn;
        QUrl url(m_config.apiUrl + QStringLiteral("/videoCategories"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("part"), QStringLiteral("snippet"));
        query.addQueryItem(QStringLiteral("hl"), languageCode);
        query.addQueryItem(QStringLiteral("regionCode"), m_config.regionCode);
        url.setQuery(query);
        Request request;
        request.url = url.toString(QUrl::FullyEncoded);
        request.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
        const Response response = HttpClient::send(request);
        if (!response.ok)
            return transportFailure(response, QStringLiteral("categories"));
        if (response.status == 401 && attempt == 0) {
            dropAccessToken(token);
            continue;
        }
        if (response.status != 200)
            return statusFailure(response, QStringLiteral("categories"));
        const QJsonArray items = jsonObject(response.body).value(QStringLiteral("items")).toArray();
        for (const QJsonValue& item : items) {
            const QJsonObject entry = item.toObject();
            const QJsonObject snippet = entry.value(QStringLiteral("snippet")).toObject();
            bool ok = false;
            const int id = entry.value(QStringLiteral("id")).toString().toInt(&ok);
            const QString title = snippet.value(QStringLiteral("title")).toString();
            // The id arrives as text and must be a whole number. An entry that does not say
            // whether it is assignable is taken as assignable.
            if (!ok || title.isEmpty() || !snippet.value(QStringLiteral("assignable")).toBool(true))
                continue; // only categories a video can be filed under
            categories->append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}});
        }
        return {};
    }
    return failure(VideoSiteFailure::SignInFailed, QStringLiteral("categories: the token was refused"));
}

// Blocks the calling thread until the end, waits between retries included. A false from progress
// cancels the upload; *videoId is set only on success.
VideoSiteResult VideoSiteClient::upload(const VideoSiteUploadMeta& meta, const std::function<bool(double)>& progress,
                                        QString* videoId)
{
    if (!allowed(m_config.uploadUrl))
        return failure(VideoSiteFailure::NotConfigured, QStringLiteral("no upload address"));
    const QFileInfo file(meta.fileName);
    if (!file.isFile() || !file.isReadable())
        return failure(VideoSiteFailure::FileUnreadable, QStringLiteral("the file cannot be read"));
    // Measured once and repeated in every Content-Range, so the file must not change while the
    // upload runs.
    const qint64 total = file.size();
    const QByteArray totalText = QByteArray::number(total);

    QJsonObject snippet{{QStringLiteral("title"), meta.title}, {QStringLiteral("description"), meta.description}};
    // Zero or less means no category was chosen, and the field is left out.
    if (meta.categoryId > 0)
        snippet.insert(QStringLiteral("categoryId"), QString::number(meta.categoryId));
    const QJsonObject details{
        {QStringLiteral("snippet"), snippet},
        {QStringLiteral("status"),
         QJsonObject{{QStringLiteral("privacyStatus"), meta.isPublic ? QStringLiteral("public") : QStringLiteral("private")}}},
    };
    QUrl start(m_config.uploadUrl + QStringLiteral("/videos"));
    QUrlQuery startQuery;
    startQuery.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("resumable"));
    startQuery.addQueryItem(QStringLiteral("part"), QStringLiteral("snippet,status"));
    start.setQuery(startQuery);

    std::atomic<bool> cancelled{false};
    auto report = [&](qint64 sent) {
        // Once progress has returned false, the flag stays set for the rest of the upload. An
        // empty file reports 0.0 instead of dividing by zero.
        if (progress && !progress(total > 0 ? double(sent) / double(total) : 0.0))
            cancelled = true;
        return !cancelled;
    };
    HttpClient::Options shortCalls;
    shortCalls.timeoutMs = 30000;

    // 1. The session.
    QString session;
    int retries = 0;
    // Two separate allowances: one token renewal, taken without waiting, and kMaxRetries further
    // tries with growing waits.
    for (bool refreshed = false;;) {
        QByteArray token;
        const VideoSiteResult signedIn = accessToken(true, &token, &cancelled);
        if (!signedIn.ok())
            return signedIn;
        Request request;
        request.method = "POST";
        request.url = start.toString(QUrl::FullyEncoded);
        request.headers = {{"Authorization", "Bearer " + token},
                           {"Content-Type", "application/json; charset=UTF-8"},
                           {"X-Upload-Content-Length", totalText},
                           {"X-Upload-Content-Type", contentType(meta.fileName)}};
        request.body = QJsonDocument(details).toJson(QJsonDocument::Compact);
        const Response response = HttpClient::send(request, shortCalls);
        if (response.ok && response.status == 200) {
            session = QString::fromUtf8(response.header("location"));
            break;
        }
        if (response.ok && response.status == 401 && !refreshed) {
            refreshed = true;
            dropAccessToken(token);
            continue;
        }
        // A site that cannot be reached at all ends the upload here, as nothing has been sent yet.
        // A connection that broke or a 5xx answer is tried again.
        const bool retry = !response.ok ? !response.connectFailed : response.status >= 500;
        if (!retry || ++retries > kMaxRetries)
            return response.ok ? statusFailure(response, QStringLiteral("upload session"))
                               : transportFailure(response, QStringLiteral("upload session"));
        // The wait doubles each time: with a delay of 1000 ms it is 1000, 2000, then 4000. retries
        // is at least 1 here, so the shift is never negative.
        QThread::msleep(ulong(m_config.retryDelayMs) << (retries - 1));
    }
    // Also catches a reply without a location header, which leaves the session empty.
    if (!allowed(session))
        return failure(VideoSiteFailure::Refused, QStringLiteral("the site gave no usable upload session"));
    // The session address carries its own authority; the token goes only to
    // the site it was issued for.
    const bool sendToken = HttpClient::isSameOrigin(session, m_config.uploadUrl);

    // 2. The chunks.
    qint64 offset = 0;
    // The chunks get a fresh allowance, whatever opening the session used up.
    retries = 0;
    int answersWithoutProgress = 0;
    bool queryFirst = false;
    bool refreshed = false;
    HttpClient::Options chunkCalls;
    // A large chunk on a slow line can rightly take long, so it is limited by 60 s of standstill
    // and not by the 30 s of the short calls.
    chunkCalls.timeoutMs = 0;
    chunkCalls.stallTimeoutMs = 60000;
    while (true) {
        if (cancelled)
            return failure(VideoSiteFailure::Cancelled, QStringLiteral("cancelled"));
        QByteArray token;
        if (sendToken) {
            // Asked for before each request, because a long upload can outlast its token.
            const VideoSiteResult signedIn = accessToken(true, &token, &cancelled);
            if (!signedIn.ok())
                return signedIn;
        }
        Request request;
        request.method = "PUT";
        request.url = session;
        if (sendToken)
            request.headers.append({"Authorization", "Bearer " + token});
        // The last chunk is whatever remains: 2,500,000 bytes in chunks of 1,048,576 go as two
        // full ones and one of 402,848. For an empty file, or once all bytes have arrived, this is
        // 0 and the session is asked for its state instead.
        const qint64 length = std::min(m_config.chunkBytes, total - offset);
        if (queryFirst || length <= 0) {
            // How much of the file the session holds.
            request.headers.append({"Content-Range", "bytes */" + totalText});
        } else {
            request.headers.append({"Content-Type", contentType(meta.fileName)});
            // Both ends are inclusive: offset 1048576 with length 1048576 gives 1048576-2097151.
            request.headers.append({"Content-Range", "bytes " + QByteArray::number(offset) + '-'
                                                         + QByteArray::number(offset + length - 1) + '/' + totalText});
            request.bodyFile = meta.fileName;
            request.bodyOffset = offset;
            request.bodyLength = length;
            // The request counts from the start of its chunk; adding base turns that into a
            // position in the whole file.
            const qint64 base = offset;
            request.progress = [&, base](qint64 sent) { return report(base + sent); };
        }
        const Response response = HttpClient::send(request, queryFirst ? shortCalls : chunkCalls);
        if (response.ok && (response.status == 200 || response.status == 201)) {
            const QString id = jsonObject(response.body).value(QStringLiteral("id")).toString();
            if (id.isEmpty())
                return failure(VideoSiteFailure::Refused, QStringLiteral("the site did not name the new video"));
            // The answer is ignored, since the video already exists and a cancel comes too late.
            report(total);
            *videoId = id;
            return {};
        }
        if (response.ok && response.status == 308) {
            // The site's count replaces our own. If it kept only half a chunk, the next one starts
            // at that half; it may even go back. The clamp keeps a claim beyond the file's end
            // from giving a negative length.
            const qint64 arrived = std::clamp<qint64>(nextOffset(response), 0, total);
            // A session that keeps answering without taking more of the
            // file is given up, after the same waits as a failure.
            answersWithoutProgress = arrived > offset ? 0 : answersWithoutProgress + 1;
            offset = arrived;
            queryFirst = false;
            // Any 308 shows that the session is alive, so later failures get the full number of
            // tries and a new token renewal.
            retries = 0;
            refreshed = false;
            report(offset);
            if (answersWithoutProgress > kMaxRetries)
                return failure(VideoSiteFailure::NoProgress,
                               QStringLiteral("upload: the site took nothing more after %1 of %2 bytes").arg(offset).arg(total));
            // The first answer without progress is followed up at once. From the second on, the
            // waits are 1, 2, 4, 8 and at most 16 times the delay, as far as kMaxRetries lets it
            // get.
            if (answersWithoutProgress > 1)
                QThread::msleep(ulong(m_config.retryDelayMs) << std::min(answersWithoutProgress - 2, 4));
            continue;
        }
        // Must come before the retry test, which would take a cancelled request for a broken
        // connection and send it again.
        if (response.cancelled || cancelled)
            return failure(VideoSiteFailure::Cancelled, QStringLiteral("cancelled"));
        if (response.ok && response.status == 401 && sendToken && !refreshed) {
            refreshed = true;
            dropAccessToken(token);
            // The refused request may have left the session in a state not known here, so ask
            // before sending data again.
            queryFirst = true;
            continue;
        }
        // Unlike when opening the session, a failed connect is tried again too, because the bytes
        // already held by the session are worth keeping.
        const bool retry = !response.ok || response.status >= 500;
        if (!retry)
            return statusFailure(response, QStringLiteral("upload"));
        if (++retries > kMaxRetries)
            return response.ok ? statusFailure(response, QStringLiteral("upload"))
                               : transportFailure(response, QStringLiteral("upload"));
        QThread::msleep(ulong(m_config.retryDelayMs) << (retries - 1));
        // After a broken request nobody here knows how much of the chunk arrived. The status query
        // returns a 308 with the true offset, and sending goes on from there.
        queryFirst = true;
    }
}

} // namespace platform
