/*
 * Keeps the servers in one settings array, each as a normalised "host:port" string. Look-up and
 * store both build that string through serverName, so spellings of a host that differ only in case
 * meet in one entry.
 */
#include "sharing/FtpTlsServers.h"

#include "platform/FtpUploader.h"
#include "shared/UserDefaultHelpers.h"

#include <QStringList>

namespace FtpTlsServers {
namespace {

// "host:port", an IPv6 address in brackets; empty for no server.
QString serverName(const QString& hostText, qint64 port)
{
    const auto server = platform::FtpUploader::serverOf(hostText, int(port));
    if (!server)
        return {};
    // "FTP.Example.org" and "ftp.example.org" become one entry. A colon in the host marks an IPv6
    // address, so "::1" with port 21 gives "[::1]:21".
    const QString host = server->host.toLower();
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':')
           + QString::number(server->port);
}

QStringList remembered()
{
    QStringList names;
    for (const QVariant& name : ZTUserDefaultGetArray(keyName()).toList())
        names << name.toString();
    return names;
}

} // namespace

QString keyName()
{
    return QStringLiteral("userDefault.ftpUploader.tlsServers");
}

bool offeredTls(const QString& hostText, qint64 port)
{
    const QString name = serverName(hostText, port);
    return !name.isEmpty() && remembered().contains(name);
}

void remember(const QString& hostText, qint64 port)
{
    const QString name = serverName(hostText, port);
    QStringList names = remembered();
    // A known name returns before the write, so the list gains no duplicates and the settings are
    // not rewritten.
    if (name.isEmpty() || names.contains(name))
        return;
    names << name;
    QVariantList list;
    for (const QString& each : std::as_const(names))
        list << each;
    ZTUserDefaultSetValue_Array(list, keyName());
}

} // namespace FtpTlsServers
