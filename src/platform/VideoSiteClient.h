#pragma once
// Our client of a video-sharing site's public web API:
//   - sign-in with OAuth 2.0 for native applications: authorization code
//     with PKCE (S256) and a random state, the browser opened on the sign-in
//     page, the answer taken on a one-shot loopback listener; the refresh
//     token is kept in the Secret Service, the access token in memory only,
//     refreshed when it expires or is refused (one refresh at a time);
//   - the signed-in account (user information) and the list of video
//     categories;
//   - the resumable upload: a session is opened with the video's details,
//     the file goes up in chunks (multiples of 256 KiB) with Content-Range,
//     and after a dropped chunk or a server error the client asks the
//     session how much arrived and goes on from there; a session that
//     answers kMaxRetries times in a row without taking more ends it.
// Token requests follow no redirect: a grant's body (a code, a refresh
// token, the client secret) goes to the token address and nowhere else.
// Every address and the client identifier come from the configuration;
// nothing of a real service is built in. Tokens never reach a log.
//
// Threading: every call blocks (network, the browser, the user); call them
// off the main thread. Calls from several threads are safe; they share one
// token cache per token address and client.

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>

namespace platform {

namespace VideoSiteFailure {
constexpr qint64 Refused = -1;        // the site refused the request (rights, quota, a bad request)
constexpr qint64 SignInFailed = -2;   // sign-in refused, cancelled, timed out, or the token revoked
constexpr qint64 CannotConnect = -3;
constexpr qint64 ConnectionLost = -4; // and retries ran out
constexpr qint64 FileFormat = -5;     // the site does not take the file
constexpr qint64 NotConfigured = -6;  // an address or the client identifier is missing
constexpr qint64 FileUnreadable = -7;
constexpr qint64 Cancelled = -8;
constexpr qint64 NoProgress = -12;    // the site kept answering without taking more of the file
} // namespace VideoSiteFailure

struct VideoSiteConfig {
    QString authorizeUrl;  // the sign-in page
    QString tokenUrl;      // code and refresh-token exchange
    QString userInfoUrl;   // {"email", "name", "picture"}
    QString apiUrl;        // <api>/videoCategories
    QString uploadUrl;     // <upload>/videos?uploadType=resumable
    QString clientId;
    QString clientSecret;  // only for sites that want one from installed programs
    QString scope;
    QString regionCode = QStringLiteral("US");
    QByteArray signedInPage;  // shown in the browser after the sign-in
    QByteArray refusedPage;   // shown for an answer that is not ours
    qint64 chunkBytes = 8 * 1024 * 1024;
    int signInTimeoutMs = 5 * 60 * 1000;
    int retryDelayMs = 1000; // first back-off; doubles up to kMaxRetries
    // Opens the sign-in page in the user's browser; false when it could not.
    std::function<bool(const QString& url)> openBrowser;
};

struct VideoSiteUploadMeta {
    QString title;
    QString description;
    bool isPublic = false;
    qint32 categoryId = 0; // 0: the site's default
    QString fileName;      // full path
};

struct VideoSiteResult {
    qint64 code = 0;  // 0 or a VideoSiteFailure code
    QString reason;   // for the log; no token or password in it
    bool ok() const { return code == 0; }
};

class VideoSiteClient {
public:
    explicit VideoSiteClient(VideoSiteConfig config);

    static constexpr qint64 kChunkUnit = 256 * 1024;
    static constexpr int kMaxRetries = 5;
    // The Secret Service item that holds the refresh token.
    static const QString kRefreshTokenName; // "videoSite.refreshToken"

    // True when the configuration names what a sign-in and an upload need
    // (the sign-in, token and upload addresses and the client identifier);
    // without it upload() fails with NotConfigured. No network.
    static bool canUpload(const VideoSiteConfig& config);

    // True when a refresh token is kept.
    bool isSignedIn() const;
    // Runs the browser sign-in now (also done by the calls below when needed).
    VideoSiteResult signIn(const std::atomic<bool>* cancel = nullptr);
    // Ends a browser sign-in that waits for its answer (SignInFailed) within
    // a fraction of a second, and counts a sign-out. Does not block.
    void abandonSignIn();
    // Sign-outs so far for this site and client (abandonSignIn, signOut).
    quint64 signOutCount() const;
    // Ends a sign-in in progress, then forgets the tokens (the kept refresh
    // token too).
    void signOut();

    // {"email", "name", "picture"} of the signed-in account; signs in first
    // when nobody is.
    VideoSiteResult fetchAccount(QVariantMap* account);
    // The categories videos can be filed under, in the site's order:
    // {"id": int, "title": text}, titles in that language. Never signs in:
    // without a sign-in the answer is SignInFailed.
    VideoSiteResult fetchCategories(const QString& languageCode, QVariantList* categories);
    // Uploads the file; `progress` gets the fraction sent and may return
    // false to cancel. The site's identifier of the new video in *videoId.
    VideoSiteResult upload(const VideoSiteUploadMeta& meta, const std::function<bool(double)>& progress,
                           QString* videoId);

    // PKCE helpers, public for tests: a random verifier of 43 characters and
    // its S256 challenge (base64url without padding).
    static QByteArray makeCodeVerifier();
    static QByteArray codeChallenge(const QByteArray& verifier);

private:
    struct TokenCache;
    TokenCache& tokens() const;
    // A valid access token; refreshes, or signs in when `interactive`.
    VideoSiteResult accessToken(bool interactive, QByteArray* token, const std::atomic<bool>* cancel);
    void dropAccessToken(const QByteArray& refused);
    VideoSiteResult refreshLocked(TokenCache& cache);
    VideoSiteResult signInLocked(TokenCache& cache, const std::atomic<bool>* cancel);

    VideoSiteConfig m_config;
};

} // namespace platform
