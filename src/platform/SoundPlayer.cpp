/*
 * Plays WAVE audio through a PulseAudio simple stream. playFileAsync() reads and plays on a
 * detached thread and turns a failure into a log line, while playBlocking() does the playing and
 * reports through its return value and the optional error text.
 */
#include "platform/SoundPlayer.h"

#include "platform/SystemLog.h"

#include <QFileInfo>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>

namespace platform::SoundPlayer {

bool playBlocking(const WavAudio& audio, const QString& streamName, QString* error)
{
    // Tested before the casts to unsigned below: a rate of -1 would become 4294967295.
    if (audio.channels < 1 || audio.sampleRate < 1) {
        if (error)
            *error = QStringLiteral("no audio format");
        return false;
    }
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(audio.sampleRate);
    spec.channels = static_cast<uint8_t>(audio.channels);

    int code = 0;
    const QByteArray name = streamName.toUtf8();
    pa_simple* stream = pa_simple_new(nullptr, "Reelwright", PA_STREAM_PLAYBACK, nullptr, name.constData(), &spec,
                                      nullptr, nullptr, &code);
    if (!stream) {
        if (error)
            *error = QString::fromUtf8(pa_strerror(code));
        return false;
    }
    bool ok = true;
    if (!audio.samples.isEmpty()
        && pa_simple_write(stream, audio.samples.constData(), static_cast<size_t>(audio.samples.size()), &code) < 0)
        ok = false;
    // A write returns once the data is buffered, so freeing the stream without draining would cut
    // off the end. Skipped after a failed write, which leaves that write's error in code.
    if (ok && pa_simple_drain(stream, &code) < 0)
        ok = false;
    if (!ok && error)
        *error = QString::fromUtf8(pa_strerror(code));
    pa_simple_free(stream);
    return ok;
}

void playFileAsync(const QString& path)
{
    // The path is captured by copy because the thread outlives this call.
    std::thread([path] {
        QString why;
        const std::optional<WavAudio> audio = WavFile::read(path, &why);
        if (!audio) {
            systemLog(QStringLiteral("sound %1 not played: %2").arg(path, why), LogLevel::Warning);
            return;
        }
        if (!playBlocking(*audio, QFileInfo(path).completeBaseName(), &why))
            systemLog(QStringLiteral("sound %1 not played: %2").arg(path, why), LogLevel::Warning);
    }).detach();
}

} // namespace platform::SoundPlayer
