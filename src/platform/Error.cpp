/*
 * Builds Error values and reads their texts back from userInfo, where both sides use the same two
 * keys.
 */
#include "platform/Error.h"

namespace platform {

namespace {
const QString kDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString kReasonKey = QStringLiteral("NSLocalizedFailureReason");
} // namespace

Error Error::make(const QString& domain, qint64 code, const QString& description, const QString& reason)
{
    Error e;
    e.domain = domain;
    e.code = code;
    // An empty text leaves its key out, so userInfo shows whether a description was given.
    if (!description.isEmpty())
        e.userInfo.insert(kDescriptionKey, description);
    if (!reason.isEmpty())
        e.userInfo.insert(kReasonKey, reason);
    return e;
}

QString Error::localizedDescription() const
{
    const QString d = userInfo.value(kDescriptionKey).toString();
    // An absent and an empty description both end here: domain "D" with code 4 gives "D error 4".
    return d.isEmpty() ? QStringLiteral("%1 error %2").arg(domain).arg(code) : d;
}

QString Error::localizedFailureReason() const { return userInfo.value(kReasonKey).toString(); }

} // namespace platform
