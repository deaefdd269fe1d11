#include "shared/CommUtils.h"

#include "platform/UserDefaults.h"

QString CommUtils::GetCompatibleBundleIdentifier(const QString& oldBundleId)
{
    if (oldBundleId.isEmpty() || !platform::UserDefaults::domainExists(oldBundleId))
        return QString();
    return oldBundleId;
}
