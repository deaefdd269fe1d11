/*
 * Reads machine facts from system files and uname() afresh on each call. Failures come back as
 * empty values, not errors. The hardware address search walks the interfaces by name, skips
 * loopbacks and unusable addresses, and settles for a virtual interface only when none backed by a
 * device turns up.
 */
#include "platform/HostInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/utsname.h>

namespace platform::HostInfo {
namespace {

constexpr int kArpHrdLoopback = 772; // ARPHRD_LOOPBACK in /sys/class/net/*/type

QString unquote(QString value)
{
    value = value.trimmed();
    // The size test keeps a lone quote, which is both front and back, as it is.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    return value;
}

// The trim matters: a trailing newline would make the last address part three characters long and
// parseAddress() would refuse it.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096).trimmed();
}

std::optional<QByteArray> parseAddress(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(':');
    // Only six-byte addresses pass, such as 02:42:ac:11:00:02; longer hardware addresses are
    // skipped.
    if (parts.size() != 6)
        return std::nullopt;
    QByteArray address;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 16);
        if (!ok || part.size() != 2 || value < 0 || value > 255)
            return std::nullopt;
        address.append(static_cast<char>(value));
    }
    if (address == QByteArray(6, '\0'))
        return std::nullopt;
    return address;
}

} // namespace

QString osReleaseField(const QString& key)
{
    for (const QString& path : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        // With the equals sign, "VERSION" does not match a "VERSION_ID=" line.
        const QString prefix = key + QLatin1Char('=');
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(prefix))
                return unquote(line.mid(prefix.size()));
        }
        // The first file that opens decides; a field missing there is not looked up in the second.
        return QString();
    }
    return QString();
}

QString kernelRelease()
{
    struct utsname names {};
    if (uname(&names) != 0)
        return QString();
    return QString::fromUtf8(names.release);
}

std::optional<QByteArray> primaryHardwareAddress(const QString& sysClassNet)
{
    QStringList names = QDir(sysClassNet).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    std::optional<QByteArray> firstVirtual;
    for (const QString& name : names) {
        const QString dir = sysClassNet + QLatin1Char('/') + name;
        if (readSmallFile(dir + QStringLiteral("/type")).toInt() == kArpHrdLoopback)
            continue;
        const std::optional<QByteArray> address = parseAddress(readSmallFile(dir + QStringLiteral("/address")));
        if (!address)
            continue;
        if (QFileInfo::exists(dir + QStringLiteral("/device")))
            return address;
        // With docker0 (no device) and eth0 (device), docker0 is remembered here and eth0 is
        // returned on the next turn.
        if (!firstVirtual)
            firstVirtual = address;
    }
    return firstVirtual;
}

} // namespace platform::HostInfo
