#pragma once
// The certificate authorities that https and FTPS connections trust: the
// system's bundle, or the file named by SSL_CERT_FILE when that is set (the
// usual OpenSSL convention, also how tests bring their own authority).
// Verification itself is never turned off.
//
// Thread-safe.

#include <QByteArray>

namespace platform::TrustedCertificates {

// The bundle file to hand to libcurl (CURLOPT_CAINFO), or an empty array for
// libcurl's built-in default.
QByteArray caBundleFile();

} // namespace platform::TrustedCertificates
