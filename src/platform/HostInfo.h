#pragma once
// Facts about this machine read from the system: the OS release file and the
// network interfaces' hardware addresses.
//
// Thread-safe: nothing is cached.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform::HostInfo {

// One field of /etc/os-release (else /usr/lib/os-release), unquoted;
// empty when the field or the file is missing. E.g. "PRETTY_NAME".
QString osReleaseField(const QString& key);

// The kernel's release text (uname -r).
QString kernelRelease();

// The 6-byte hardware address of the first network interface that is not a
// loopback and has a non-zero address. Interfaces backed by a device are
// preferred over virtual ones; within each kind the order is by name, so the
// answer is stable across restarts. `sysClassNet` is for tests.
std::optional<QByteArray> primaryHardwareAddress(const QString& sysClassNet = QStringLiteral("/sys/class/net"));

} // namespace platform::HostInfo
