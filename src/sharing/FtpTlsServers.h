#pragma once
// The FTP servers that have offered TLS, kept in the settings
// ("userDefault.ftpUploader.tlsServers", each as its host and port), so that
// an upload to one of them never falls back to plain FTP, after a restart too.
// A host is the one the host text names (FtpUploader::serverOf), in lower case.
//
// Threading: main thread only.

#include <QString>

namespace FtpTlsServers {

QString keyName();
bool offeredTls(const QString& hostText, qint64 port);
void remember(const QString& hostText, qint64 port);

} // namespace FtpTlsServers
