/*
 * Tests whether an older settings domain exists and whether an address counts as a web address.
 */
#include "shared/CommUtils.h"

#include <QUrl>

#include "platform/UserDefaults.h"

QString CommUtils::GetCompatibleBundleIdentifier(const QString& oldBundleId)
{
    if (oldBundleId.isEmpty() || !platform::UserDefaults::domainExists(oldBundleId))
        return QString();
    return oldBundleId;
}

bool CommUtils::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
