#pragma once
// Reading a monitor's EDID block (the identity data a display sends over its
// cable): manufacturer, product code, serial number and monitor name.
//
// Thread-safe: pure functions.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

struct EdidIdentity {
    QString vendor;        // three-letter manufacturer code, e.g. "DEL"
    quint16 productCode = 0;
    quint32 serialNumber = 0;
    QString serialText;    // the serial-number descriptor (0xFF); null when there is none
    QString monitorName;   // the monitor-name descriptor (0xFC); null when there is none
};

// Nothing unless the data starts with a complete base block (128 bytes, the
// fixed header, a correct checksum). Extension blocks are ignored.
std::optional<EdidIdentity> parseEdid(const QByteArray& data);

} // namespace platform
