#pragma once
// Builds EDID base blocks for tests: valid by default (header, checksum), with
// the identity and text descriptors asked for.

#include <QByteArray>

namespace testedid {

struct EdidSpec {
    const char* vendor = "DEL";
    quint16 product = 0xA112;
    quint32 serial = 0x01020304;
    const char* name = "DELL U2720Q"; // nullptr: no name descriptor
    const char* serialText = nullptr;  // nullptr: no serial descriptor
};

// A valid EDID 1.4 base block: a timing descriptor first, then the text ones.
QByteArray makeEdid(const EdidSpec& spec);

// Makes the 128 bytes sum to 0 again after a change.
void fixChecksum(QByteArray& edid);

} // namespace testedid
