/*
 * Picks the bundle named by SSL_CERT_FILE, and ignores the variable when it names no existing
 * file.
 */
#include "platform/TrustedCertificates.h"

#include <QFileInfo>
#include <QtGlobal>

namespace platform::TrustedCertificates {

QByteArray caBundleFile()
{
    const QByteArray file = qgetenv("SSL_CERT_FILE");
    if (!file.isEmpty() && QFileInfo(QString::fromLocal8Bit(file)).isFile())
        return file;
    return {};
}

} // namespace platform::TrustedCertificates
