/*
 * Uploads files through CommUpload to a video site run by the test and checks what the caller is
 * told and what the site received; the last test does without a site. Each upload is started with
 * an Outcome, whose callbacks store its progress and its end, and the test then waits until one of
 * the three possible ends is there. Faults such as a dropped chunk or a refused sign-in are
 * ordered from the site as JSON before the upload starts. The account, the token and the browser
 * opener are shared by the uploads, so signing out also ends those still waiting for a sign-in.
 */
#include "sharing/CommUpload.h"
#include "sharing/SecretsQueue.h"
#include "shared/UploadErrorTexts.h"
#include "sharing/VideoSiteSettings.h"

#include "platform/VideoSiteClient.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include "support/TestFiles.h"
#include "support/VideoSiteFixture.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

namespace {

// The callbacks hold this object's address, so it must stay in place until its upload has ended.
struct Outcome {
    std::vector<double> progress;
    std::optional<QString> address;
    QString videoId;
    std::optional<platform::Error> failed;
    std::optional<platform::Error> oauthFailed;
    qint64 failedValue = 0;

    bool ended() const { return address || failed || oauthFailed; }
    bool start(const UploadVideoMeta& meta)
    {
        // The CommUpload object is a temporary, gone as soon as start returns, while the upload
        // goes on. The return value just says whether the upload was accepted; its end comes
        // through the callbacks.
        return CommUpload().uploadVideoToYouTubeWithVideoMeta(
            meta, [this](double f) { progress.push_back(f); },
            [this](const QVariant& value, const QString& url) {
                videoId = value.toString();
                address = url;
            },
            [this](const QVariant& value, const platform::Error& e) {
                failedValue = value.toLongLong();
                failed = e;
            },
            [this](const QVariant& value, const platform::Error& e) {
                failedValue = value.toLongLong();
                oauthFailed = e;
            });
    }
};

UploadVideoMeta metaFor(const QString& file)
{
    UploadVideoMeta meta;
    meta.setMetaTitle(QStringLiteral("Screen Capture 4"));
    meta.setMetaDescription(QStringLiteral("A walk through the settings"));
    meta.setMetaIsPublic(false);
    // One of the categories the site lists: 22 is People & Blogs.
    meta.setMetaYouTubeCategoryID(22);
    meta.setMetaFileName(file);
    return meta;
}

} // namespace

TEST(CommUpload, FiveMegabytesArriveWholeAcrossADroppedChunkAndAnExpiredToken)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.isRunning());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Screen Capture 4.mp4"));
    // Random bytes make the hash comparison telling: a chunk lost, sent twice or put in the wrong
    // place changes the digest, while in a file of equal bytes a swap would go unseen.
    QByteArray bytes(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    testfiles::writeFile(file, bytes);
    // The site drops the first chunk and lets the token expire once the session is open, so the
    // upload has to send data again and renew its token while the caller sees one ordinary
    // success.
    ASSERT_TRUE(site.control(R"({"drop_chunk": 0, "expire_token_after_session": true})"));

    EXPECT_TRUE(CommUpload::getYouTubeAccountInfo().isEmpty());
    Outcome outcome;
    ASSERT_TRUE(outcome.start(metaFor(file)));
    Outcome twice;
    EXPECT_FALSE(twice.start(metaFor(file))) << "the same file is on its way already";
    ASSERT_TRUE(testenv::waitFor([&] { return outcome.ended(); }, 60000));
    ASSERT_TRUE(outcome.address.has_value()) << (outcome.failed ? outcome.failed->localizedFailureReason().toStdString() : "");
    EXPECT_EQ(*outcome.address, site.base() + QStringLiteral("/watch?v=") + outcome.videoId);
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_DOUBLE_EQ(outcome.progress.back(), 1.0);

    const QJsonObject state = site.state();
    EXPECT_EQ(state.value(QStringLiteral("dropped")).toInt(), 1);
    EXPECT_GE(state.value(QStringLiteral("refreshes")).toInt(), 1) << QJsonDocument(state).toJson().toStdString();
    const QJsonObject session = state.value(QStringLiteral("sessions")).toObject().begin()->toObject();
    EXPECT_EQ(session.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(session.value(QStringLiteral("video")).toString(), outcome.videoId);

    // Signing in remembered the account and fetched the categories.
    const QVariantMap account = CommUpload::getYouTubeAccountInfo();
    EXPECT_EQ(account.value(QStringLiteral("email")).toString(), QStringLiteral("maker@example.org"));
    EXPECT_EQ(account.value(QStringLiteral("name")).toString(), QStringLiteral("Ada Maker"));
    EXPECT_EQ(account.value(QStringLiteral("picture_url")).toString(), site.base() + QStringLiteral("/picture.png"));
    EXPECT_TRUE(account.contains(QStringLiteral("picture_data")));
    const QVariantList categories = CommUpload::getYouTubeCategoryListWithLangCode(QStringLiteral("en"));
    ASSERT_EQ(categories.size(), 3);
    // Whole maps are compared, keys included: id 22 has its title under People, id 10 under name.
    EXPECT_EQ(categories[1].toMap(), (QVariantMap{{QStringLiteral("id"), 22}, {QStringLiteral("People"), QStringLiteral("People & Blogs")}}));
    EXPECT_EQ(categories[2].toMap(), (QVariantMap{{QStringLiteral("id"), 10}, {QStringLiteral("name"), QStringLiteral("Music")}}));
    const QVariantList german = CommUpload::getYouTubeCategoryListWithLangCode(QStringLiteral("de"));
    ASSERT_EQ(german.size(), 3);
    EXPECT_EQ(german[1].toMap().value(QStringLiteral("People")).toString(), QStringLiteral("Menschen & Blogs"));

    // Signing out forgets it all.
    CommUpload::cleanYouTubeAccountInfo();
    EXPECT_TRUE(CommUpload::getYouTubeAccountInfo().isEmpty());
    // Signing out leaves work on the queue. The empty block has its turn after what was queued
    // before it, so the token is gone when the next line asks.
    SecretsQueue::queue().sync([] {});
    EXPECT_FALSE(platform::VideoSiteClient(VideoSiteSettings::config()).isSignedIn());
    EXPECT_TRUE(CommUpload::getYouTubeCategoryListWithLangCode(QStringLiteral("en")).isEmpty());
}

TEST(CommUpload, ARefusedSignInIsASignInFailureAndKeepsNoToken)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.control(R"({"deny": true})"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    testfiles::writeFile(file, QByteArray(4096, 'a'));
    Outcome outcome;
    ASSERT_TRUE(outcome.start(metaFor(file)));
    ASSERT_TRUE(testenv::waitFor([&] { return outcome.ended(); }));
    // A refused sign-in ends in the sign-in callback with -2, not in the general failure callback,
    // so the caller can tell the two apart.
    ASSERT_TRUE(outcome.oauthFailed.has_value());
    EXPECT_EQ(outcome.failedValue, -2);
    EXPECT_EQ(outcome.oauthFailed->localizedDescription(), Lang::LangWithKeys(QStringLiteral("Upload:AuthFailed")));
    EXPECT_FALSE(platform::VideoSiteClient(VideoSiteSettings::config()).isSignedIn());
    EXPECT_TRUE(CommUpload::getYouTubeAccountInfo().isEmpty());
}

TEST(CommUpload, SigningOutDuringASignInEndsItAndReturnsAtOnce)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    testsupport::VideoSiteFixture site;
    ASSERT_TRUE(site.isRunning());
    // A browser where the user never answers the sign-in page.
    std::atomic<int> opened{0};
    // Returning true says that a browser opened, so the sign-in goes on waiting for an answer. The
    // count is atomic because the opener may be called off the test's thread.
    CommUpload::setBrowserOpener([&opened](const QString&) {
        ++opened;
        return true;
    });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    testfiles::writeFile(file, QByteArray(4096, 'a'));
    Outcome first;
    Outcome second;
    ASSERT_TRUE(first.start(metaFor(file)));
    // The second upload may start only after this: before the browser is asked for, it would not
    // be certain which of the two holds the sign-in.
    ASSERT_TRUE(testenv::waitFor([&] { return opened.load() == 1; }));
    const QString other = dir.filePath(QStringLiteral("b.mp4"));
    testfiles::writeFile(other, QByteArray(4096, 'b'));
    ASSERT_TRUE(second.start(metaFor(other))); // waits for the first one's sign-in

    // Off the test's thread, so that a sign-out that waits for the sign-in
    // can be seen waiting, and freed again.
    auto signedOut = std::async(std::launch::async, [] { CommUpload::cleanYouTubeAccountInfo(); });
    // Two seconds tell a sign-out that returns at once from one that is stuck. If it is stuck,
    // cancelAll ends the sign-in, so the wait below can finish and the test fails instead of
    // hanging.
    const bool returned = signedOut.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!returned)
        CommUpload::cancelAll();
    signedOut.wait();
    EXPECT_TRUE(returned) << "the sign-out waited for the sign-in";

    ASSERT_TRUE(testenv::waitFor([&] { return first.ended() && second.ended(); }, 10000));
    ASSERT_TRUE(first.oauthFailed.has_value());
    EXPECT_EQ(first.failedValue, -2);
    // The waiting upload has to end as well; if it took over the sign-in once the first was cut
    // off, the browser count would rise to 2.
    ASSERT_TRUE(second.oauthFailed.has_value());
    EXPECT_EQ(opened.load(), 1) << "no second browser after the sign-out";
    SecretsQueue::queue().sync([] {});
    EXPECT_FALSE(platform::VideoSiteClient(VideoSiteSettings::config()).isSignedIn());
    // No session at the site means that neither upload got as far as sending its file.
    EXPECT_TRUE(site.state().value(QStringLiteral("sessions")).toObject().isEmpty());
}

TEST(CommUpload, WithoutTheSiteSetUpTheUploadFailsClearly)
{
    AppSettings::setClientLanguage(QStringLiteral("English"));
    testsupport::FakeBrowser browser;
    CommUpload::setBrowserOpener(browser.opener());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mp4"));
    testfiles::writeFile(file, QByteArray(4096, 'a'));
    Outcome outcome;
    // The upload is still accepted here: the missing setup is reported through the failure
    // callback, with -6, and before any browser is opened.
    ASSERT_TRUE(outcome.start(metaFor(file)));
    ASSERT_TRUE(testenv::waitFor([&] { return outcome.ended(); }));
    ASSERT_TRUE(outcome.failed.has_value());
    EXPECT_EQ(outcome.failedValue, -6);
    EXPECT_EQ(outcome.failed->localizedDescription(), UploadErrorTexts::failureText(-6));
    EXPECT_FALSE(outcome.failed->localizedDescription().isEmpty());
    EXPECT_EQ(browser.visitCount(), 0u);
    EXPECT_TRUE(CommUpload::videoAddress(QStringLiteral("abc")).isEmpty());
    // The installed opener comes from the local browser object, which ends with this test, so it
    // must not stay in place.
    CommUpload::setBrowserOpener({});
}
