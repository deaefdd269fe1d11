#pragma once
// Uploads to the video-sharing site, its signed-in account and its
// categories, over our client (platform/VideoSiteClient.h) with the
// addresses of VideoSiteSettings. Signing in is done here, in the user's
// browser, the first time an upload needs it.
//
// Threading: main thread. An upload runs on a thread of its own and keeps
// itself alive until it has reported; its blocks run on the main queue:
// `progress` any number of times, then exactly one of `completed` (the
// site's identifier and the video's address), `failed` or `oauthFailed`
// (a value holding the failure code, and an error whose description is the
// user's text for it).

#include "sharing/UploadVideoMeta.h"

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class CommUpload {
public:
    using ProgressBlock = std::function<void(double fraction)>;
    using CompletedBlock = std::function<void(const QVariant& value, const QString& videoUrl)>;
    using FailedBlock = std::function<void(const QVariant& value, const platform::Error& error)>;

    // False (and no block runs) when the file is being uploaded already.
    bool uploadVideoToYouTubeWithVideoMeta(const UploadVideoMeta& meta, ProgressBlock progress,
                                           CompletedBlock completed, FailedBlock failed, FailedBlock oauthFailed);

    // The signed-in account as last seen: "email" (absent when nobody is
    // signed in), "name", "picture_url", and "picture_data" when the account
    // has a picture. Never waits for the network.
    static QVariantMap getYouTubeAccountInfo();
    // Signs out, and returns at once: a sign-in waiting in the browser ends
    // (its upload fails as a sign-in failure, as do uploads waiting for it),
    // the account is forgotten now and the tokens on the keyring's queue
    // (SecretsQueue), before any later upload looks for them.
    static void cleanYouTubeAccountInfo();
    // The categories in that language, in the site's order, each a map of
    // "id" (a number) and one name key holding the title: "People" for the
    // default category, "name" for the others. Empty when nobody is signed
    // in; the first question for a language waits at most 3 seconds.
    static QVariantList getYouTubeCategoryListWithLangCode(const QString& langCode);
    // The address of a video's page; empty without a watch address setting.
    static QString videoAddress(const QString& videoId);

    // Stops every upload that runs (at quit) and returns at once; none of
    // them reports. Each thread ends at its next step (a wait for the
    // keyring's queue at once, a transfer at its next progress report).
    static void cancelAll();
    // Uploads whose threads still work (a cancelled one until it has ended).
    static int runningUploads();
    // As cancelAll, and lets go of every thread: one that has ended is
    // joined, one still at work left to end by itself; never waits. The
    // last step at quit.
    static void endAll();
    // Replaces the desktop's browser for the sign-in (a program without a
    // browser, and tests); an empty function gives the desktop's back.
    static void setBrowserOpener(std::function<bool(const QString& url)> opener);
};
