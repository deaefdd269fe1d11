/*
 * Checks what is read from a monitor's EDID block and the display identifier derived from it.
 * Blocks are built from an EdidSpec, then parsed whole, lengthened, damaged or filled with random
 * bytes. The last test passes such blocks to displayIdFor, whose results must stay the same
 * because they are stored.
 */
#include "platform/Displays.h"
#include "platform/Edid.h"
#include "platform/support/EdidBuilder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace platform;

using testedid::EdidSpec;
using testedid::fixChecksum;
using testedid::makeEdid;

TEST(Edid, ReadsIdentityAndNames)
{
    struct Case {
        const char* label;
        EdidSpec spec;
        QString name;
        QString serialText;
    };
    // An empty spec stands for the builder's defaults. A null name or serial text leaves that text
    // out, and the parser must then report a null string.
    const Case cases[] = {
        {"name ended by a line feed", {}, "DELL U2720Q", QString()},
        {"thirteen characters, no line feed", {"GSM", 1, 2, "LG ULTRAFINE5", "ABC123"}, "LG ULTRAFINE5", "ABC123"},
        {"no name descriptor", {"SAM", 0x0F00, 0, nullptr, "H4ZN900123"}, QString(), "H4ZN900123"},
        {"a name of blanks counts as none", {"AUO", 7, 7, "   ", nullptr}, QString(), QString()},
    };
    for (const Case& c : cases) {
        const auto identity = parseEdid(makeEdid(c.spec));
        ASSERT_TRUE(identity.has_value()) << c.label;
        EXPECT_EQ(identity->vendor, QString::fromLatin1(c.spec.vendor)) << c.label;
        EXPECT_EQ(identity->productCode, c.spec.product) << c.label;
        EXPECT_EQ(identity->serialNumber, c.spec.serial) << c.label;
        EXPECT_EQ(identity->monitorName, c.name) << c.label;
        // A null QString equals an empty one under ==, so the comparison above cannot tell them
        // apart.
        EXPECT_EQ(identity->monitorName.isNull(), c.name.isNull()) << c.label;
        EXPECT_EQ(identity->serialText, c.serialText) << c.label;
    }
}

TEST(Edid, ExtensionBlocksAreIgnored)
{
    // Twice the base length: the parser must accept the longer data and still take the identity
    // from the first 128 bytes.
    const QByteArray withExtension = makeEdid({}) + QByteArray(128, '\x5A');
    const auto identity = parseEdid(withExtension);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->monitorName, QStringLiteral("DELL U2720Q"));
}

TEST(Edid, DamagedDataGivesNothing)
{
    const QByteArray good = makeEdid({});
    QByteArray badChecksum = good;
    // Byte 127 makes the block's bytes sum to 0 modulo 256; one more makes the sum 1.
    badChecksum[127] = char(badChecksum[127] + 1);
    QByteArray badHeader = good;
    badHeader[0] = char(0x01);
    // With the checksum made right again, only the header can be the reason for the refusal.
    fixChecksum(badHeader);

    EXPECT_FALSE(parseEdid(QByteArray()).has_value());
    EXPECT_FALSE(parseEdid(badChecksum).has_value());
    EXPECT_FALSE(parseEdid(badHeader).has_value());
    EXPECT_FALSE(parseEdid(QByteArray(128, '\xFF')).has_value());
    // Zeros do add up to 0, so here too the header check alone must refuse the block.
    EXPECT_FALSE(parseEdid(QByteArray(128, '\0')).has_value());
    for (int length = 0; length < 128; ++length)
        EXPECT_FALSE(parseEdid(good.left(length)).has_value()) << length;
}

TEST(Edid, RandomBodiesNeverCrash)
{
    // The fixed seed repeats the same bodies on each run, so a failure can be reproduced.
    QRandomGenerator random(1234);
    const QByteArray good = makeEdid({});
    for (int round = 0; round < 2000; ++round) {
        QByteArray edid = good;
        // The 8 header bytes stay intact and byte 127 is recomputed below, so each block passes
        // the outer checks and its random contents reach the parsing code.
        for (int i = 8; i < 127; ++i)
            edid[i] = char(random.bounded(256));
        fixChecksum(edid);
        const auto identity = parseEdid(edid);
        ASSERT_TRUE(identity.has_value());
        EXPECT_LE(identity->monitorName.size(), 13);
    }
}

TEST(DisplayId, StableHashOfEdidIdentityElseConnector)
{
    const QByteArray edid = makeEdid({});
    // Fixed values: stored regions are keyed by these, so they must never change.
    EXPECT_EQ(Displays::displayIdFor(edid, QStringLiteral("DP-1")), 2808839875u);
    EXPECT_EQ(Displays::displayIdFor({}, QStringLiteral("DUMMY0")), 2688841746u);

    // The monitor keeps its identifier on another connector...
    EXPECT_EQ(Displays::displayIdFor(edid, QStringLiteral("HDMI-2")),
              Displays::displayIdFor(edid, QStringLiteral("DP-1")));
    // ...and a second one of the same model with another serial gets its own.
    EdidSpec other;
    other.serial = 0x01020305;
    EXPECT_NE(Displays::displayIdFor(makeEdid(other), QStringLiteral("DP-1")),
              Displays::displayIdFor(edid, QStringLiteral("DP-1")));
    // Here just the serial text is changed, so it must count in the hash as well as the serial
    // number.
    EdidSpec otherText;
    otherText.serialText = "X1";
    EXPECT_NE(Displays::displayIdFor(makeEdid(otherText), QStringLiteral("DP-1")),
              Displays::displayIdFor(edid, QStringLiteral("DP-1")));
    // Unreadable EDID falls back to the connector.
    EXPECT_EQ(Displays::displayIdFor(QByteArray(40, '\x01'), QStringLiteral("DUMMY0")), 2688841746u);
    EXPECT_NE(Displays::displayIdFor({}, QStringLiteral("DUMMY1")),
              Displays::displayIdFor({}, QStringLiteral("DUMMY0")));
}
