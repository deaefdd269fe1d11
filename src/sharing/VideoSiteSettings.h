#pragma once
// Where the video-sharing site is: every address, the client identifier and
// the sign-in scope are settings of the program's domain, empty unless the
// person who sets the program up fills them in; the program ships no
// address of a service. A client secret, for sites that want one from
// installed programs, lives in the Secret Service ("videoSite.clientSecret").
//
//   "videoSite.authorizeURL"   sign-in page
//   "videoSite.tokenURL"       token exchange
//   "videoSite.userInfoURL"    the signed-in account
//   "videoSite.apiURL"         <api>/videoCategories
//   "videoSite.uploadURL"      <upload>/videos (resumable)
//   "videoSite.watchURL"       the video's page is this address followed by its identifier
//   "videoSite.uploadPageURL"  the site's own upload page (the settings sheet's link)
//   "videoSite.clientID", "videoSite.scope"
//   "videoSite.regionCode"     categories of this region (default "US")
//   "videoSite.defaultCategoryID"  the category preselected as "People" (default 22)
//
// Thread-safe. addClientSecret() asks the keyring: not on the main thread.

#include "platform/VideoSiteClient.h"

#include <QString>

namespace VideoSiteSettings {

QString text(const char* key);
QString watchUrl();
QString uploadPageUrl();
qint32 defaultCategoryId();
// The client's configuration from the settings, with the browser opened
// through the desktop and the sign-in pages in the interface language; the
// client secret is not in it (addClientSecret).
platform::VideoSiteConfig config();
// Whether the settings name the site well enough to upload to it
// (platform::VideoSiteClient::canUpload); asks no keyring and no network.
bool isConfigured();
// The client secret from the keyring, where one is kept. Blocks.
void addClientSecret(platform::VideoSiteConfig& config);

} // namespace VideoSiteSettings
