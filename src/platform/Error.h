#pragma once
// The error object that failing operations fill in. An operation that takes an
// `Error* error` slot writes to it only when the caller passed one (non-null).
// Nothing in this program throws across a module boundary.

#include <QString>
#include <QVariantMap>

namespace platform {

struct Error {
    QString domain;          // e.g. "NSCocoaErrorDomain", "NSXMLParserErrorDomain", "AVRecorderErrorDomain"
    qint64 code = 0;
    QVariantMap userInfo;    // may hold "NSLocalizedDescription", "NSLocalizedFailureReason"

    static Error make(const QString& domain, qint64 code, const QString& description = {},
                      const QString& reason = {});

    QString localizedDescription() const;   // the description, else "<domain> error <code>"
    QString localizedFailureReason() const; // the reason, or an empty text
};

// Stores the error when the caller gave a slot.
inline void setError(Error* slot, const Error& error)
{
    if (slot)
        *slot = error;
}

} // namespace platform
