// Inside the test desktop: the sound server's default output is the null sink
// "Speakers"; what reaches it is heard on "Speakers.monitor".
#include "platform/BundleInfo.h"
#include "platform/SoundPlayer.h"
#include "platform/WavFile.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

constexpr int kRate = 44100;
constexpr int kChunkFrames = kRate / 20; // 50 ms

class MonitorRecorder {
public:
    MonitorRecorder()
    {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = kRate;
        spec.channels = 1;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = kChunkFrames * 2;
        int code = 0;
        m_stream = pa_simple_new(nullptr, "reelwright-test", PA_STREAM_RECORD, "Speakers.monitor", "listen", &spec,
                                 nullptr, &attr, &code);
        if (!m_stream)
            m_error = QString::fromUtf8(pa_strerror(code));
    }
    ~MonitorRecorder()
    {
        if (m_stream)
            pa_simple_free(m_stream);
    }

    bool ok() const { return m_stream != nullptr; }
    QString error() const { return m_error; }

    // The RMS (0..1) of the next 50 ms.
    double nextChunkRms()
    {
        QByteArray chunk(kChunkFrames * 2, '\0');
        int code = 0;
        if (pa_simple_read(m_stream, chunk.data(), static_cast<size_t>(chunk.size()), &code) < 0)
            return -1;
        double sum = 0;
        for (int i = 0; i < kChunkFrames; ++i) {
            const double v = qFromLittleEndian<qint16>(chunk.constData() + 2 * i) / 32768.0;
            sum += v * v;
        }
        return std::sqrt(sum / kChunkFrames);
    }

private:
    pa_simple* m_stream = nullptr;
    QString m_error;
};

} // namespace

TEST(SoundPlayerDesktop, RecordingStartChimeReachesTheSpeakers)
{
    const QString path = platform::BundleInfo::pathForResource(QStringLiteral("recordingStart"), QStringLiteral("wav"));
    ASSERT_FALSE(path.isEmpty());
    // Depends on the default output being "Speakers" and on nobody else playing.
    testenv::DesktopLock lock(QStringLiteral("sound"));

    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.ok()) << recorder.error().toStdString();
    // Before anything plays, the speakers are silent.
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(recorder.nextChunkRms(), 0.001);

    platform::SoundPlayer::playFileAsync(path);

    // Listen for up to 5 s of audio (a count of chunks, not a clock).
    double loudest = 0;
    for (int i = 0; i < 100 && loudest < 0.02; ++i)
        loudest = std::max(loudest, recorder.nextChunkRms());
    EXPECT_GT(loudest, 0.02);
}

TEST(SoundPlayerDesktop, PlayBlockingRefusesAnEmptyFormat)
{
    QString why;
    EXPECT_FALSE(platform::SoundPlayer::playBlocking(platform::WavAudio{}, QStringLiteral("none"), &why));
    EXPECT_FALSE(why.isEmpty());
}
