#pragma once
// The update check of the common framework. The maker's update service
// publishes one update description per product, an XML document at
// "/update/<report name>.xml" (the report name in lower case, blanks as "-"):
//     <Update>
//       <AppID>2911</AppID>                     product number of the newest version
//       <AppVersion>1.1.0</AppVersion>
//       <AppUpdateAddress>https://…/</AppUpdateAddress>
//       <AppUpdateFiles>reelwright-1.1.0.tar.xz</AppUpdateFiles>
//       <AppChangeLogs>Faster start[CRLF]Fixes</AppChangeLogs>
//       <AppUpdateSize>14 MB</AppUpdateSize>
//       <AppFailedUpdateDownloadURL></AppFailedUpdateDownloadURL>
//     </Update>
// The service's address is the setting "CommUpdateServiceURL" of the
// program's domain; with no address the check answers "no update" quietly.
// The feed is fetched over https with the certificate verified (plain http
// only from a loopback host, for local tests), bounded in time and size.
//
// Nothing downloaded is ever run: a newer version only yields its download
// address, which the new-version window opens in the browser when it is an
// http(s) address.
//
// Thread-safe. The fetch runs on a background queue; handlers run on the
// main queue.

#include <QByteArray>
#include <QString>
#include <functional>

struct CommUpdateResult {
    enum class Status {
        NoUpdate,        // an answer: no newer version (or none readable in it)
        UpdateAvailable, // an answer with a newer product number
        Failed,          // no usable answer: unreachable, refused, empty; asked again later
    };
    Status status = Status::NoUpdate;
    qint64 appID = 0;    // the feed's product number, once read
    QString version;     // the feed's version text
    QString changeLog;   // "[CRLF]" turned into line breaks
    QString downloadURL; // where the new version is offered, as the feed gives it
    QString updateSize;
    QString error; // why, with Failed and with a feed that holds no readable product number
};

class CommUpdate {
public:
    CommUpdate() = delete;

    using Handler = std::function<void(const CommUpdateResult&)>;

    static const QString kServiceUrlKey; // "CommUpdateServiceURL"

    // "/update/reelwright.xml": the feed's path on the update service.
    static QString feedPath();
    // The feed's address under the stored service address; empty without one.
    static QString feedUrl();

    // At launch (Updates::startCheckUpdates): the handler is called only
    // when a newer version is found that the user did not choose to skip;
    // failures go to the log.
    static void checkSilent(Handler onUpdateAvailable = {});
    // From the help menu: a fresh check whose handler hears every outcome.
    static void check(Handler onResult);

    // Gives up every running and later fetch of the feed (within about a
    // second), so that a feed that never answers cannot hold the program's
    // end; the checks then answer Failed.
    static void cancelChecks();

    // The blocking check of a feed address (empty: no update) against the
    // program's product number.
    static CommUpdateResult checkFeed(const QString& feedUrl, qint64 ownAppID);
    // Reads an update description.
    static CommUpdateResult parseFeed(const QByteArray& document, qint64 ownAppID);
};
