/*
 * Builds RIFF/WAVE files in memory and checks which ones WavFile::parse accepts, then reads two
 * bundled sounds through WavFile::read. The samples from sine go into makeWav, which writes the
 * header fields with put16 and put32, and the tests vary a field or cut the result short. A
 * refused file must give both an empty optional and a reason text. The last test is apart from
 * these: it lays out a directory of made-up network interfaces and checks which address HostInfo
 * picks from it.
 */
#include "platform/BundleInfo.h"
#include "platform/HostInfo.h"
#include "platform/WavFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

namespace {

// RIFF numbers are little-endian, so the bytes are laid out explicitly and come out the same on
// any host.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A RIFF/WAVE file with the given format fields and sample bytes; an extra
// chunk of odd size before "data" checks the padding rule.
QByteArray makeWav(quint16 format, quint16 channels, quint32 rate, quint16 bits, const QByteArray& samples,
                   bool extraChunk = false)
{
    QByteArray body = "WAVE";
    body.append("fmt ");
    put32(body, 16);
    put16(body, format);
    put16(body, channels);
    put32(body, rate);
    // Bytes per second: 44100 Hz, 2 channels and 16 bits give 44100 * 2 * 16 / 8 = 176400.
    put32(body, rate * channels * bits / 8);
    // Bytes per frame, one sample for each channel: 2 * 16 / 8 = 4.
    put16(body, static_cast<quint16>(channels * bits / 8));
    put16(body, bits);
    if (extraChunk) {
        body.append("LIST");
        // The size counts the three bytes of content without the pad byte. A reader that skips
        // only 3 lands on the pad and misses "data".
        put32(body, 3);
        body.append("abc");
        body.append('\0'); // pad byte
    }
    body.append("data");
    put32(body, static_cast<quint32>(samples.size()));
    body.append(samples);
    QByteArray file = "RIFF";
    // The RIFF size covers "WAVE" and all that follows, but not the eight bytes of the tag and the
    // size itself.
    put32(file, static_cast<quint32>(body.size()));
    return file + body;
}

// Every channel of a frame gets the same value, so the result has frames * channels * 2 bytes:
// sine(441, 2) gives 1764.
QByteArray sine(int frames, int channels)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            put16(out, static_cast<quint16>(static_cast<qint16>(std::lround(8000 * std::sin(i * 0.1)))));
    return out;
}

} // namespace

TEST(WavFile, ReadsSixteenBitPcm)
{
    const QByteArray samples = sine(441, 2);
    const auto audio = platform::WavFile::parse(makeWav(1, 2, 44100, 16, samples, true));
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->frameCount(), 441);
    // Equal bytes mean that parse hands the samples on unconverted and takes in nothing of the
    // chunk before them.
    EXPECT_EQ(audio->samples, samples);
}

TEST(WavFile, RefusesOtherKindsAndGarbageWithAReason)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray pcm = sine(10, 1);
    QByteArray garbage;
    // The first byte is 0, so this cannot pass for a RIFF tag, and the bytes are the same in each
    // run.
    for (int i = 0; i < 4000; ++i)
        garbage.append(static_cast<char>((i * 7919) & 0xFF));
    // left(36) keeps the 12 bytes up to "WAVE" and the 24 of the format chunk, so the file ends
    // just where "data" would begin. The last case gives its length of 12 because its size field
    // holds zero bytes, at which a plain string would end.
    const QList<Case> cases = {
        {"garbage", garbage},
        {"empty", QByteArray()},
        {"float", makeWav(3, 1, 44100, 32, pcm)},
        {"8-bit", makeWav(1, 1, 44100, 8, pcm)},
        {"no channels", makeWav(1, 0, 44100, 16, pcm)},
        {"zero rate", makeWav(1, 1, 0, 16, pcm)},
        {"no data chunk", makeWav(1, 1, 44100, 16, pcm).left(36)},
        {"RIFF without chunks", QByteArray("RIFF\x04\x00\x00\x00WAVE", 12)},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(platform::WavFile::parse(c.bytes, &why).has_value()) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
}

TEST(WavFile, AFileCutShortKeepsItsWholeFrames)
{
    QByteArray file = makeWav(1, 2, 22050, 16, sine(100, 2));
    // The header still promises 400 bytes while 395 are left: 395 / 4 gives 98 whole frames, and
    // the 3 bytes over are dropped.
    file.chop(5); // one frame and one byte lost
    const auto audio = platform::WavFile::parse(file);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->frameCount(), 98);
}

TEST(WavFile, TheProgramsSoundsAreReadable)
{
    for (const QString& name : {QStringLiteral("recordingStart"), QStringLiteral("recordingStop")}) {
        const QString path = platform::BundleInfo::pathForResource(name, QStringLiteral("wav"));
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        QString why;
        const auto audio = platform::WavFile::read(path, &why);
        ASSERT_TRUE(audio.has_value()) << why.toStdString();
        EXPECT_EQ(audio->sampleRate, 44100);
        EXPECT_EQ(audio->channels, 1);
        // The cast keeps this from being an integer division, which would give 0 for a sound
        // shorter than a second.
        const double seconds = double(audio->frameCount()) / audio->sampleRate;
        EXPECT_GT(seconds, 0.2);
        EXPECT_LT(seconds, 0.5);
    }
    QString why;
    EXPECT_FALSE(platform::WavFile::read(testenv::home() + QStringLiteral("/missing.wav"), &why).has_value());
    EXPECT_FALSE(why.isEmpty());
}

TEST(HostInfo, PrimaryHardwareAddressSkipsLoopbackAndPrefersDevices)
{
    QTemporaryDir net;
    ASSERT_TRUE(net.isValid());
    // An ASSERT in here leaves only the lambda, not the test. Both files are flushed when they go
    // out of scope, before anything reads them.
    const auto make = [&](const QString& name, const QByteArray& type, const QByteArray& address, bool device) {
        QDir(net.path()).mkpath(name);
        QFile t(net.path() + QLatin1Char('/') + name + QStringLiteral("/type"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(type + '\n');
        QFile a(net.path() + QLatin1Char('/') + name + QStringLiteral("/address"));
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write(address + '\n');
        if (device)
            QDir(net.path()).mkpath(name + QStringLiteral("/device"));
    };
    // Only wlan0 has both a device entry and a real address: br0 lacks the entry and eth0 has only
    // zeros. Taking the first by name would give br0.
    make(QStringLiteral("lo"), "772", "00:00:00:00:00:00", false);
    make(QStringLiteral("br0"), "1", "02:42:ac:11:00:01", false);
    make(QStringLiteral("wlan0"), "1", "a4:5e:60:01:02:03", true);
    make(QStringLiteral("eth0"), "1", "00:00:00:00:00:00", true); // no address
    const auto address = platform::HostInfo::primaryHardwareAddress(net.path());
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->toHex(':'), QByteArray("a4:5e:60:01:02:03"));

    // Nothing is created in this directory, so there is no interface to choose from.
    QTemporaryDir onlyVirtual;
    const auto none = platform::HostInfo::primaryHardwareAddress(onlyVirtual.path());
    EXPECT_FALSE(none.has_value());
}
