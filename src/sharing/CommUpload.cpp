/*
 * Runs each video upload on its own thread and keeps the account details and category lists that
 * come with it. The calling thread claims the file and copies the settings; the worker then asks
 * for the secrets, signs in if needed, refreshes account and categories, transfers the file and
 * releases the claim. Reports go back through the main queue, where the finished thread is joined
 * as well. Jobs, browser opener and categories are shared between threads, each under its own
 * mutex, while cancelling works through an atomic flag that the worker looks at between steps and
 * during the transfer.
 */
#include "sharing/CommUpload.h"

#include "sharing/SecretsQueue.h"
#include "sharing/UploadingFiles.h"
#include "sharing/VideoSiteSettings.h"

#include "platform/DispatchQueue.h"
#include "platform/HttpClient.h"
#include "platform/VideoSiteClient.h"
#include "shared/AppSettings.h"
#include "shared/CommLang.h"
#include "shared/CommLog.h"
#include "shared/UploadErrorTexts.h"
#include "shared/UserDefaultHelpers.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using platform::VideoSiteClient;
namespace Failure = platform::VideoSiteFailure;

// The stored email also tells whether an account is known: while it is empty, the account query
// returns nothing and the next upload fetches the account again.
const QString kAccountEmailKey = QStringLiteral("videoSite.accountEmail");
const QString kAccountNameKey = QStringLiteral("videoSite.accountName");
const QString kAccountPictureKey = QStringLiteral("videoSite.accountPictureURL");
constexpr int kCategoryWaitMs = 3000;
constexpr qint64 kProgressIntervalMs = 100;

// Shared by the job table, the worker and the blocks it queues, so it lives until the last of them
// lets go. Its thread must be joined or detached before that, as destroying a joinable std::thread
// ends the program.
struct Job {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false}; // the thread touches nothing more
    std::thread thread;
};

std::mutex g_jobsMutex; // guards g_jobs and g_nextJob
std::map<quint64, std::shared_ptr<Job>> g_jobs;
quint64 g_nextJob = 0;

// Held by the one upload that signs in; the others wait for its answer
// instead of opening the browser once each.
std::mutex g_signInMutex;

std::mutex g_openerMutex; // guards g_opener
std::function<bool(const QString&)> g_opener;

std::mutex g_categoriesMutex; // guards g_categories
QHash<QString, QVariantList> g_categories; // language code -> the client's {"id", "title"} list

// The opener is copied under the lock, so replacing it later does not affect a configuration
// already handed out. The client secret is not added here but on the secrets queue, because that
// may have to wait for the keyring.
platform::VideoSiteConfig currentConfig()
{
    platform::VideoSiteConfig config = VideoSiteSettings::config();
    std::lock_guard lock(g_openerMutex);
    if (g_opener)
        config.openBrowser = g_opener;
    return config;
}

QString currentLanguageCode()
{
    return CommLang::GetLangCode(AppSettings::ClientLanguage());
}

void storeCategories(const QString& language, const QVariantList& categories)
{
    std::lock_guard lock(g_categoriesMutex);
    g_categories.insert(language, categories);
}

// The account as the settings sheet shows it; nothing secret in it.
void rememberAccount(VideoSiteClient& client)
{
    QVariantMap account;
    const auto result = client.fetchAccount(&account);
    // A failure is only logged: the upload goes on, and the empty email makes a later upload try
    // again.
    if (!result.ok()) {
        CommLog::W(QStringLiteral("video site account: %1").arg(result.reason));
        return;
    }
    ZTUserDefaultSetValue_Object(account.value(QStringLiteral("email")).toString(), kAccountEmailKey);
    ZTUserDefaultSetValue_Object(account.value(QStringLiteral("name")).toString(), kAccountNameKey);
    ZTUserDefaultSetValue_Object(account.value(QStringLiteral("picture")).toString(), kAccountPictureKey);
}

void prefetchCategories(VideoSiteClient& client, const QString& language)
{
    QVariantList categories;
    // A failed fetch leaves the list stored earlier in place and does not stop the upload.
    if (client.fetchCategories(language, &categories).ok())
        storeCategories(language, categories);
}

platform::Error errorFor(const platform::VideoSiteResult& result)
{
    // A code without a text of its own gets the text for a refusal, but the error keeps the real
    // code and reason.
    QString text = UploadErrorTexts::failureText(result.code);
    if (text.isEmpty())
        text = UploadErrorTexts::failureText(Failure::Refused);
    return platform::Error::make(QStringLiteral("VideoSiteErrorDomain"), result.code, text, result.reason);
}

} // namespace

bool CommUpload::uploadVideoToYouTubeWithVideoMeta(const UploadVideoMeta& meta, ProgressBlock progress,
                                                   CompletedBlock completed, FailedBlock failed,
                                                   FailedBlock oauthFailed)
{
    const QString path = meta.metaFileName();
    // From here on the file is claimed, and the worker gives it back on success, failure and
    // cancel alike.
    if (!UploadingFiles::claim(path)) {
        CommLog::W(QStringLiteral("video upload refused: %1 is being uploaded already").arg(path));
        return false;
    }
    platform::VideoSiteUploadMeta upload;
    upload.title = meta.metaTitle();
    upload.description = meta.metaDescription();
    upload.isPublic = meta.metaIsPublic();
    upload.categoryId = meta.metaYouTubeCategoryID();
    upload.fileName = path;
    const platform::VideoSiteConfig config = currentConfig();
    const QString language = currentLanguageCode();
    // A sign-out from now on ends this upload's wait for a sign-in.
    const quint64 signOuts = VideoSiteClient(config).signOutCount();

    auto job = std::make_shared<Job>();
    // Held until the function returns, so whoever finds the job in the table also finds its thread
    // assigned.
    std::lock_guard lock(g_jobsMutex);
    const quint64 id = ++g_nextJob;
    g_jobs.emplace(id, job);
    CommLog::I(QStringLiteral("video upload of %1").arg(path));
    // Captures by value, so the worker depends on neither the caller's meta nor this object.
    job->thread = std::thread([=] {
        // Blocks run on the main queue, and not at all once the job is cancelled.
        auto onMain = [job](std::function<void()> block) {
            // The flag is read when the block runs, not when it is queued, so a cancel also
            // silences reports already waiting in the main queue.
            platform::MainQueue::async([job, block = std::move(block)] {
                if (!job->cancelled)
                    block();
            });
        };
        // The keyring is asked on its own queue: after a sign-out asked for
        // before this upload. A cancel (a quit) does not wait for its answer.
        using Secrets = std::pair<platform::VideoSiteConfig, bool>;
        const auto secrets = SecretsQueue::askAndWait<Secrets>(
            [config] {
                platform::VideoSiteConfig withSecret = config;
                VideoSiteSettings::addClientSecret(withSecret);
                const bool signedIn = VideoSiteClient(withSecret).isSignedIn();
                return Secrets{withSecret, signedIn};
            },
            job->cancelled);
        VideoSiteClient client(secrets ? secrets->first : config);
        const bool signedIn = secrets && secrets->second;
        // Stays as made when somebody is signed in already, and the steps below take that as
        // success.
        platform::VideoSiteResult result;
        if (!secrets)
            result = {Failure::Cancelled, QStringLiteral("cancelled while the keyring was asked")};
        else if (!signedIn) {
            // What was learned before the wait may be outdated, so it is all checked again under
            // the lock. If two uploads start signed out, the first signs in and the second then
            // finds the tokens and opens no browser. A changed sign-out count ends the waiting one
            // instead, so that signing out does not bring up another sign-in. The lock is gone
            // before the transfer, so transfers can overlap.
            std::lock_guard signingIn(g_signInMutex);
            if (job->cancelled)
                result = {Failure::Cancelled, QStringLiteral("cancelled before the sign-in")};
            else if (client.signOutCount() != signOuts)
                result = {Failure::SignInFailed, QStringLiteral("signed out while waiting for the sign-in")};
            else if (!client.isSignedIn())
                result = client.signIn(&job->cancelled);
        }
        if (result.ok() && ZTUserDefaultGetNSStringValue(kAccountEmailKey).isEmpty())
            rememberAccount(client);
        if (result.ok())
            prefetchCategories(client, language);

        QString videoId;
        if (result.ok()) {
            qint64 lastReport = 0;
            result = client.upload(upload, [&](double fraction) {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                // The zero start lets the first report through, and the end is reported whatever
                // the interval. Reports at 0, 40 and 120 ms pass the first and the third.
                if (progress && (now - lastReport >= kProgressIntervalMs || fraction >= 1.0)) {
                    lastReport = now;
                    onMain([progress, fraction] { progress(fraction); });
                }
                return !job->cancelled.load();
            }, &videoId);
        }

        // Released before anything is reported, so that a completion or failure block can start
        // the same file again without being refused.
        UploadingFiles::release(path);
        if (result.ok()) {
            CommLog::I(QStringLiteral("video upload of %1 done: %2").arg(path, videoId));
            const QString address = videoAddress(videoId);
            onMain([completed, videoId, address] {
                if (completed)
                    completed(QVariant(videoId), address);
            });
        } else if (result.code != Failure::Cancelled) {
            CommLog::E(QStringLiteral("video upload of %1 failed (%2): %3").arg(path).arg(result.code).arg(result.reason));
            const platform::Error error = errorFor(result);
            // Only a failed sign-in goes to the sign-in block. The lambda below copies the
            // function, not the reference, so it outlives this thread.
            const FailedBlock& block = result.code == Failure::SignInFailed ? oauthFailed : failed;
            onMain([block, error] {
                if (block)
                    block(QVariant(error.code), error);
            });
        }
        // The thread is joined on the main queue, after it has let go of everything.
        job->ended = true;
        // Queued directly rather than through onMain, since a cancelled job has to be joined and
        // removed too. A thread cannot join itself, hence the main queue.
        platform::MainQueue::async([id] {
            std::shared_ptr<Job> finished;
            {
                std::lock_guard lock(g_jobsMutex);
                // The entry is gone when endAll has taken the table; the thread was joined or
                // detached there.
                const auto it = g_jobs.find(id);
                if (it == g_jobs.end())
                    return;
                // Keeps the job alive past the erase, so that the join happens outside the lock.
                finished = it->second;
                g_jobs.erase(it);
            }
            if (finished->thread.joinable())
                finished->thread.join();
        });
    });
    return true;
}

QVariantMap CommUpload::getYouTubeAccountInfo()
{
    const QString email = ZTUserDefaultGetNSStringValue(kAccountEmailKey);
    if (email.isEmpty())
        return {};
    QVariantMap account{{QStringLiteral("email"), email},
                        {QStringLiteral("name"), ZTUserDefaultGetNSStringValue(kAccountNameKey)}};
    const QString picture = ZTUserDefaultGetNSStringValue(kAccountPictureKey);
    if (!picture.isEmpty()) {
        account.insert(QStringLiteral("picture_url"), picture);
        // Only a flag that a picture exists; the image itself is not in the map.
        account.insert(QStringLiteral("picture_data"), true);
    }
    return account;
}

void CommUpload::cleanYouTubeAccountInfo()
{
    // Returns at once: a sign-in that waits in the browser ends now, and the
    // tokens are forgotten on the keyring's queue, before any later upload
    // asks whether anybody is signed in.
    const platform::VideoSiteConfig config = VideoSiteSettings::config();
    // Done here and not on the queue, where it would come after whatever is already waiting there.
    VideoSiteClient(config).abandonSignIn();
    SecretsQueue::run([config] { VideoSiteClient(config).signOut(); });
    for (const QString& key : {kAccountEmailKey, kAccountNameKey, kAccountPictureKey})
        ZTUserDefaultSetValue_Object(QVariant(), key);
    // Otherwise the stored lists would still be handed out after the sign-out, when the answer has
    // to be empty.
    std::lock_guard lock(g_categoriesMutex);
    g_categories.clear();
}

QVariantList CommUpload::getYouTubeCategoryListWithLangCode(const QString& langCode)
{
    QVariantList categories;
    bool known = false;
    {
        std::lock_guard lock(g_categoriesMutex);
        const auto it = g_categories.constFind(langCode);
        if (it != g_categories.constEnd()) {
            categories = *it;
            // Kept apart from the list itself, so that a stored empty list counts as an answer and
            // is not fetched again.
            known = true;
        }
    }
    if (!known) {
        // Fetched off the main thread, the keyring asked there too; a slow
        // site or keyring is not waited for long, and the site's answer is
        // kept for the next question.
        auto answer = std::make_shared<std::promise<QVariantList>>();
        std::future<QVariantList> future = answer->get_future();
        // The task shares ownership of the promise because the caller may have given up and
        // returned by the time it is set.
        platform::GlobalQueue::async([config = currentConfig(), langCode, answer]() mutable {
            bool signedIn = false;
            // Only the keyring part runs on the secrets queue; the request to the site comes after
            // it, so a slow site does not hold up others who need the keyring. The references stay
            // valid because sync waits.
            SecretsQueue::queue().sync([&] {
                VideoSiteSettings::addClientSecret(config);
                signedIn = VideoSiteClient(config).isSignedIn();
            });
            VideoSiteClient client(config);
            QVariantList fetched;
            // Stored even when the caller has stopped waiting, so a later question gets it at
            // once. A failure is not stored and is therefore asked again.
            if (signedIn && client.fetchCategories(langCode, &fetched).ok())
                storeCategories(langCode, fetched);
            answer->set_value(fetched);
        });
        if (future.wait_for(std::chrono::milliseconds(kCategoryWaitMs)) != std::future_status::ready)
            return {};
        categories = future.get();
    }
    const qint32 people = VideoSiteSettings::defaultCategoryId();
    QVariantList entries;
    for (const QVariant& category : std::as_const(categories)) {
        const QVariantMap row = category.toMap();
        // With a default category of 7, a row with id "7" and title "A" becomes id 7 with "People"
        // holding "A"; with another default the title is under "name".
        const int id = row.value(QStringLiteral("id")).toInt();
        entries.append(QVariantMap{{QStringLiteral("id"), id},
                                   {id == people ? QStringLiteral("People") : QStringLiteral("name"),
                                    row.value(QStringLiteral("title"))}});
    }
    return entries;
}

QString CommUpload::videoAddress(const QString& videoId)
{
    const QString base = VideoSiteSettings::watchUrl();
    if (base.isEmpty() || videoId.isEmpty())
        return QString();
    // Encoding keeps characters of the identifier from changing the address: "a b&c" becomes
    // "a%20b%26c". An address the HTTP client does not allow is given back as empty.
    const QString address = base + QString::fromLatin1(QUrl::toPercentEncoding(videoId));
    return platform::HttpClient::isAllowedUrl(address) ? address : QString();
}

void CommUpload::cancelAll()
{
    // Only sets the flags. The entries stay until each thread's last block on the main queue
    // removes them.
    std::lock_guard lock(g_jobsMutex);
    for (auto& [id, job] : g_jobs)
        job->cancelled = true;
}

int CommUpload::runningUploads()
{
    std::lock_guard lock(g_jobsMutex);
    int running = 0;
    // An ended job can still be in the table, waiting for its join, and is not counted.
    for (const auto& [id, job] : g_jobs)
        running += job->ended ? 0 : 1;
    return running;
}

void CommUpload::endAll()
{
    std::map<quint64, std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(g_jobsMutex);
        // Emptied in one step, so the joins run without the lock and a finishing block still in
        // the main queue finds no entry and does nothing.
        jobs.swap(g_jobs);
    }
    for (auto& [id, job] : jobs) {
        job->cancelled = true;
        if (!job->thread.joinable())
            continue;
        // One still at work (a network call past its cancel) is left to end
        // by itself; it holds all it uses.
        if (job->ended)
            job->thread.join();
        else
            job->thread.detach();
    }
}

void CommUpload::setBrowserOpener(std::function<bool(const QString&)> opener)
{
    // Takes effect with the next configuration made; an upload already started keeps the opener it
    // was given.
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}
