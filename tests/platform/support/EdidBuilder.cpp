/*
 * Builds a 128-byte EDID block from a spec. makeEdid fills the fixed fields, then the descriptors,
 * and sets the checksum last because it covers every byte before it. After changing a byte of a
 * finished block, call fixChecksum again.
 */
#include "platform/support/EdidBuilder.h"

namespace testedid {
namespace {

void putDescriptor(QByteArray& edid, int at, unsigned char tag, const QByteArray& text)
{
    edid[at + 3] = char(tag);
    // Longer text is cut to 13 bytes and gets no newline; "ABC" becomes ABC, a newline and nine
    // spaces.
    QByteArray body = text.left(13);
    if (body.size() < 13)
        body += '\n';
    while (body.size() < 13)
        body += ' ';
    edid.replace(at + 5, 13, body);
}

} // namespace

void fixChecksum(QByteArray& edid)
{
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += static_cast<unsigned char>(edid[i]);
    // Brings the sum of all 128 bytes to a multiple of 256: 300 gives 212. The outer modulo turns
    // 256 into 0.
    edid[127] = char((256 - sum % 256) % 256);
}

QByteArray makeEdid(const EdidSpec& spec)
{
    QByteArray edid(128, '\0');
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i)
        edid[i] = char(header[i]);
    // Five bits per capital letter, A being 1: "ABC" gives 0x0443, stored high byte first, unlike
    // product and serial.
    const unsigned packed = ((spec.vendor[0] - 'A' + 1) << 10) | ((spec.vendor[1] - 'A' + 1) << 5)
        | (spec.vendor[2] - 'A' + 1);
    edid[8] = char(packed >> 8);
    edid[9] = char(packed & 0xFF);
    edid[10] = char(spec.product & 0xFF);
    edid[11] = char(spec.product >> 8);
    for (int i = 0; i < 4; ++i)
        edid[12 + i] = char((spec.serial >> (8 * i)) & 0xFF);
    edid[18] = 1;
    edid[19] = 4;
    edid[54] = char(0x02); // pixel clock != 0: a detailed timing, not text
    edid[55] = char(0x3A);
    if (spec.name)
        putDescriptor(edid, 72, 0xFC, spec.name);
    if (spec.serialText)
        putDescriptor(edid, 90, 0xFF, spec.serialText);
    putDescriptor(edid, 108, 0xFD, ""); // range limits: another tag, ignored
    fixChecksum(edid);
    return edid;
}

} // namespace testedid
