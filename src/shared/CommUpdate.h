#pragma once
// The update check. The feed address is the setting "CommUpdateFeedURL" of
// the program's domain; with no address the check answers "no update"
// quietly. The feed is fetched over https (plain http only from a loopback
// host, for local tests) and is a small JSON document of our own:
//     {"version": "1.2.0", "page": "https://…/download"}
// Nothing downloaded is ever run: a newer version only yields its page
// address, which the caller may offer to open.
//
// Thread-safe. The fetch runs on a background queue; handlers run on the
// main queue.

#include <QByteArray>
#include <QString>
#include <functional>

struct CommUpdateResult {
    enum class Status { NoUpdate, UpdateAvailable, Failed };
    Status status = Status::NoUpdate;
    QString latestVersion; // from the feed, when it could be read
    QString pageUrl;       // with UpdateAvailable
    QString error;         // with Failed
};

class CommUpdate {
public:
    CommUpdate() = delete;

    using Handler = std::function<void(const CommUpdateResult&)>;

    static const QString kFeedUrlKey; // "CommUpdateFeedURL"

    // At launch: the handler is called only when an update is available;
    // failures go to the log.
    static void checkSilent(Handler onUpdateAvailable = {});
    // From the help menu: the handler is called with every outcome.
    static void check(Handler onResult);

    // The blocking check against a feed address (empty: no update).
    static CommUpdateResult checkFeed(const QString& feedUrl, const QString& currentVersion);
    // Reads a feed document.
    static CommUpdateResult parseFeed(const QByteArray& document, const QString& currentVersion);
    // <0, 0, >0 as a is older, the same, newer than b; dotted whole numbers,
    // missing parts count as 0. False in *valid when either is no version.
    static int compareVersions(const QString& a, const QString& b, bool* valid = nullptr);
};
